/*
 * Runs programs as child processes, either captured to completion or fully detached, and tells
 * whether a process id is in use. A captured run spawns the child with two pipes, then one loop
 * alternates between a non-blocking waitpid and a short poll, so exit, time-out and output are all
 * seen from a single thread. A detached start forks twice and learns through a close-on-exec pipe
 * whether the program was really executed. Both refuse relative paths and embedded NULs before
 * creating anything.
 */
#include "platform/posix/posix_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_errors.h"

extern char** environ;

namespace zavo::platform::posix {
namespace {

// How long output is still read after the child ended.
constexpr std::int64_t k_drain_ms = 500;

// Sole owner of a descriptor, with -1 meaning none. Copying is barred because a second owner would
// close the same number again, perhaps after the system had reused it.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// The pointers borrow from the caller's strings, which must stay alive and unchanged until the
// spawn or exec. The closing null ends the list.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Unaffected by wall clock changes, so deadlines hold: 3 s and 250,000,000 ns give 3250.
std::int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
std::uint32_t exit_code_of(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 1;
}

// The system would cut such an argument short without a word.
bool holds_nul(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.find('\0') != std::string::npos) return true;
  for (const auto& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return true;
  }
  return false;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

Result<RunOutput, Win32Error> PosixProcesses::run(const RunRequest& request) {
  if (request.program.empty() || request.program.front() != '/') {
    return fail(k_error_file_not_found);  // never looked up by bare name
  }
  if (holds_nul(request.program, request.arguments)) return fail(k_error_invalid_parameter);
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(win32_from_errno(errno));
  // Each pair gets its owners before the next call that can fail, so an early return closes it.
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return fail(win32_from_errno(errno));
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // dup2 clears close-on-exec on the copy, so the child keeps its standard streams while the
  // original pipe ends vanish at exec.
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  // A process group of its own, so a time-out ends whatever the child started as well.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means the child's own pid becomes the group id, which the kill of -pid below relies
  // on.
  posix_spawnattr_setpgroup(&attributes, 0);
  auto argv = argv_of(request.program, request.arguments);
  pid_t pid = 0;
  int spawned =
      ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself rather than setting errno.
  if (spawned != 0) return fail(win32_from_errno(spawned));
  // While this process held a write end, the pipes would never report end of file and open_pipes
  // could not reach 0.
  out_write.reset();
  err_write.reset();

  RunOutput output;
  std::int64_t deadline =
      request.timeout
          ? monotonic_ms() + std::chrono::ceil<std::chrono::milliseconds>(*request.timeout).count()
          : 0;
  pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}};
  std::string* sinks[2] = {&output.standard_output, &output.standard_error};
  int open_pipes = 2;
  char buffer[65536];
  // Once true, the child is reaped: waitpid must not be called for it again, and status holds its
  // result.
  bool exited = false;
  int status = 0;
  std::int64_t drain_end = 0;
  while (true) {
    if (!exited) {
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        exited = true;
        // Something the child started may hold its pipes open: take what is already written,
        // then stop reading.
        drain_end = monotonic_ms() + k_drain_ms;
      }
    }
    if (open_pipes == 0 && exited) break;
    std::int64_t now = monotonic_ms();
    if (exited && now >= drain_end) break;
    if (!exited && request.timeout && now >= deadline) {
      output.timed_out = true;
      break;
    }
    // Short slices while the child runs, so its exit is noticed with pipes still open.
    std::int64_t slice = open_pipes == 0 ? 2 : 50;
    // The wait never overshoots the nearer limit: with 30 ms of draining left, 50 becomes 30.
    if (exited) slice = std::min<std::int64_t>(slice, drain_end - now);
    if (!exited && request.timeout) slice = std::min<std::int64_t>(slice, deadline - now);
    // No pipe is left to wake poll, so the child's exit is checked for every 2 ms or so.
    if (open_pipes == 0) {
      timespec pause{0, static_cast<long>(slice) * 1'000'000};
      ::nanosleep(&pause, nullptr);
      continue;
    }
    int ready = ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(slice, 0)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Not only POLLIN counts: a closed pipe may report just POLLHUP, and the read then returns
      // 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        append_output(*sinks[i], std::string_view(buffer, static_cast<std::size_t>(got)),
                      request.output_limit);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // poll skips negative descriptors. The Fd object still owns the real one and closes it on
        // return.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  // The child is still unreaped here, so its pid cannot have been reused when the group is killed.
  // Output read so far is returned.
  if (output.timed_out) {
    ::kill(-pid, SIGKILL);
    wait_for(pid);
    finish_output(output.standard_output, request.output_limit);
    finish_output(output.standard_error, request.output_limit);
    output.exit_code = 1;
    return output;
  }
  finish_output(output.standard_output, request.output_limit);
  finish_output(output.standard_error, request.output_limit);
  // After a failed poll the child may still be running, so its end is awaited here.
  const int ended = exited ? status : wait_for(pid);
  output.exit_code = exit_code_of(ended);
  if (WIFSIGNALED(ended)) output.signal = static_cast<std::uint32_t>(WTERMSIG(ended));
  return output;
}

Status<Win32Error> PosixProcesses::start_detached(const std::string& program,
                                                  const std::vector<std::string>& arguments) {
  if (program.empty() || program.front() != '/') return fail(k_error_file_not_found);
  if (holds_nul(program, arguments)) return fail(k_error_invalid_parameter);
  // Built before the fork, since allocating memory in the child is not async-signal-safe.
  auto argv = argv_of(program, arguments);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(win32_from_errno(errno));
  // A successful execve closes the write end and the reader sees end of file; a failed one sends
  // its errno first.
  Fd report_read(report[0]), report_write(report[1]);
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return fail(win32_from_errno(errno));
  Fd null_device(null_fd);

  // The child starts a session of its own and forks the program, so the program is nobody's
  // child here and is never left a zombie. Only async-signal-safe calls after fork.
  pid_t middle = ::fork();
  if (middle < 0) return fail(win32_from_errno(errno));
  if (middle == 0) {
    ::setsid();
    pid_t program_pid = ::fork();
    // The middle process leaves at once, orphaning the program, and its exit code tells whether
    // the second fork worked.
    if (program_pid != 0) ::_exit(program_pid < 0 ? 1 : 0);
    ::dup2(null_device.get(), STDIN_FILENO);
    ::dup2(null_device.get(), STDOUT_FILENO);
    ::dup2(null_device.get(), STDERR_FILENO);
    ::execve(program.c_str(), argv.data(), environ);
    int error = errno;
    (void)!::write(report_write.get(), &error, sizeof error);
    ::_exit(127);
  }
  // With this copy open, the read below would never see end of file after a successful start.
  report_write.reset();
  int status = wait_for(middle);
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(report_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  // A whole int arrives only when execve failed; a failed second fork shows in the middle's exit
  // code instead.
  if (got == static_cast<ssize_t>(sizeof error)) return fail(win32_from_errno(error));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(k_error_not_enough_memory);
  return {};
}

bool PosixProcesses::is_running(std::uint32_t process_id) {
  // To kill, 0 means the caller's own group, and larger values would turn negative and name groups
  // too.
  if (process_id == 0 || process_id > static_cast<std::uint32_t>(INT32_MAX)) return false;
  // Signal 0 only asks; EPERM means the process is there but belongs to someone else.
  return ::kill(static_cast<pid_t>(process_id), 0) == 0 || errno == EPERM;
}

}  // namespace zavo::platform::posix
