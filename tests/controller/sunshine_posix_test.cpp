// The instance manager against a real stand-in for PowerShell: a shell script in a system folder
// that a wrapped environment answers, run through the real process calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controller/sunshine.h"
#include "platform/errors.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_environment.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_processes.h"
#include "support/error_of.h"
#include "support/forwarding_environment.h"
#include "support/posix/spawned_child.h"

namespace zavo::controller {
namespace {

// The real environment, with the program file and the system folder placed in a test folder.
class PlacedEnvironment final : public test_support::ForwardingEnvironment {
 public:
  // An empty `system` stands for a machine that cannot name its system folder, which the last test
  // needs.
  PlacedEnvironment(platform::Environment& real, std::string program,
                    std::optional<std::string> system)
      : ForwardingEnvironment(real), program_(std::move(program)), system_(std::move(system)) {}
  std::optional<std::string> executable_path() override { return program_; }
  std::optional<std::string> system_directory() override { return system_; }

 private:
  std::string program_;
  std::optional<std::string> system_;
};

class SunshineStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = platform::posix::make_temporary_folder("zavo-sunshine-");
    // A fatal failure here keeps the test body from running, so no test works with an empty root.
    ASSERT_TRUE(made);
    root = *made;
    std::filesystem::create_directories(root + "/app/installer");
    std::filesystem::create_directories(root + "/sys/WindowsPowerShell/v1.0");
    std::ofstream(root + "/app/installer/manage-sunshine-instance.ps1") << "# manager\n";
    environment = std::make_unique<PlacedEnvironment>(real_environment, root + "/app/zavo_tray",
                                                      root + "/sys");
    // The platform holds plain pointers to the fixture's members, so a test may swap one of them
    // for an object of its own.
    platform.clock = &clock;
    platform.environment = environment.get();
    platform.files = &files;
    platform.processes = &processes;
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // The stand-in records its arguments, one per line of a NUL-separated file, then runs `body`.
  void stand_in(const std::string& body) {
    const std::string path = root + "/sys/WindowsPowerShell/v1.0/powershell.exe";
    // Quoting "$@" keeps each argument whole, and printf repeats its format for every one. NUL is
    // a sure separator since no process argument can contain it. The redirection overwrites, so
    // the file describes the latest run only. The temporary stream closes at the end of the
    // statement, which matters because Linux can refuse to execute a file still open for writing.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" << root << "/arguments\"\n"
                        << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::optional<std::vector<std::string>> recorded_arguments() {
    std::ifstream in(root + "/arguments", std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> out;
    std::string argument;
    while (std::getline(in, argument, '\0')) out.push_back(argument);
    return out;
  }

  std::string root;
  platform::posix::PosixClock clock;
  platform::posix::PosixEnvironment real_environment;
  platform::posix::PosixFiles files;
  platform::posix::PosixProcesses processes;
  // Declared after the real environment it wraps, so it is destroyed before it.
  std::unique_ptr<PlacedEnvironment> environment;
  platform::Platform platform;
};

TEST_F(SunshineStandInTest, DisplayIdArrivesIntactOrNothingStarts) {
  stand_in("echo '{\"ok\":true,\"port\":47990,\"pid\":4242}'");
  // Spaces, inner quotes and a final backslash are what careless command-line quoting would split
  // or swallow.
  const std::string display = "my \"odd\" display C:\\trailing\\";
  // The result lists the process ID first and then the port, the reverse of the reply. The port is
  // the reported 47990, not the requested 54456.
  EXPECT_EQ(start_sunshine_instance(platform, 5, display, 54456, true),
            (SunshineInstance{4242, 47990}));
  const std::vector<std::string> expected = {"-NoLogo",
                                             "-NoProfile",
                                             "-NonInteractive",
                                             "-ExecutionPolicy",
                                             "Bypass",
                                             "-File",
                                             root + "/app/installer/manage-sunshine-instance.ps1",
                                             "-Action",
                                             "Start",
                                             "-GroupId",
                                             "5",
                                             "-DisplayId",
                                             display,
                                             "-Port",
                                             "54456",
                                             "-Capture",
                                             "wgc"};
  EXPECT_EQ(recorded_arguments(), expected);

  // The first run's record must go, or the check below would find it and prove nothing.
  std::filesystem::remove(root + "/arguments");
  // The explicit length keeps all three bytes; built from the bare literal, the string would end
  // after "a".
  EXPECT_EQ(error_of(start_sunshine_instance(platform, 5, std::string("a\0b", 3), 54456, false)),
            "Sunshine manager argument contains a NUL character");
  EXPECT_FALSE(recorded_arguments());
}

TEST_F(SunshineStandInTest, ChattyScriptOnBothStreamsDoesNotStall) {
  // One stream is filled before the other, each with 1 MiB, more than a pipe normally holds. A
  // caller that drained them one after the other could leave the script blocked on a write. The
  // lone echo ends the long line so that the reply starts on its own.
  stand_in(
      "head -c 1048576 /dev/zero | tr '\\0' x; echo\n"
      "head -c 1048576 /dev/zero | tr '\\0' y >&2\n"
      "echo '{\"ok\":true,\"port\":47991,\"pid\":7}'");
  EXPECT_EQ(start_sunshine_instance(platform, 1, "d", 54321, false), (SunshineInstance{7, 47991}));
}

// The highest resident size since the last reset, in KiB; the reset makes it the current size.
std::optional<long> peak_resident_kib(bool reset) {
  // On Linux, writing 5 to this file resets the peak that VmHWM reports.
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is six characters long; stol skips the blanks after it and stops at the unit.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

TEST_F(SunshineStandInTest, HugeOutputCostsNoMemoryAndItsLastLineIsTheReply) {
  // 64 MiB of progress lines on each stream, then the reply.
  stand_in(
      "yes 'deploying...' | head -c 67108864; echo\n"
      "yes 'warning' | head -c 67108864 >&2\n"
      "echo '{\"ok\":true,\"port\":47992,\"pid\":8}'");
  // The peak is reset just before the run and only read after it, so the difference is what the
  // run itself added.
  const auto before = peak_resident_kib(true);
  const auto started = start_sunshine_instance(platform, 1, "d", 54321, false);
  EXPECT_EQ(started, (SunshineInstance{8, 47992})) << (started ? "" : started.error());
  const auto after = peak_resident_kib(false);
  ASSERT_TRUE(before && after);
  // The address sanitizer's allocator keeps freed blocks for a while, and the thread sanitizer
  // shadows every block touched, which adds a few MiB of their own; the whole output kept would
  // add hundreds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr long k_growth_limit_kib = 8 * 1024;
#else
  constexpr long k_growth_limit_kib = 1024;
#endif
  // The two streams together carry 131072 KiB, far over either limit, so keeping even one of them
  // would fail here.
  EXPECT_LT(*after - *before, k_growth_limit_kib);
}

TEST_F(SunshineStandInTest, CrashWithoutAReplyNamesItsSignal) {
  // The shell kills itself through its own ID, $$, after writing only to the error stream. The
  // message therefore has to be built from the signal, 11, and the error text.
  stand_in("echo 'half a line' >&2; kill -SEGV $$");
  EXPECT_EQ(error_of(stop_all_sunshine_instances(platform)),
            "Sunshine manager returned no result, signal 11: half a line");
}

TEST_F(SunshineStandInTest, WithoutASystemFolderTheLaunchFindsNoFile) {
  stand_in("echo '{\"ok\":true}'");
  PlacedEnvironment no_system(real_environment, root + "/app/zavo_tray", std::nullopt);
  platform.environment = &no_system;
  EXPECT_EQ(error_of(stop_all_sunshine_instances(platform)),
            "Couldn\xE2\x80\x99t launch Sunshine cleanup: " +
                platform::win32_error_text(platform::k_error_file_not_found));
  EXPECT_FALSE(recorded_arguments());
}

}  // namespace
}  // namespace zavo::controller
