#pragma once
// An environment that hands every call to another one: a test's environment derives from it
// and overrides only what it changes.
#include <string>

#include "platform/environment.h"

namespace zavo::test_support {

class ForwardingEnvironment : public platform::Environment {
 public:
  explicit ForwardingEnvironment(platform::Environment& real) : real_(real) {}
  std::optional<std::string> variable(std::string_view name) override {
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

 protected:
  platform::Environment& real_;
};

}  // namespace zavo::test_support
