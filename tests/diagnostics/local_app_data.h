#pragma once
// The real environment of a test process, with LOCALAPPDATA pointing at a folder of the test.
#include <string>

#include "platform/environment.h"

namespace zavo::diagnostics::testing {

class LocalAppDataEnvironment final : public platform::Environment {
 public:
  LocalAppDataEnvironment(platform::Environment& real, std::string local_app_data)
      : real_(real), local_app_data_(std::move(local_app_data)) {}
  std::optional<std::string> variable(std::string_view name) override {
    if (name == "LOCALAPPDATA") return local_app_data_;
    return real_.variable(name);
  }
  std::uint32_t process_id() override { return real_.process_id(); }
  std::optional<std::string> executable_path() override { return real_.executable_path(); }
  std::optional<std::string> windows_directory() override { return real_.windows_directory(); }
  std::optional<std::string> system_directory() override { return real_.system_directory(); }
  Status<platform::Win32Error> write_stdout(std::string_view text) override {
    return real_.write_stdout(text);
  }
  void write_stderr(std::string_view text) override { real_.write_stderr(text); }
  std::optional<std::string> read_stdin_line() override { return real_.read_stdin_line(); }

 private:
  platform::Environment& real_;
  std::string local_app_data_;
};

}  // namespace zavo::diagnostics::testing
