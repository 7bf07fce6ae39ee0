#include "platform/posix/posix_environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/posix/posix_errors.h"

namespace zavo::platform::posix {
namespace {

std::mutex g_stream_mutex;  // keeps one write's text whole when threads write at once

Status<Win32Error> write_all(int fd, std::string_view text) {
  std::lock_guard<std::mutex> held(g_stream_mutex);
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(win32_from_errno(errno));
    }
    if (written == 0) return fail(k_error_disk_full);
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::optional<std::string> PosixEnvironment::variable(std::string_view name) {
  std::string key(name);
  if (const char* value = std::getenv(key.c_str())) return std::string(value);
  if (key == "LOCALAPPDATA") {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
      return std::string(data);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      return std::string(home) + "/.local/share";
    }
  }
  return std::nullopt;
}

std::uint32_t PosixEnvironment::process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

std::optional<std::string> PosixEnvironment::executable_path() {
  std::string buffer(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

Status<Win32Error> PosixEnvironment::write_stdout(std::string_view text) {
  return write_all(STDOUT_FILENO, text);
}

void PosixEnvironment::write_stderr(std::string_view text) {
  (void)write_all(STDERR_FILENO, text);
}

std::optional<std::string> PosixEnvironment::read_stdin_line() {
  auto line = read_stdin_line_checked();
  if (!line) return std::nullopt;
  return std::move(*line);
}

Result<std::optional<std::string>, Win32Error> PosixEnvironment::read_stdin_line_checked() {
  std::string line;
  char c = 0;
  bool any = false;
  while (true) {
    ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(win32_from_errno(errno));
    if (got == 0) break;
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return std::optional<std::string>(std::move(line));
    }
    line.push_back(c);
  }
  if (!any) return std::optional<std::string>();
  return std::optional<std::string>(std::move(line));
}

}  // namespace zavo::platform::posix
