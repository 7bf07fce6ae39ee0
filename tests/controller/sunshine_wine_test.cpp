// The instance manager through the real Windows process calls: a stand-in PowerShell in a
// system folder that a wrapped environment answers gets every argument intact, and a time-out
// ends the stand-in together with the process it started.
#include <gtest/gtest.h>

#include "base/text.h"
#include "controller/sunshine.h"
#include "platform/win32/win32.h"
#include "support/error_of.h"
#include "support/forwarding_environment.h"
#include "support/win32/processes.h"

namespace zavo::controller {
namespace {

using namespace std::chrono_literals;

// The real environment, with the program file and the system folder placed in a test folder.
class PlacedEnvironment final : public test_support::ForwardingEnvironment {
 public:
  // Both paths are fixed at construction. The two overrides below answer with them, and the
  // forwarding base receives the real environment.
  PlacedEnvironment(platform::Environment& real, std::string program, std::string system)
      : ForwardingEnvironment(real), program_(std::move(program)), system_(std::move(system)) {}
  // This path decides where the manager script is looked for: with app\zavo_tray.exe, the test
  // expects app\installer\manage-sunshine-instance.ps1. SetUp creates no file at the program path
  // itself.
  std::optional<std::string> executable_path() override { return program_; }
  std::optional<std::string> system_directory() override { return system_; }

 private:
  std::string program_;
  std::string system_;
};

class SunshineWineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto temp = real_environment.variable("TEMP");
    ASSERT_TRUE(temp);
    // The process id keeps test processes that run at the same time out of each other's folder.
    root = files.join(*temp, "zavo-sunshine-" + to_decimal(real_environment.process_id()));
    ASSERT_TRUE(platform::create_directories(files, path("app\\installer")));
    ASSERT_TRUE(platform::create_directories(files, path("sys\\WindowsPowerShell\\v1.0")));
    write(path("app\\installer\\manage-sunshine-instance.ps1"), "# manager\r\n");
    const auto program = real_environment.executable_path();
    ASSERT_TRUE(program);
    // Built by the test support, in the folder beside this test's own.
    const auto tests = files.parent(*files.parent(*program));
    ASSERT_TRUE(tests);
    auto stand_in =
        files.read_file(files.join(files.join(*tests, "support"), "powershell_stand_in.exe"));
    ASSERT_TRUE(stand_in);
    powershell = path("sys\\WindowsPowerShell\\v1.0\\powershell.exe");
    write(powershell, *stand_in);
    environment = std::make_unique<PlacedEnvironment>(real_environment, path("app\\zavo_tray.exe"),
                                                      path("sys"));
    platform.clock = &clock;
    platform.environment = environment.get();
    platform.files = &files;
    platform.processes = &processes;
  }
  // GoogleTest calls this even when an assertion in SetUp failed, so some of these names may not
  // exist, and the results are dropped.
  void TearDown() override {
    for (const char* name : {"app\\installer\\manage-sunshine-instance.ps1",
                             "sys\\WindowsPowerShell\\v1.0\\powershell.exe"}) {
      (void)files.delete_file(path(name));
    }
    // Windows removes a folder only when it is empty, so the files go first and then each folder
    // before its parent. The empty name, last, is the root.
    for (const char* name : {"app\\installer", "app", "sys\\WindowsPowerShell\\v1.0",
                             "sys\\WindowsPowerShell", "sys", ""}) {
      (void)files.remove_directory(path(name));
    }
  }
  std::string path(std::string_view name) { return name.empty() ? root : files.join(root, name); }
  void write(const std::string& file, std::string_view bytes) {
    auto created = files.create_new(file, platform::k_share_read);
    ASSERT_TRUE(created);
    ASSERT_EQ((*created)->write(bytes).value_or(0), bytes.size());
    ASSERT_TRUE((*created)->close());
  }

  std::string root, powershell;
  platform::win32::Win32Clock clock;
  platform::win32::Win32Environment real_environment;
  platform::win32::Win32Files files;
  platform::win32::Win32Processes processes;
  std::unique_ptr<PlacedEnvironment> environment;
  platform::Platform platform;
};

TEST_F(SunshineWineTest, EveryArgumentArrivesAsSent) {
  // Each text strains Windows command-line quoting. A trailing backslash would escape the closing
  // quote unless doubled; a\\"b needs five backslashes before its quote (two doubled, one for the
  // quote); the empty text vanishes unless sent as a quoted pair; the last one needs UTF-8 to
  // survive.
  for (const std::string display : {"\\\\.\\DISPLAY7", "my \"odd\" display C:\\trailing\\",
                                    "a\\\\\"b", "", "caf\xC3\xA9 \xE2\x80\x94 x,y;z=1"}) {
    SCOPED_TRACE(display);
    // A hex escape swallows every hex digit after it, so literals are split where an argument
    // starts with one: "\x1f" "12" stays two pieces, while "\x1f12" would be one escape. An empty
    // display shows as two separators in a row.
    const std::string expected = std::string("-NoLogo\x1f-NoProfile\x1f-NonInteractive\x1f") +
                                 "-ExecutionPolicy\x1f" + "Bypass\x1f-File\x1f" +
                                 path("app\\installer\\manage-sunshine-instance.ps1") +
                                 "\x1f-Action\x1fStart\x1f-GroupId\x1f" + "12\x1f-DisplayId\x1f" +
                                 display + "\x1f-Port\x1f" + "54321\x1f-Capture\x1f" + "auto";
    // The arguments come back as the error text of the call, which is how the test can read what
    // arrived.
    EXPECT_EQ(error_of(start_sunshine_instance(platform, 12, display, 54321, false)), expected);
  }
}

TEST_F(SunshineWineTest, TimeOutEndsTheStandInAndWhatItStarted) {
  auto run = processes.run(
      platform::RunRequest{.program = powershell, .arguments = {"-Action", "Tree"}, .timeout = 3s});
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->timed_out);
  // Output written before the time-out must still be returned. If it were empty, stoul would throw
  // and fail the test.
  const auto grandchild = static_cast<std::uint32_t>(std::stoul(run->standard_output));
  EXPECT_TRUE(platform::win32::process_ends_within(grandchild, 10s));
}

}  // namespace
}  // namespace zavo::controller
