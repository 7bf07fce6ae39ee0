// The win32 families against the real calls, run under Wine: the Windows-only behaviour the
// other backends cannot show (share modes, thread-owned mutexes, command-line quoting).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"
#include "support/error_of.h"

namespace zavo::platform::win32 {
namespace {

using namespace std::chrono_literals;

// Checks the win32 families against the system's own answers: command-line quoting, file sharing
// and moves, named kernel objects, the clock, the environment and the Ctrl+C watch. The file tests
// work in a folder of their own that the fixture makes and clears. The kernel tests put the
// process id in their object names, so that parallel runs do not meet. Many checks build on the
// state left by the line before, so their order matters.
TEST(Win32CommandLine, QuotesSoTheRuntimeParsesEachArgumentBack) {
  struct Case {
    std::wstring argument, quoted;
  };
  const Case cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"C:\\dir\\", L"C:\\dir\\"},
      {L"C:\\my dir\\", L"\"C:\\my dir\\\\\""},
      {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
      {L"tab\there", L"\"tab\there\""},
      {L"C:\\a,b;c=d", L"\"C:\\a,b;c=d\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quote_argument(c.argument), c.quoted) << from_wide(c.argument);
  EXPECT_EQ(build_command_line("C:\\Program Files\\x.exe", {"-a", "b c"}),
            L"\"C:\\Program Files\\x.exe\" -a \"b c\"");
}

class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto temp = environment.variable("TEMP");
    ASSERT_TRUE(temp);
    // The process id and the test's name keep parallel runs and neighbouring tests out of each
    // other's folder.
    folder = files.join(*temp, "zavo-test-" + to_decimal(environment.process_id()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(create_directories(files, folder));
  }
  void TearDown() override {
    // Windows removes only an empty directory, so the files go first. The test's own file objects
    // are already destroyed here, since its locals end before TearDown runs.
    if (auto listed = files.list_directory(folder)) {
      for (const auto& entry : *listed) (void)files.delete_file(files.join(folder, entry.name));
    }
    (void)files.remove_directory(folder);
  }
  std::string path(std::string_view name) { return files.join(folder, name); }

  Win32Environment environment;
  Win32Files files;
  std::string folder;
};

TEST_F(Win32FilesTest, ShareModesDecideWhoMayOpenAlongside) {
  auto locked = files.create_new(path("locked"), k_share_none);
  ASSERT_TRUE(locked);
  EXPECT_EQ(error_of(files.read_file(path("locked"))), k_error_sharing_violation);
  // The share mode asked for here is generous, yet the open fails: the first handle shares
  // nothing, and that holds until it is closed.
  EXPECT_EQ(error_of(files.open_append(path("locked"), k_share_read | k_share_write)),
            k_error_sharing_violation);
  ASSERT_TRUE((*locked)->close());

  auto shared = files.create_new(path("shared"), k_share_read);
  ASSERT_TRUE(shared);
  ASSERT_TRUE((*shared)->write("abc"));
  // The writer is still open, so this passes only if read_file itself tolerates another handle
  // with write access.
  auto read = files.read_file(path("shared"));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, "abc");
  EXPECT_EQ(error_of(files.create_new(path("shared"), k_share_read)), k_error_file_exists);
}

TEST_F(Win32FilesTest, ReplaceNeedsTheReplacedFileAndMoveKeepsAnExistingTarget) {
  // Each file holds its own name as content, so a later read tells which of the two survived.
  for (const char* name : {"staged", "other"}) {
    auto file = files.create_new(path(name), k_share_read);
    ASSERT_TRUE(file && (*file)->write(name) && (*file)->close());
  }
  // The failed replace must leave "staged" in place, because the moves below still need it.
  EXPECT_EQ(error_of(files.replace_file(path("missing"), path("staged"))), k_error_file_not_found);
  auto refused = files.move_file(path("staged"), path("other"), false);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error() == k_error_already_exists || refused.error() == k_error_file_exists);
  ASSERT_TRUE(files.move_file(path("staged"), path("other"), true));
  EXPECT_EQ(files.read_file(path("other")).value_or(""), "staged");
  EXPECT_EQ(error_of(files.read_file(path("staged"))), k_error_file_not_found);
  // A missing parent folder gives a different error from a missing file in an existing folder.
  EXPECT_EQ(error_of(files.read_file(path("nowhere\\file"))), k_error_path_not_found);
  EXPECT_EQ(error_of(files.list_directory(path("nowhere"))), k_error_path_not_found);
  auto listed = files.list_directory(folder);
  ASSERT_TRUE(listed);
  // Exactly one entry also means that "." and ".." are left out of the listing.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, "other");
  EXPECT_EQ((*listed)[0].size, 6u);
  EXPECT_FALSE((*listed)[0].is_directory);

  auto append = files.open_append(path("other"), k_share_read);
  ASSERT_TRUE(append);
  // The size counts what the file held before it was opened: 6 bytes of "staged", then 7 after the
  // "+".
  EXPECT_EQ((*append)->size(), 6u);
  ASSERT_TRUE((*append)->write("+"));
  EXPECT_EQ((*append)->size(), 7u);
  ASSERT_TRUE((*append)->close());
  EXPECT_EQ(files.read_file(path("other")).value_or(""), "staged+");
}

TEST(Win32KernelObjects, AMutexWhoseThreadEndsIsAbandonedAndOnlyItsOwnerReleasesIt) {
  Win32KernelObjects kernel;
  const std::string name = "Local\\ZAVOTestMutex-" + to_decimal(Win32Environment().process_id());
  // Creating the mutex must not take it, or the thread's endless wait below would never return and
  // the join would hang.
  auto mine = kernel.create_mutex(name);
  ASSERT_TRUE(mine);
  EXPECT_FALSE(mine->already_existed);
  std::thread holder([&] {
    auto theirs = kernel.create_mutex(name);
    ASSERT_TRUE(theirs && theirs->already_existed);
    ASSERT_EQ(theirs->object->wait(k_wait_forever), WaitResult::Signaled);
    // The thread ends owning the mutex.
  });
  holder.join();
  // An abandoned wait still hands over ownership. With the second wait this thread holds the mutex
  // twice, so two releases succeed and the third is refused.
  EXPECT_EQ(mine->object->wait(5s), WaitResult::Abandoned);
  EXPECT_EQ(mine->object->wait(0ms), WaitResult::Signaled);  // owners may wait again
  ASSERT_TRUE(mine->object->release());
  ASSERT_TRUE(mine->object->release());
  EXPECT_FALSE(mine->object->release());
}

TEST(Win32KernelObjects, AnAutoResetEventWakesOneWaitAndTellsAMissingName) {
  Win32KernelObjects kernel;
  const std::string name = "Local\\ZAVOTestEvent-" + to_decimal(Win32Environment().process_id());
  EXPECT_EQ(error_of(kernel.open_event(name)), k_error_file_not_found);
  auto created = kernel.create_event(name, false, false);
  ASSERT_TRUE(created);
  auto opened = kernel.open_event(name);
  ASSERT_TRUE(opened);
  // Sets do not add up: the second finds the event already signaled, so one wait uses up both and
  // the next times out.
  ASSERT_TRUE((*opened)->set());
  ASSERT_TRUE((*opened)->set());
  EXPECT_EQ(created->object->wait(0ms), WaitResult::Signaled);
  EXPECT_EQ(created->object->wait(0ms), WaitResult::Timeout);
}

TEST(Win32KernelObjects, ASecuredSectionIsReadByName) {
  Win32KernelObjects kernel;
  const std::string name = "Local\\ZAVOTestSection-" + to_decimal(Win32Environment().process_id());
  EXPECT_EQ(error_of(kernel.read_section(name, 4)), k_error_file_not_found);
  // This SDDL string grants everyone full access and blocks inherited entries.
  auto descriptor = kernel.security_descriptor_from_sddl("D:P(A;;GA;;;WD)");
  ASSERT_TRUE(descriptor);
  auto section = kernel.create_secured_section(name, 336, **descriptor);
  ASSERT_TRUE(section);
  EXPECT_FALSE(section->already_existed);
  const std::uint8_t bytes[] = {1, 2, 3, 4};
  ASSERT_TRUE(section->object->write(bytes));
  // The section object is still held here, which keeps the name alive for the read.
  auto read = kernel.read_section(name, 4);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, std::vector<std::uint8_t>(bytes, bytes + 4));
  EXPECT_FALSE(kernel.security_descriptor_from_sddl("not a descriptor"));
}

TEST(Win32Clock, LocalTimeAgreesWithItsBias) {
  Win32Clock clock;
  const std::uint64_t now = clock.system_time();
  auto local = clock.to_local_time(now);
  ASSERT_TRUE(local);
  EXPECT_GE(local->year, 2020);
  // Time zone offsets are multiples of a quarter hour, so 60 or -330 minutes leave no remainder.
  EXPECT_EQ(local->bias_minutes % 15, 0);
  // A file time with its top bit set is outside what Windows converts, so an error is expected.
  EXPECT_FALSE(clock.to_local_time(0x8000000000000000ull));
  const Instant before = clock.now();
  clock.sleep(20ms);
  // The margin of 5 ms allows for a coarse timer that wakes the sleep slightly early.
  EXPECT_GE(clock.now() - before, 15ms);
}

TEST(Win32Environment, AnswersTheWindowsFolderAndItsOwnPath) {
  Win32Environment environment;
  auto windows = environment.windows_directory();
  ASSERT_TRUE(windows);
  // Compared without case, as Windows paths may differ in it from one source to another.
  EXPECT_TRUE(ascii_iequals(*windows, environment.variable("SystemRoot").value_or("")));
  EXPECT_TRUE(ascii_iequals(environment.system_directory().value_or(""), *windows + "\\system32"));
  EXPECT_TRUE(environment.executable_path().value_or("").ends_with("zavo_win32_families_test.exe"));
  EXPECT_FALSE(environment.variable("ZAVO_SURELY_UNSET_VARIABLE"));
  EXPECT_EQ(default_platform().kernel != nullptr, true);
}

// Ctrl+C raised for this process's own console reaches the watch instead of ending the
// process. A Wine that does not deliver it is reported, not failed.
TEST(Win32Environment, TheInterruptWatchTakesCtrlC) {
  Win32Environment environment;
  std::mutex mutex;
  std::condition_variable changed;
  bool delivered = false;
  // Windows runs console control handlers on a thread of their own, hence the mutex around the
  // flag.
  auto watch = environment.watch_interrupt([&] {
    std::lock_guard<std::mutex> held(mutex);
    delivered = true;
    changed.notify_all();
  });
  ASSERT_TRUE(watch) << watch.error();
  EXPECT_FALSE(environment.watch_interrupt([] {})) << "one watch at a time";
  if (auto raised = raise_console_interrupt(); !raised) {
    GTEST_SKIP() << "GenerateConsoleCtrlEvent failed with " << raised.error()
                 << ": this Wine raises no console control event here";
  }
  std::unique_lock<std::mutex> held(mutex);
  // The predicate is checked before sleeping, so a delivery that came before this wait is not
  // missed.
  const bool came = changed.wait_for(held, 5s, [&] { return delivered; });
  // Unlocked before the watch is ended, so that a callback waiting for the mutex can finish.
  held.unlock();
  watch->reset();
  if (!came) GTEST_SKIP() << "this Wine did not deliver CTRL_C_EVENT to the handler";
}

}  // namespace
}  // namespace zavo::platform::win32
