/*
 * Wraps std::thread so that a thread not detached is joined before its owner drops or replaces it,
 * and carries a body's exception back as text. The owner and the thread share one string: the
 * thread fills it if the body throws, and join reads it.
 */
#include "platform/threads.h"

#include <exception>
#include <system_error>

namespace zavo::platform {

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
  if (this != &other) {
    // Assigning over a joinable std::thread would call std::terminate.
    if (thread_.joinable()) thread_.join();
    name_ = std::move(other.name_);
    thread_ = std::move(other.thread_);
    panic_ = std::move(other.panic_);
  }
  return *this;
}

NamedThread::~NamedThread() {
  if (thread_.joinable()) thread_.join();
}

Result<NamedThread> NamedThread::spawn(std::string name, std::function<void()> body) {
  NamedThread result;
  result.name_ = std::move(name);
  result.panic_ = std::make_shared<std::string>();
  try {
    result.thread_ =
        std::thread([name = result.name_, panic = result.panic_, body = std::move(body)]() mutable {
          if (!name.empty()) set_current_thread_name(name);
          try {
            body();
          } catch (const std::exception& error) {
            *panic = error.what();
            // join takes an empty text to mean no panic, so an exception with a blank message
            // still needs a word here.
            if (panic->empty()) *panic = "exception";
          } catch (...) {
            *panic = "unknown exception";
          }
        });
  } catch (const std::system_error&) {
    return fail("failed to spawn thread");
  }
  return result;
}

void NamedThread::detach() {
  if (thread_.joinable()) thread_.detach();
}

Status<> NamedThread::join() {
  if (!thread_.joinable()) return {};
  thread_.join();
  // The finished join makes the thread's write visible without a lock. A second call finds nothing
  // joinable and returns success.
  if (panic_ && !panic_->empty()) return fail("thread " + name_ + " panicked: " + *panic_);
  return {};
}

}  // namespace zavo::platform
