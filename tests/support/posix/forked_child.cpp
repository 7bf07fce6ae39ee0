/*
 * Runs a function in a forked copy of the process and carries its verdict back over a pipe as one
 * byte, '1' or '0'. The child then stays alive, so the parent's read ends on that byte, or on end
 * of file if the child dies first. Destruction kills and reaps the child before the read end is
 * closed.
 */
#include "support/posix/forked_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_errors.h"

namespace zavo::platform::posix {

Result<std::unique_ptr<ForkedChild>, Win32Error> ForkedChild::start(std::function<bool()> body) {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return fail(win32_from_errno(errno));
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    Win32Error error = win32_from_errno(errno);
    ::close(channel[0]);
    ::close(channel[1]);
    return fail(error);
  }
  if (pid == 0) {
    ::close(channel[0]);
    // Never outlive the test that started us.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after the prctl; a changed parent id reveals
    // one that died before it.
    if (::getppid() != parent) ::_exit(1);
    char answer = body() ? '1' : '0';
    (void)!::write(channel[1], &answer, 1);
    while (true) ::pause();
  }
  ::close(channel[1]);
  return std::unique_ptr<ForkedChild>(new ForkedChild(pid, channel[0]));
}

ForkedChild::~ForkedChild() {
  kill();
  if (answer_fd_ >= 0) ::close(answer_fd_);
}

bool ForkedChild::answer() {
  if (answered_) return answer_;
  char value = 0;
  ssize_t got = 0;
  while ((got = ::read(answer_fd_, &value, 1)) < 0 && errno == EINTR) {
  }
  answered_ = true;
  answer_ = got == 1 && value == '1';
  return answer_;
}

void ForkedChild::stop() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void ForkedChild::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Zero turns later stop and kill calls into no-ops, so a reused process id is not signalled.
  pid_ = 0;
}

}  // namespace zavo::platform::posix
