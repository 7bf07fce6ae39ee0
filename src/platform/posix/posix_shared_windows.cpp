#include "platform/posix/posix_shared_windows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "base/text.h"
#include "platform/threads.h"

namespace zavo::platform::posix {
namespace {

constexpr std::uint32_t k_magic = 0x5A57494E;  // "ZWIN"
constexpr std::size_t k_slots = 16;
constexpr std::size_t k_name_bytes = 104;

// A slot's state: free, being written by a poster, or waiting for the publisher.
constexpr std::uint32_t k_free = 0;
constexpr std::uint32_t k_writing = 1;
constexpr std::uint32_t k_ready = 2;

struct Slot {
  std::uint32_t state;
  std::uint32_t reserved;
  std::uint64_t wparam;
  std::int64_t lparam;
  char message[k_name_bytes];  // the registered message's name, ending in a zero byte
};

// The section's bytes. Mapped views start on a page, so every field is aligned.
struct Layout {
  std::uint32_t magic;
  std::uint32_t process_id;
  std::uint32_t thread_id;
  std::uint32_t reserved;
  Slot slots[k_slots];
};
static_assert(sizeof(Layout) % 8 == 0);

std::string section_name(std::string_view class_name) {
  return "Local\\ZAVOWindow-" + ascii_lowercase(class_name);
}
std::string event_name(std::string_view class_name) {
  return "Local\\ZAVOWindowPost-" + ascii_lowercase(class_name);
}

std::atomic_ref<std::uint32_t> state_of(Slot& slot) {
  return std::atomic_ref<std::uint32_t>(slot.state);
}

Layout& layout_of(SharedSection& section) {
  return *reinterpret_cast<Layout*>(section.view().data());
}

}  // namespace

struct PosixSharedWindows::Published {
  std::unique_ptr<SharedSection> section;
  std::unique_ptr<NamedEvent> wake;
  std::atomic<bool> stopping{false};
  NamedThread listener;

  // Hands every waiting slot to `deliver`, in slot order.
  void drain(const Deliver& deliver) {
    Layout& layout = layout_of(*section);
    for (Slot& slot : layout.slots) {
      if (state_of(slot).load(std::memory_order_acquire) != k_ready) continue;
      const std::string message(slot.message, strnlen(slot.message, k_name_bytes));
      const auto wparam = static_cast<std::uintptr_t>(slot.wparam);
      const auto lparam = static_cast<std::intptr_t>(slot.lparam);
      state_of(slot).store(k_free, std::memory_order_release);
      deliver(message, wparam, lparam);
    }
  }

  // Ends and joins the listener, so nothing is delivered any more, and clears the magic: a
  // poster that still holds the section open finds no window in it.
  void end() {
    stopping.store(true);
    (void)wake->set();
    (void)listener.join();
    std::atomic_ref<std::uint32_t>(layout_of(*section).magic).store(0, std::memory_order_release);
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
  auto section = kernel_.create_section(section_name(class_name), sizeof(Layout));
  if (!section) return fail(section.error());
  auto wake = kernel_.create_event(event_name(class_name), false, false);
  if (!wake) return fail(wake.error());
  auto published = std::make_unique<Published>();
  published->section = std::move(section->object);
  published->wake = std::move(wake->object);
  // A poster that found no window left nothing worth keeping: the mailbox starts empty.
  Layout& layout = layout_of(*published->section);
  for (Slot& slot : layout.slots) state_of(slot).store(k_free, std::memory_order_relaxed);
  layout.process_id = process_id;
  layout.thread_id = thread_id;
  std::atomic_ref<std::uint32_t>(layout.magic).store(k_magic, std::memory_order_release);

  Published* listening = published.get();
  auto listener = NamedThread::spawn("shared-window", [listening, deliver = std::move(deliver)] {
    while (!listening->stopping.load()) {
      listening->drain(deliver);
      if (listening->wake->wait(k_wait_forever) == WaitResult::Failed) return;
    }
  });
  if (!listener) return fail(k_error_not_enough_memory);
  published->listener = std::move(*listener);
  std::lock_guard<std::mutex> held(mutex_);
  published_[ascii_lowercase(class_name)] = std::move(published);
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
  // Closing the section and the event then ends the name: the next find reports no window.
}

std::optional<sim::SharedWindows::Found> PosixSharedWindows::find(std::string_view class_name) {
  auto bytes = kernel_.read_section(section_name(class_name), sizeof(Layout));
  if (!bytes || bytes->size() < sizeof(Layout)) return std::nullopt;
  Layout layout;
  std::memcpy(&layout, bytes->data(), sizeof(Layout));
  if (layout.magic != k_magic || layout.process_id == 0) return std::nullopt;
  return Found{layout.process_id, layout.thread_id};
}

Status<Win32Error> PosixSharedWindows::post(std::string_view class_name, std::string_view message,
                                            std::uintptr_t wparam, std::intptr_t lparam) {
  if (message.empty() || message.size() >= k_name_bytes) return fail(k_error_invalid_parameter);
  auto section = kernel_.create_section(section_name(class_name), sizeof(Layout));
  if (!section) return fail(section.error());
  // A section made here holds no window: its publisher is gone.
  if (!section->already_existed) return fail(k_error_invalid_window_handle);
  Layout& layout = layout_of(*section->object);
  if (std::atomic_ref<std::uint32_t>(layout.magic).load(std::memory_order_acquire) != k_magic) {
    return fail(k_error_invalid_window_handle);
  }
  auto slot = std::find_if(std::begin(layout.slots), std::end(layout.slots), [](Slot& candidate) {
    std::uint32_t expected = k_free;
    return state_of(candidate).compare_exchange_strong(expected, k_writing,
                                                       std::memory_order_acquire);
  });
  if (slot == std::end(layout.slots)) return fail(k_error_not_enough_quota);
  std::memset(slot->message, 0, k_name_bytes);
  std::memcpy(slot->message, message.data(), message.size());
  slot->wparam = wparam;
  slot->lparam = static_cast<std::int64_t>(lparam);
  state_of(*slot).store(k_ready, std::memory_order_release);
  auto wake = kernel_.open_event(event_name(class_name));
  if (!wake) return fail(k_error_invalid_window_handle);
  if (auto set = (*wake)->set(); !set) return fail(set.error());
  return {};
}

}  // namespace zavo::platform::posix
