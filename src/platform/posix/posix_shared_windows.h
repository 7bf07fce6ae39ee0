#pragma once
// The shared windows of the Linux programs, each of which runs a simulated machine of its own:
// a published window is a named section "Local\ZAVOWindow-<class>" holding its process and
// thread ids and a small mailbox, and a named auto-reset event "Local\ZAVOWindowPost-<class>"
// that a poster sets. The publisher's listener thread empties the mailbox into the window's
// queue and sleeps on the event otherwise; withdrawing ends and joins it and closes both
// objects, so a process that ends, however it ends, leaves no window to find.
//
// A post takes a free slot of the mailbox and fails with k_error_not_enough_quota when every
// slot waits to be read, as a full message queue does.
//
// Thread safety: every member may be called from any thread.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel_objects.h"
#include "platform/sim/sim_window_manager.h"

namespace zavo::platform::posix {

class PosixSharedWindows final : public sim::SharedWindows {
 public:
  explicit PosixSharedWindows(KernelObjects& kernel);
  ~PosixSharedWindows() override;
  PosixSharedWindows(const PosixSharedWindows&) = delete;
  PosixSharedWindows& operator=(const PosixSharedWindows&) = delete;

  Status<Win32Error> publish(std::string_view class_name, std::uint32_t process_id,
                             std::uint32_t thread_id, Deliver deliver) override;
  void withdraw(std::string_view class_name) override;
  std::optional<Found> find(std::string_view class_name) override;
  Status<Win32Error> post(std::string_view class_name, std::string_view message,
                          std::uintptr_t wparam, std::intptr_t lparam) override;

 private:
  struct Published;
  KernelObjects& kernel_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Published>> published_;  // by folded class name
};

}  // namespace zavo::platform::posix
