#pragma once
// One virtual process's surroundings: its environment block (names compared without regard to
// case, as on Windows), its id and image path, "C:\Windows" and its "System32", captured standard
// output and error, and scripted standard input.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "platform/environment.h"

namespace zavo::platform::sim {

class SimEnvironment final : public Environment {
 public:
  SimEnvironment(std::uint32_t process_id, std::string executable_path);

  std::optional<std::string> variable(std::string_view name) override;
  std::uint32_t process_id() override { return process_id_; }
  std::optional<std::string> executable_path() override;
  std::optional<std::string> windows_directory() override { return std::string("C:\\Windows"); }
  std::optional<std::string> system_directory() override {
    return std::string("C:\\Windows\\System32");
  }
  Status<Win32Error> write_stdout(std::string_view text) override;
  void write_stderr(std::string_view text) override;
  std::optional<std::string> read_stdin_line() override;
  Result<std::optional<std::string>, Win32Error> read_stdin_line_checked() override;
  Result<std::unique_ptr<InterruptWatch>, Win32Error> watch_interrupt(
      std::function<void()> on_interrupt) override;

  // Ctrl+C at the process's console. True when a watch took it (its callback has returned);
  // false when none is installed, where a real process would end.
  bool interrupt();

  // Sets a variable, or removes it when `value` is nothing.
  void set_variable(std::string_view name, std::optional<std::string> value);
  void set_variables(const std::map<std::string, std::string>& variables);
  std::map<std::string, std::string> variables();
  void set_executable_path(std::optional<std::string> path);
  void push_stdin_line(std::string line);
  // The next read of standard input fails with `code`.
  void push_stdin_error(Win32Error code);
  // Every later write of standard output fails with `code` (a full disk, say); nothing: writes
  // succeed again.
  void fail_stdout(std::optional<Win32Error> code);
  // What the process wrote so far.
  std::string standard_output();
  std::string standard_error();
  void clear_output();

 private:
  std::mutex mutex_;
  const std::uint32_t process_id_;
  std::optional<std::string> executable_path_;
  std::map<std::string, std::pair<std::string, std::string>> variables_;  // folded -> name, value
  std::string stdout_;
  std::string stderr_;
  std::optional<Win32Error> stdout_failure_;
  std::deque<Result<std::string, Win32Error>> stdin_;
  // Held while a watch's callback runs, so a dropped watch is never called after.
  std::mutex interrupt_mutex_;
  std::function<void()> on_interrupt_;
  bool interrupted_ = false;  // reads end at once until the watch goes
};

}  // namespace zavo::platform::sim
