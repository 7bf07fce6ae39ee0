#pragma once
// A copy of this process that runs one function and then stays alive, holding whatever the
// function kept, until it is killed. Tests of cross-process behaviour use it as "the other
// program". Only for single-threaded callers: the child is forked.
#include <functional>
#include <memory>

#include "base/result.h"
#include "platform/errors.h"

namespace zavo::platform::posix {

class ForkedChild {
 public:
  // Forks; the child runs `body`, reports its answer, and waits to be killed.
  static Result<std::unique_ptr<ForkedChild>, Win32Error> start(std::function<bool()> body);
  ~ForkedChild();  // kills the child if it still runs
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  // Blocks for the body's answer; false when the child ended without giving one.
  bool answer();
  // SIGSTOP: the child keeps what it holds and never lets go while stopped.
  void stop();
  // SIGKILL, then reaps the child.
  void kill();

 private:
  ForkedChild(int pid, int answer_fd) : pid_(pid), answer_fd_(answer_fd) {}
  int pid_;
  int answer_fd_;
  bool answered_ = false;
  bool answer_ = false;
};

}  // namespace zavo::platform::posix
