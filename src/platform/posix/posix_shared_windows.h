#pragma once
// The shared windows of the Linux programs, each of which runs a simulated machine of its own:
// a published window is a named section "Local\ZAVOWindow-<class>" holding its process and
// thread ids and a small mailbox (posix_mailbox.h), a named auto-reset event
// "Local\ZAVOWindowPost-<class>" that a poster sets, and a named mutex
// "Local\ZAVOWindowLive-<class>" that the publisher's listener holds for as long as it listens.
// The listener empties the mailbox into the window's queue and sleeps on the event otherwise.
//
// The window is alive exactly while that mutex is held: the kernel lets go of it when the
// publisher ends, however it ends, while other processes may keep the section itself open for
// any time (a poster, a reader, a stopped program). So finding and posting check the mutex, and
// a new publisher takes a dead one's section over. One window per class: a second publish of a
// class that lives, here or in another process, is refused with k_error_class_already_exists.
//
// A post opens the event first, then takes a free slot of the mailbox, and fails with
// k_error_not_enough_quota when every slot waits to be read, as a full message queue does.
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
  Status<Win32Error> renew(std::string_view class_name) override;
  Status<Win32Error> post(std::string_view class_name, std::string_view message,
                          std::uintptr_t wparam, std::intptr_t lparam) override;

 private:
  struct Published;
  KernelObjects& kernel_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Published>> published_;  // by folded class name
};

}  // namespace zavo::platform::posix
