#pragma once
// Named threads that their owner joins. An exception escaping the body never leaves the thread:
// it becomes the "panicked" report that `join` returns.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"

namespace zavo::platform {

// Names the calling thread for debuggers and process listings. Failures are ignored.
void set_current_thread_name(std::string_view name);

class NamedThread {
 public:
  NamedThread() = default;
  NamedThread(NamedThread&&) noexcept = default;
  NamedThread& operator=(NamedThread&& other) noexcept;
  NamedThread(const NamedThread&) = delete;
  NamedThread& operator=(const NamedThread&) = delete;
  // A thread still running when its owner drops it is joined here; the report is discarded.
  ~NamedThread();

  // Starts `body` on a new thread called `name` (an empty name leaves it unnamed). Fails with
  // "failed to spawn thread" when the system has no thread to give.
  static Result<NamedThread> spawn(std::string name, std::function<void()> body);

  // Waits for the thread. The error is "thread <name> panicked: <what>" when the body threw.
  Status<> join();
  // Lets the thread run on with no owner to join it; what escapes its body is dropped. Callers
  // say in a comment why nobody waits for it.
  void detach();

  bool joinable() const { return thread_.joinable(); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::thread thread_;
  std::shared_ptr<std::string> panic_;
};

}  // namespace zavo::platform
