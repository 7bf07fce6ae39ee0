// One of the processes of the two-process log test: "<folder> <tag> <count>" starts
// diagnostics with <folder> as the local application data folder, then logs <count> records
// "<tag>:<n>" as fast as it can.
#include <charconv>
#include <string>

#include "diagnostics/log.h"
#include "diagnostics/startup.h"
#include "platform/entry.h"
#include "platform/environment.h"
#include "platform/platform.h"

namespace {

using namespace zavo;

// The real environment, with LOCALAPPDATA pointing at the test's folder.
class TestEnvironment final : public platform::Environment {
 public:
  TestEnvironment(platform::Environment& real, std::string local_app_data)
      : real_(real), local_app_data_(std::move(local_app_data)) {}
  std::optional<std::string> variable(std::string_view name) override {
    if (name == "LOCALAPPDATA") return local_app_data_;
    return real_.variable(name);
  }
  std::uint32_t process_id() override { return real_.process_id(); }
  std::optional<std::string> executable_path() override { return real_.executable_path(); }
  std::optional<std::string> windows_directory() override { return real_.windows_directory(); }
  void write_stdout(std::string_view text) override { real_.write_stdout(text); }
  void write_stderr(std::string_view text) override { real_.write_stderr(text); }
  std::optional<std::string> read_stdin_line() override { return real_.read_stdin_line(); }

 private:
  platform::Environment& real_;
  std::string local_app_data_;
};

}  // namespace

int program_main(zavo::platform::ProgramArguments arguments) {
  platform::Platform& real = platform::default_platform();
  if (arguments.values.size() != 3) {
    real.environment->write_stderr("usage: stress_writer FOLDER TAG COUNT\n");
    return 2;
  }
  const std::string& tag = arguments.values[1];
  const std::string& count_text = arguments.values[2];
  int count = 0;
  std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);

  static TestEnvironment environment(*real.environment, arguments.values[0]);
  static platform::Platform platform = real;
  platform.environment = &environment;
  if (auto started = diagnostics::init_diagnostics(platform); !started) {
    real.environment->write_stderr(
        "warning: diagnostics initialization failed: " + started.error() + "\n");
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    diagnostics::log_event_fmt(diagnostics::Level::Info, "stress", tag, std::nullopt, tag, ":", i);
  }
  return 0;
}
