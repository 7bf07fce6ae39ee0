/*
 * Launches a program with posix_spawn, wiring its standard streams by file actions that run in the
 * child before the program starts. The parent keeps only its own pipe ends: it polls the output
 * ends for data and holds the input end without writing. A descriptor of -1 stands for a stream
 * that was not piped or has ended. Once the child is reaped, its exit code is cached and its
 * process id is no longer signalled or waited for.
 */
#include "support/posix/spawned_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/posix/posix_errors.h"

extern char** environ;

namespace zavo::platform::posix {
namespace {

void close_pipe(int (&fds)[2]) {
  if (fds[0] >= 0) ::close(fds[0]);
  if (fds[1] >= 0) ::close(fds[1]);
  fds[0] = fds[1] = -1;
}

// The result borrows the strings' buffers, so `texts` must stay alive and unchanged while it is
// used. The closing null is how posix_spawn finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result<std::unique_ptr<SpawnedChild>, Win32Error> SpawnedChild::start(
    const std::vector<std::string>& arguments, const SpawnOptions& options) {
  if (arguments.empty()) return fail(k_error_invalid_parameter);
  std::vector<std::string> argv_texts = arguments;
  std::vector<std::string> env_texts = options.environment;
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  // Starting at -1 lets close_pipe clean up after a failure at any of the three pipes.
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int in_pipe[2] = {-1, -1};
  if ((options.capture_output &&
       (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)) ||
      (options.input_pipe && ::pipe2(in_pipe, O_CLOEXEC) != 0)) {
    // Taken before the closes below, which may overwrite errno.
    const Win32Error error = win32_from_errno(errno);
    close_pipe(out_pipe);
    close_pipe(err_pipe);
    close_pipe(in_pipe);
    return fail(error);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input_pipe) {
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  } else if (!options.input_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, options.input_file.c_str(), O_RDONLY, 0);
  }
  // dup2 clears close-on-exec on the copies at 1 and 2, while the original pipe ends vanish when
  // the program is executed.
  if (options.capture_output) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  } else if (!options.output_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.output_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!options.working_folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_folder.c_str());
  }
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: while it held a write end itself, reading the output
  // would never reach end of file.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  if (err_pipe[1] >= 0) ::close(err_pipe[1]);
  if (in_pipe[0] >= 0) ::close(in_pipe[0]);
  if (spawned != 0) {
    if (out_pipe[0] >= 0) ::close(out_pipe[0]);
    if (err_pipe[0] >= 0) ::close(err_pipe[0]);
    if (in_pipe[1] >= 0) ::close(in_pipe[1]);
    // posix_spawn returns its error number instead of setting errno.
    return fail(win32_from_errno(spawned));
  }
  return std::unique_ptr<SpawnedChild>(new SpawnedChild(pid, out_pipe[0], err_pipe[0], in_pipe[1]));
}

SpawnedChild::~SpawnedChild() {
  if (!reaped_) {
    kill();
    wait();
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
  if (in_fd_ >= 0) ::close(in_fd_);
}

std::vector<std::string> SpawnedChild::current_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

bool SpawnedChild::read_ready(std::string& out, std::string& err, std::chrono::milliseconds wait) {
  if (wait.count() <= 0) return false;
  // poll skips negative descriptors, so a stream that is closed or not captured is ignored. With
  // both at -1 the call merely sleeps out the wait and still returns true, so a reading loop has
  // to check output_open and errors_open to know when to end.
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (::poll(fds, 2, static_cast<int>(wait.count())) < 0) return errno == EINTR;
  int* owners[2] = {&out_fd_, &err_fd_};
  std::string* sinks[2] = {&out, &err};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buffer[4096];
    // One read per ready stream, at most 4096 bytes a call; the rest stays in the pipe for the
    // next call. A hang-up also sets revents, and the read then returns 0, which closes the
    // stream.
    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    } else {
      ::close(fds[i].fd);
      *owners[i] = -1;
    }
  }
  return true;
}

bool SpawnedChild::kill() {
  return !reaped_ && ::kill(pid_, SIGKILL) == 0;
}

bool SpawnedChild::interrupt() {
  return !reaped_ && ::kill(pid_, SIGINT) == 0;
}

int SpawnedChild::wait() {
  if (reaped_) return exit_code_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  // A child ended by SIGKILL (9) gives 128 + 9 = 137.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_code_;
}

Result<std::string, Win32Error> make_temporary_folder(const std::string& prefix) {
  // mkdtemp replaces the six X characters in place, so `pattern` holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return fail(win32_from_errno(errno));
  return pattern;
}

}  // namespace zavo::platform::posix
