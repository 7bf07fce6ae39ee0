#include "platform/posix/posix_shared_windows.h"

#include <time.h>

#include <atomic>
#include <future>
#include <memory>

#include "base/text.h"
#include "platform/posix/posix_mailbox.h"
#include "platform/threads.h"

namespace zavo::platform::posix {
namespace {

// How long a publisher waits for the live mutex: a find or post holds it for a moment only,
// while a living publisher never lets it go.
constexpr Duration k_take_live_wait = std::chrono::milliseconds(500);

std::string section_name(std::string_view class_name) {
  return "Local\\ZAVOWindow-" + ascii_lowercase(class_name);
}
std::string event_name(std::string_view class_name) {
  return "Local\\ZAVOWindowPost-" + ascii_lowercase(class_name);
}
std::string live_name(std::string_view class_name) {
  return "Local\\ZAVOWindowLive-" + ascii_lowercase(class_name);
}

std::int64_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Whether a publisher holds the class's live mutex. A mutex that nobody holds (its publisher
// withdrew, or died and the kernel let go) is taken for a moment and given back.
bool publisher_lives(KernelObjects& kernel, std::string_view class_name) {
  auto live = kernel.open_mutex(live_name(class_name));
  if (!live) return false;
  switch ((*live)->wait(Duration::zero())) {
    case WaitResult::Timeout:
      return true;
    case WaitResult::Signaled:
    case WaitResult::Abandoned:
      (void)(*live)->release();
      return false;
    default:
      return false;
  }
}

// A section of the class that existed before this call, or nothing.
std::unique_ptr<SharedSection> existing_section(KernelObjects& kernel,
                                                std::string_view class_name) {
  auto section = kernel.create_section(section_name(class_name),
                                       static_cast<std::uint32_t>(window_section_size()));
  if (!section || !section->already_existed) return nullptr;
  return std::move(section->object);
}

}  // namespace

struct PosixSharedWindows::Published {
  std::unique_ptr<SharedSection> section;
  std::unique_ptr<NamedEvent> wake;
  std::unique_ptr<NamedMutex> live;
  WindowIds ids;
  std::atomic<bool> stopping{false};
  NamedThread listener;

  // Ends and joins the listener, so nothing is delivered any more, and clears the magic: a
  // poster that still holds the section open finds no window in it.
  void end() {
    stopping.store(true);
    (void)wake->set();
    (void)listener.join();
    withdraw_window(section->view());
  }
};

PosixSharedWindows::PosixSharedWindows(KernelObjects& kernel) : kernel_(kernel) {}

PosixSharedWindows::~PosixSharedWindows() {
  std::map<std::string, std::unique_ptr<Published>> left;
  {
    std::lock_guard<std::mutex> held(mutex_);
    left.swap(published_);
  }
  for (auto& [name, published] : left) published->end();
}

Status<Win32Error> PosixSharedWindows::publish(std::string_view class_name,
                                               std::uint32_t process_id, std::uint32_t thread_id,
                                               Deliver deliver) {
  const std::string key = ascii_lowercase(class_name);
  std::lock_guard<std::mutex> held(mutex_);
  if (published_.contains(key)) return fail(k_error_class_already_exists);
  auto section = kernel_.create_section(section_name(class_name),
                                        static_cast<std::uint32_t>(window_section_size()));
  if (!section) return fail(section.error());
  // Made earlier by a smaller layout (or by anything else): not a section a window fits in.
  if (section->object->view().size() < window_section_size()) return fail(k_error_invalid_handle);
  auto wake = kernel_.create_event(event_name(class_name), false, false);
  if (!wake) return fail(wake.error());
  auto live = kernel_.create_mutex(live_name(class_name));
  if (!live) return fail(live.error());
  auto published = std::make_unique<Published>();
  published->section = std::move(section->object);
  published->wake = std::move(wake->object);
  published->live = std::move(live->object);
  published->ids = {process_id, thread_id};

  // The listener takes the live mutex and keeps it until it ends, so the window lives as long
  // as someone reads its mailbox. A living window of the class in another process keeps it.
  Published* listening = published.get();
  auto took = std::make_shared<std::promise<bool>>();
  std::future<bool> taken = took->get_future();
  auto listener =
      NamedThread::spawn("shared-window", [listening, deliver = std::move(deliver), took] {
        const WaitResult got = listening->live->wait(k_take_live_wait);
        const bool ours = got == WaitResult::Signaled || got == WaitResult::Abandoned;
        took->set_value(ours);
        if (!ours) return;
        while (!listening->stopping.load()) {
          drain_mailbox(listening->section->view(), monotonic_ms(), deliver);
          if (listening->wake->wait(k_wait_forever) == WaitResult::Failed) break;
        }
        (void)listening->live->release();
      });
  if (!listener) return fail(k_error_not_enough_memory);
  published->listener = std::move(*listener);
  if (!taken.get()) {
    (void)published->listener.join();
    return fail(k_error_class_already_exists);
  }
  publish_window(published->section->view(), published->ids);
  published_[key] = std::move(published);
  return {};
}

void PosixSharedWindows::withdraw(std::string_view class_name) {
  std::unique_ptr<Published> published;
  {
    std::lock_guard<std::mutex> held(mutex_);
    auto found = published_.find(ascii_lowercase(class_name));
    if (found == published_.end()) return;
    published = std::move(found->second);
    published_.erase(found);
  }
  published->end();
  // Closing the section, the event and the mutex then ends the name: the next find reports no
  // window.
}

Status<Win32Error> PosixSharedWindows::renew(std::string_view class_name) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = published_.find(ascii_lowercase(class_name));
  if (found == published_.end()) return fail(k_error_invalid_window_handle);
  Published& published = *found->second;
  if (read_window(published.section->view()) == published.ids) return {};
  // Whatever was waiting in a mailbox that was written over is lost with it.
  publish_window(published.section->view(), published.ids);
  return {};
}

std::optional<sim::SharedWindows::Found> PosixSharedWindows::find(std::string_view class_name) {
  if (!publisher_lives(kernel_, class_name)) return std::nullopt;
  auto section = existing_section(kernel_, class_name);
  if (!section) return std::nullopt;
  const std::optional<WindowIds> ids = read_window(section->view());
  if (!ids) return std::nullopt;
  return Found{ids->process_id, ids->thread_id};
}

Status<Win32Error> PosixSharedWindows::post(std::string_view class_name, std::string_view message,
                                            std::uintptr_t wparam, std::intptr_t lparam) {
  if (message.empty() || message.size() >= k_message_name_bytes) {
    return fail(k_error_invalid_parameter);
  }
  // A window whose publisher is gone is no window, whoever still holds its section open.
  if (!publisher_lives(kernel_, class_name)) return fail(k_error_invalid_window_handle);
  auto section = existing_section(kernel_, class_name);
  if (!section) return fail(k_error_invalid_window_handle);
  // The event first, so nothing is left in a slot that nobody would be woken for.
  auto wake = kernel_.open_event(event_name(class_name));
  if (!wake) return fail(k_error_invalid_window_handle);
  auto posted = post_to_mailbox(section->view(), message, wparam, lparam, monotonic_ms());
  if (!posted) return fail(posted.error());
  if (auto set = (*wake)->set(); !set) {
    // Taken back unless the listener read it already, in which case it arrived.
    if (retract_post(section->view(), *posted)) return fail(set.error());
  }
  return {};
}

}  // namespace zavo::platform::posix
