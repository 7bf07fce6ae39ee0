// Running real programs: output of both streams in full, exit codes, the time-out, arguments
// passed as given, standard input at its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backends.h"
#include "platform/clock.h"
#include "platform/processes.h"
#include "support/error_of.h"

namespace zavo::platform::testing {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh POSIX backend and starts real children through its Processes interface,
// mostly by handing a script to /bin/sh. The outcome is read from the RunOutput, from the error in
// the Result, or from outside: a marker file under the backend's root, /proc, or the clock. A
// program that ran and ended badly, by exit code, signal or time-out, still yields a value, while
// one that could not be started yields a Win32 error code.
class PosixProcessesTest : public ::testing::Test {
 protected:
  Processes& processes() { return *backend_->platform().processes; }
  // A script that hangs comes back as timed out after 30 s instead of stalling the suite;
  // std::nullopt runs it with no limit.
  Result<RunOutput, Win32Error> shell(std::string script, std::optional<Duration> timeout = 30s) {
    return processes().run(RunRequest{
        .program = "/bin/sh", .arguments = {"-c", std::move(script)}, .timeout = timeout});
  }
  std::unique_ptr<Backend> backend_ = make_posix_backend();
};

TEST_F(PosixProcessesTest, CapturesBothStreamsAndTheExitCode) {
  // Without arguments cat copies standard input until it ends, so exit 3 is reached only if the
  // child's input is already at its end.
  auto run = shell("printf out; printf err >&2; cat; exit 3");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_code, 3u);
  EXPECT_EQ(run->standard_output, "out");
  EXPECT_EQ(run->standard_error, "err");
  EXPECT_FALSE(run->timed_out);
}

TEST_F(PosixProcessesTest, TellsARunningProcessFromAnEndedOne) {
  EXPECT_TRUE(processes().is_running(backend_->platform().environment->process_id()));
  EXPECT_TRUE(processes().is_running(1));  // init: there, though not ours
  auto run = shell("echo $$");
  ASSERT_TRUE(run);
  // The shell printed its own process id and has ended by the time run returns; std::stoul stops
  // at the newline that echo adds.
  EXPECT_FALSE(
      processes().is_running(static_cast<std::uint32_t>(std::stoul(run->standard_output))));
  // Zero names no process, although kill(0, 0) would succeed, because it addresses the caller's
  // own process group.
  EXPECT_FALSE(processes().is_running(0));
}

TEST_F(PosixProcessesTest, ChattyChildOnBothStreamsDoesNotBlock) {
  // Each burst is larger than a pipe's default buffer. Reading one stream to its end before the
  // other would leave the child stuck writing to the unread one.
  auto run = shell(
      "head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2; "
      "head -c 300000 /dev/zero");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->standard_output.size(), 1'300'000u);
  EXPECT_EQ(run->standard_error.size(), 1'000'000u);
}

TEST_F(PosixProcessesTest, OutputLimitKeepsTheTailOfEachStream) {
  // 1 MB of one letter, then a marked end, on both streams; a limit of 1000 bytes.
  auto run = processes().run(
      RunRequest{.program = "/bin/sh",
                 .arguments = {"-c",
                               "head -c 1000000 /dev/zero | tr '\\0' a; echo END; "
                               "head -c 1000000 /dev/zero | tr '\\0' b >&2; echo END >&2"},
                 .timeout = 30s,
                 .output_limit = 1000});
  ASSERT_TRUE(run);
  // "END\n" takes 4 of the 1000 bytes, which leaves 996 for the letters just before it.
  EXPECT_EQ(run->standard_output, std::string(996, 'a') + "END\n");
  EXPECT_EQ(run->standard_error, std::string(996, 'b') + "END\n");
}

TEST_F(PosixProcessesTest, ASignalledChildReportsItsSignal) {
  auto run = shell("kill -SEGV $$");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->signal, 11u);
  // The code follows the shell convention of 128 plus the signal, here 139; only the signal field
  // tells a kill from a plain exit.
  EXPECT_EQ(run->exit_code, 128u + 11u);
  auto exited = shell("exit 11");
  ASSERT_TRUE(exited);
  EXPECT_EQ(exited->signal, 0u);
}

TEST_F(PosixProcessesTest, ArgumentsArriveAsGiven) {
  // printf repeats its format for each argument, so four arguments give four bracket pairs, and
  // the empty one shows as [].
  auto run = processes().run(RunRequest{.program = "/usr/bin/printf",
                                        .arguments = {"[%s]", "a b", "\"q\"", "", "x\\y"},
                                        .timeout = 30s});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->standard_output, "[a b][\"q\"][][x\\y]");
}

TEST_F(PosixProcessesTest, TimeOutKillsTheChild) {
  Clock& clock = *backend_->platform().clock;
  Instant start = clock.now();
  auto run = shell("printf started; exec sleep 30", 300ms);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->timed_out);
  EXPECT_EQ(run->standard_output, "started");
  // The bound lies between the 300 ms limit and the 30 s sleep, so passing it means the child was
  // not waited out.
  EXPECT_LT(clock.now() - start, 20s);
}

// Gone, or ended and waiting for its new parent to reap it.
bool process_ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The command name in parentheses may itself hold spaces or a ')', so the state is read after
  // the last one: "12 (sleep) Z 1" gives " Z ".
  const auto close = line.rfind(')');
  return close != std::string::npos && line.compare(close + 1, 3, " Z ") == 0;
}

TEST_F(PosixProcessesTest, TimeOutAlsoKillsWhatTheChildStarted) {
  auto run = shell("sleep 30 & printf %s $!; exec sleep 30", 300ms);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->timed_out);
  const std::string grandchild = run->standard_output;
  ASSERT_FALSE(grandchild.empty());
  Clock& clock = *backend_->platform().clock;
  // The kill takes effect on the grandchild in its own time, so its end is polled for rather than
  // expected at once.
  const Instant give_up = clock.now() + 10s;
  while (!process_ended(grandchild) && clock.now() < give_up) clock.sleep(10ms);
  EXPECT_TRUE(process_ended(grandchild));
}

TEST_F(PosixProcessesTest, ArgumentWithANulIsRefusedBeforeAnythingStarts) {
  const std::string marker = backend_->root() + "/ran";
  auto run = processes().run(
      RunRequest{.program = "/bin/sh",
                 .arguments = {"-c", "touch \"$0\"", marker, std::string("a\0b", 3)},
                 .timeout = 30s});
  EXPECT_EQ(error_of(run), k_error_invalid_parameter);
  EXPECT_EQ(error_of(processes().start_detached(
                "/bin/sh", {"-c", "touch \"$0\"", marker, std::string(1, '\0')})),
            k_error_invalid_parameter);
  // With -c, the first argument after the script becomes $0, so the marker would exist had the
  // shell run.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(PosixProcessesTest, ExitIsSeenWhileSomethingItStartedHoldsThePipes) {
  Clock& clock = *backend_->platform().clock;
  Instant start = clock.now();
  // The background sleep inherits the output pipes and keeps them open for 6 s; returning within 5
  // s means run did not wait for their end.
  auto run = shell("sleep 6 & printf %s $!; exit 4", std::nullopt);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_code, 4u);
  EXPECT_FALSE(run->timed_out);
  EXPECT_LT(clock.now() - start, 5s);
  ASSERT_FALSE(run->standard_output.empty());
  EXPECT_TRUE(shell("kill " + run->standard_output));
}

TEST_F(PosixProcessesTest, MissingProgramsAreNotFound) {
  EXPECT_EQ(error_of(processes().run(RunRequest{
                .program = "/nonexistent/tool", .arguments = {}, .timeout = std::nullopt})),
            k_error_file_not_found);
  // A bare name is not looked up on PATH.
  EXPECT_EQ(error_of(processes().run(
                RunRequest{.program = "sh", .arguments = {}, .timeout = std::nullopt})),
            k_error_file_not_found);
  EXPECT_EQ(error_of(processes().start_detached("/nonexistent/tool", {})), k_error_file_not_found);
}

TEST_F(PosixProcessesTest, DetachedProgramRunsOnItsOwn) {
  std::string marker = backend_->root() + "/started";
  ASSERT_TRUE(processes().start_detached("/bin/sh", {"-c", "printf ok > \"$0\"", marker}));
  Clock& clock = *backend_->platform().clock;
  Instant give_up = clock.now() + 20s;
  while (!std::filesystem::exists(marker) && clock.now() < give_up) clock.sleep(10ms);
  // The redirection creates the file before printf fills it, so its existence alone does not mean
  // the text is there.
  clock.sleep(50ms);
  std::ifstream in(marker);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "ok");
}

}  // namespace
}  // namespace zavo::platform::testing
