#pragma once
#include <atomic>

#include "platform/environment.h"

namespace zavo::platform::posix {

// The real process: its environment (LOCALAPPDATA answered from XDG_DATA_HOME or
// ~/.local/share when unset), /proc/self/exe, file descriptors 0, 1 and 2.
class PosixEnvironment final : public Environment {
 public:
  std::optional<std::string> variable(std::string_view name) override;
  std::uint32_t process_id() override;
  std::optional<std::string> executable_path() override;
  std::optional<std::string> windows_directory() override { return std::nullopt; }
  std::optional<std::string> system_directory() override { return std::nullopt; }
  Status<Win32Error> write_stdout(std::string_view text) override;
  void write_stderr(std::string_view text) override;
  std::optional<std::string> read_stdin_line() override;
  Result<std::optional<std::string>, Win32Error> read_stdin_line_checked() override;
  // SIGINT through sigaction: the handler only writes a byte to a pipe, and a watcher thread
  // turns it into the callback.
  Result<std::unique_ptr<InterruptWatch>, Win32Error> watch_interrupt(
      std::function<void()> on_interrupt) override;

 private:
  class Watch;
  // Readable once an interrupt came while watched; a line read polls it beside standard input.
  std::atomic<int> interrupted_fd_{-1};
};

}  // namespace zavo::platform::posix
