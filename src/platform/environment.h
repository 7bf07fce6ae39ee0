#pragma once
// The process and its surroundings: environment variables, identity, standard streams.
//
// Thread safety: every member may be called from any thread; writes to one stream are whole.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/errors.h"

namespace zavo::platform {

// Keeps a console-interrupt watch installed; dropping it brings the default back.
class InterruptWatch {
 public:
  virtual ~InterruptWatch() = default;
};

class Environment {
 public:
  virtual ~Environment() = default;
  // GetEnvironmentVariableW; nothing when the variable is not set. The posix backend answers
  // LOCALAPPDATA from XDG_DATA_HOME (or ~/.local/share) when it is not set.
  virtual std::optional<std::string> variable(std::string_view name) = 0;
  virtual std::uint32_t process_id() = 0;
  virtual std::optional<std::string> executable_path() = 0;
  // GetWindowsDirectoryW (the sim answers "C:\Windows"; posix nothing).
  virtual std::optional<std::string> windows_directory() = 0;
  // GetSystemDirectoryW (the sim answers "C:\Windows\System32"; posix nothing).
  virtual std::optional<std::string> system_directory() = 0;
  // Unbuffered: a failed or refused write (a full disk, a closed pipe) is reported at once.
  virtual Status<Win32Error> write_stdout(std::string_view text) = 0;
  virtual void write_stderr(std::string_view text) = 0;
  // One line from standard input without its line end; nothing at end of input or on error.
  virtual std::optional<std::string> read_stdin_line() = 0;
  // The same, telling a failed read (its Windows error) from the end of input (nothing).
  virtual Result<std::optional<std::string>, Win32Error> read_stdin_line_checked() {
    return read_stdin_line();
  }
  // While the handle lives, the console interrupt (Ctrl+C and Ctrl+Break; SIGINT on posix) no
  // longer ends the process: `on_interrupt` is called for it on a thread of the backend's, and
  // a pending or later standard-input read ends at once (an error or a line, which the caller
  // tells apart by the interrupt having come). One watch at a time. An environment that cannot
  // watch refuses, and the interrupt keeps its default.
  virtual Result<std::unique_ptr<InterruptWatch>, Win32Error> watch_interrupt(
      std::function<void()> /*on_interrupt*/) {
    return fail(k_error_not_supported);
  }
};

}  // namespace zavo::platform
