/*
 * Gives the program its variables, its own path, its standard streams and a watch on SIGINT. An
 * interrupt travels from the signal handler through one pipe to a watcher thread, which runs the
 * callback and then marks a second pipe. A line read polls that second pipe beside standard input,
 * so the mark ends a read that is waiting for input. The handler can reach only globals, which is
 * why the signal pipe's descriptor is one and why a single watch may exist in the process.
 */
#include "platform/posix/posix_environment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/posix/posix_errors.h"
#include "platform/threads.h"

namespace zavo::platform::posix {
namespace {

std::mutex g_stream_mutex;  // keeps one write's text whole when threads write at once

// Writes until nothing is left, since one write call may take only part of the text. Standard
// output and standard error share the lock.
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

// Signals are the process's: one watch at a time, whichever environment installed it.
std::atomic<bool> g_watching{false};
std::atomic<int> g_signal_fd{-1};

constexpr char k_byte_interrupt = 1;
constexpr char k_byte_stop = 0;

// Runs in signal context, where only async-signal-safe calls such as write are allowed. errno is
// put back because the interrupted code may be about to read it.
void on_sigint(int) {
  const int saved = errno;
  const int fd = g_signal_fd.load();
  if (fd >= 0) {
    const char byte = k_byte_interrupt;
    [[maybe_unused]] ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = saved;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// Owns both pipes, the watcher thread and the SIGINT action that was in place before. The owner
// must outlive it, since the destructor writes to the owner's descriptor.
class PosixEnvironment::Watch final : public InterruptWatch {
 public:
  Watch(PosixEnvironment& owner, std::function<void()> on_interrupt)
      : owner_(owner), on_interrupt_(std::move(on_interrupt)) {}

  Status<Win32Error> install() {
    // The signal pipe does not block, so a full pipe cannot hang the handler.
    if (::pipe2(signal_pipe_, O_CLOEXEC | O_NONBLOCK) != 0 ||
        ::pipe2(interrupted_pipe_, O_CLOEXEC) != 0) {
      return fail(win32_from_errno(errno));
    }
    // The thread and the descriptor come before the handler, so the first signal already finds a
    // reader.
    auto thread = NamedThread::spawn("zavo-interrupt-watch", [this] { watch(); });
    if (!thread) return fail(k_error_not_enough_memory);
    thread_ = std::move(*thread);
    g_signal_fd = signal_pipe_[1];
    struct sigaction action {};
    action.sa_handler = on_sigint;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGINT, &action, &previous_) != 0) {
      const Win32Error error = win32_from_errno(errno);
      g_signal_fd = -1;
      stop_watcher();
      return fail(error);
    }
    installed_ = true;
    owner_.interrupted_fd_ = interrupted_pipe_[0];
    return {};
  }

  ~Watch() override {
    // Takes the handler away first, then stops the thread, and closes the pipes only after the
    // join, because the thread uses them until it ends.
    if (installed_) ::sigaction(SIGINT, &previous_, nullptr);
    g_signal_fd = -1;
    owner_.interrupted_fd_ = -1;
    stop_watcher();
    close_fd(signal_pipe_[0]);
    close_fd(signal_pipe_[1]);
    close_fd(interrupted_pipe_[0]);
    close_fd(interrupted_pipe_[1]);
    g_watching = false;
  }

 private:
  void stop_watcher() {
    if (!thread_.joinable()) return;
    const char byte = k_byte_stop;
    while (::write(signal_pipe_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    (void)thread_.join();
  }

  void watch() {
    for (;;) {
      pollfd fd{signal_pipe_[0], POLLIN, 0};
      if (::poll(&fd, 1, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      char byte = k_byte_stop;
      // The read can find the pipe empty despite the poll, as it does not block; the loop then
      // polls again.
      const ssize_t got = ::read(signal_pipe_[0], &byte, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0 || byte == k_byte_stop) return;
      // The callback first: a read that the mark ends must find the interrupt already told.
      on_interrupt_();
      const char mark = k_byte_interrupt;
      // No code reads the mark back, so the pipe stays readable and later line reads under this
      // watch end too.
      [[maybe_unused]] ssize_t ignored = ::write(interrupted_pipe_[1], &mark, 1);
    }
  }

  PosixEnvironment& owner_;
  std::function<void()> on_interrupt_;
  int signal_pipe_[2] = {-1, -1};
  int interrupted_pipe_[2] = {-1, -1};
  struct sigaction previous_ {};
  bool installed_ = false;
  NamedThread thread_;
};

Result<std::unique_ptr<InterruptWatch>, Win32Error> PosixEnvironment::watch_interrupt(
    std::function<void()> on_interrupt) {
  if (g_watching.exchange(true)) return fail(k_error_already_exists);
  auto watch = std::make_unique<Watch>(*this, std::move(on_interrupt));
  // A failed install destroys the watch here, and its destructor clears g_watching so that a later
  // call can try again.
  if (auto installed = watch->install(); !installed) return fail(installed.error());
  return std::unique_ptr<InterruptWatch>(std::move(watch));
}

std::optional<std::string> PosixEnvironment::variable(std::string_view name) {
  std::string key(name);
  if (const char* value = std::getenv(key.c_str())) return std::string(value);
  if (key == "LOCALAPPDATA") {
    // A relative or empty value is passed over. With HOME=/home/user the answer is then
    // /home/user/.local/share.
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
  // readlink cuts a long path without an error, so a result that fills the whole buffer may be
  // incomplete and is refused.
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

// End of input and a read error both come back as no line; the checked form tells them apart.
std::optional<std::string> PosixEnvironment::read_stdin_line() {
  auto line = read_stdin_line_checked();
  if (!line) return std::nullopt;
  return std::move(*line);
}

// Reads one byte at a time so that nothing after the newline is taken from the descriptor. An
// empty line gives an empty string, while end of input gives no value. For the input "ab" without
// a newline, the first call returns "ab" and the next returns no value.
Result<std::optional<std::string>, Win32Error> PosixEnvironment::read_stdin_line_checked() {
  std::string line;
  char c = 0;
  bool any = false;
  while (true) {
    if (const int interrupted = interrupted_fd_.load(); interrupted >= 0) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {interrupted, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return fail(win32_from_errno(errno));
      }
      // The interrupt wins even when input is ready as well.
      if (fds[1].revents != 0) return fail(k_error_operation_aborted);
    }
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
