#include "platform/posix/posix_mailbox.h"

#include <atomic>
#include <string>

#include "platform/window_manager.h"

namespace zavo::platform::posix {
namespace {

constexpr std::uint32_t k_magic = 0x5A57494E;  // "ZWIN"
// The layout's version: 2 added the claim time to each slot's state word.
constexpr std::uint32_t k_version = 2;

constexpr std::size_t k_name_words = k_message_name_bytes / 8;
static_assert(k_message_name_bytes % 8 == 0);

// A slot's kind, in the low bits of its state word; the claim's millisecond is above them.
constexpr std::uint64_t k_free = 0;
constexpr std::uint64_t k_writing = 1;
constexpr std::uint64_t k_ready = 2;
constexpr std::uint64_t k_kind_mask = 3;
constexpr int k_time_shift = 2;

struct Slot {
  std::uint64_t state;
  std::uint64_t wparam;
  std::int64_t lparam;
  std::uint64_t name[k_name_words];  // the registered message's name, ending in a zero byte
};

struct Layout {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t process_id;
  std::uint32_t thread_id;
  Slot slots[k_mailbox_slots];
};
static_assert(sizeof(Layout) % 8 == 0);

template <class T>
std::atomic_ref<T> shared(T& field) {
  return std::atomic_ref<T>(field);
}

Layout* layout_of(std::span<std::uint8_t> section) {
  if (section.size() < sizeof(Layout)) return nullptr;
  if (reinterpret_cast<std::uintptr_t>(section.data()) % alignof(Layout) != 0) return nullptr;
  return reinterpret_cast<Layout*>(section.data());
}

bool is_window(Layout& layout) {
  return shared(layout.magic).load(std::memory_order_acquire) == k_magic &&
         shared(layout.version).load(std::memory_order_relaxed) == k_version;
}

// Milliseconds that fit a state word; a clock never comes near the bound.
constexpr std::int64_t k_latest_ms = std::int64_t{1} << 60;

std::int64_t bounded(std::int64_t now_ms) {
  return now_ms < 0 ? 0 : now_ms > k_latest_ms ? k_latest_ms : now_ms;
}

std::uint64_t claim_word(std::int64_t now_ms, std::uint64_t kind) {
  return (static_cast<std::uint64_t>(bounded(now_ms)) << k_time_shift) | kind;
}

// Takes back a claim whose poster has not handed it over in time.
void take_back_if_stale(Slot& slot, std::uint64_t state, std::int64_t now_ms) {
  if ((state & k_kind_mask) != k_writing) return;
  const auto claimed_at = static_cast<std::int64_t>(state >> k_time_shift);
  now_ms = bounded(now_ms);
  if (now_ms - claimed_at < k_stale_claim_ms && claimed_at - now_ms < k_stale_claim_ms) return;
  shared(slot.state).compare_exchange_strong(state, k_free, std::memory_order_acq_rel);
}

}  // namespace

std::size_t window_section_size() {
  return sizeof(Layout);
}

std::optional<WindowIds> read_window(std::span<std::uint8_t> section) {
  Layout* layout = layout_of(section);
  if (layout == nullptr || !is_window(*layout)) return std::nullopt;
  WindowIds ids{shared(layout->process_id).load(std::memory_order_relaxed),
                shared(layout->thread_id).load(std::memory_order_relaxed)};
  if (ids.process_id == 0) return std::nullopt;
  return ids;
}

bool publish_window(std::span<std::uint8_t> section, WindowIds ids) {
  Layout* layout = layout_of(section);
  if (layout == nullptr) return false;
  // A poster that found no window left nothing worth keeping: the mailbox starts empty.
  shared(layout->magic).store(0, std::memory_order_release);
  for (Slot& slot : layout->slots) shared(slot.state).store(k_free, std::memory_order_relaxed);
  shared(layout->version).store(k_version, std::memory_order_relaxed);
  shared(layout->process_id).store(ids.process_id, std::memory_order_relaxed);
  shared(layout->thread_id).store(ids.thread_id, std::memory_order_relaxed);
  shared(layout->magic).store(k_magic, std::memory_order_release);
  return true;
}

void withdraw_window(std::span<std::uint8_t> section) {
  if (Layout* layout = layout_of(section)) {
    shared(layout->magic).store(0, std::memory_order_release);
  }
}

void drain_mailbox(std::span<std::uint8_t> section, std::int64_t now_ms,
                   const MailboxDeliver& deliver) {
  Layout* layout = layout_of(section);
  if (layout == nullptr) return;
  for (Slot& slot : layout->slots) {
    std::uint64_t state = shared(slot.state).load(std::memory_order_acquire);
    if ((state & k_kind_mask) != k_ready) {
      take_back_if_stale(slot, state, now_ms);
      continue;
    }
    char name[k_message_name_bytes];
    for (std::size_t word = 0; word < k_name_words; ++word) {
      const std::uint64_t bytes = shared(slot.name[word]).load(std::memory_order_relaxed);
      for (std::size_t at = 0; at < 8; ++at)
        name[word * 8 + at] = static_cast<char>(bytes >> (8 * at));
    }
    const auto wparam =
        static_cast<std::uintptr_t>(shared(slot.wparam).load(std::memory_order_relaxed));
    const auto lparam =
        static_cast<std::intptr_t>(shared(slot.lparam).load(std::memory_order_relaxed));
    // Only the publisher frees a waiting slot, unless a poster takes its message back first.
    if (!shared(slot.state).compare_exchange_strong(state, k_free, std::memory_order_acq_rel)) {
      continue;
    }
    // A name without its zero byte is no name this system sent.
    const std::string_view text(name, k_message_name_bytes);
    const std::size_t end = text.find('\0');
    if (end == std::string_view::npos || end == 0) continue;
    deliver(text.substr(0, end), wparam, lparam);
  }
}

Result<PostedSlot, Win32Error> post_to_mailbox(std::span<std::uint8_t> section,
                                               std::string_view message, std::uintptr_t wparam,
                                               std::intptr_t lparam, std::int64_t now_ms) {
  if (message.empty() || message.size() >= k_message_name_bytes ||
      message.find('\0') != std::string_view::npos) {
    return fail(k_error_invalid_parameter);
  }
  Layout* layout = layout_of(section);
  if (layout == nullptr || !is_window(*layout)) return fail(k_error_invalid_window_handle);
  for (std::size_t index = 0; index < k_mailbox_slots; ++index) {
    Slot& slot = layout->slots[index];
    std::uint64_t state = shared(slot.state).load(std::memory_order_acquire);
    take_back_if_stale(slot, state, now_ms);
    std::uint64_t expected = k_free;
    const std::uint64_t writing = claim_word(now_ms, k_writing);
    if (!shared(slot.state).compare_exchange_strong(expected, writing, std::memory_order_acquire)) {
      continue;
    }
    for (std::size_t word = 0; word < k_name_words; ++word) {
      std::uint64_t bytes = 0;
      for (std::size_t at = 0; at < 8; ++at) {
        const std::size_t offset = word * 8 + at;
        if (offset < message.size()) {
          bytes |= static_cast<std::uint64_t>(static_cast<unsigned char>(message[offset]))
                   << (8 * at);
        }
      }
      shared(slot.name[word]).store(bytes, std::memory_order_relaxed);
    }
    shared(slot.wparam).store(static_cast<std::uint64_t>(wparam), std::memory_order_relaxed);
    shared(slot.lparam).store(static_cast<std::int64_t>(lparam), std::memory_order_relaxed);
    const std::uint64_t ready = claim_word(now_ms, k_ready);
    expected = writing;
    // Lost only when this poster stalled so long that its claim was taken back: try another. (The
    // slot's next message may then be read with a garbled name, which no window takes.)
    if (!shared(slot.state).compare_exchange_strong(expected, ready, std::memory_order_acq_rel)) {
      continue;
    }
    return PostedSlot{index, ready};
  }
  return fail(k_error_not_enough_quota);
}

bool retract_post(std::span<std::uint8_t> section, PostedSlot posted) {
  Layout* layout = layout_of(section);
  if (layout == nullptr || posted.slot >= k_mailbox_slots) return false;
  std::uint64_t expected = posted.state;
  return shared(layout->slots[posted.slot].state)
      .compare_exchange_strong(expected, k_free, std::memory_order_acq_rel);
}

}  // namespace zavo::platform::posix
