#pragma once
// The bytes of a shared window's section: who publishes the window, and a mailbox of a few slots
// that posters fill and the publisher empties. Another process (or garbage) may have written any
// bytes over the section, so every reader here checks the size, the magic and the version first,
// and touches the shared fields only through atomics.
//
// A slot's state word holds its kind (free, being written, waiting to be read) and the monotonic
// millisecond at which a poster claimed it. A poster that died or stalled between its claim and
// its hand-over would keep the slot for good: a claim older than k_stale_claim_ms is taken back
// by the next poster or reader, and the stalled poster, should it wake, finds its claim gone.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "platform/errors.h"

namespace zavo::platform::posix {

inline constexpr std::size_t k_mailbox_slots = 16;
inline constexpr std::size_t k_message_name_bytes = 104;
inline constexpr std::int64_t k_stale_claim_ms = 2000;

// The bytes a section needs for a window.
std::size_t window_section_size();

struct WindowIds {
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  friend bool operator==(const WindowIds&, const WindowIds&) = default;
};

// The window the section describes; nothing when it is too short, unpublished, of another
// version or otherwise not a window's.
std::optional<WindowIds> read_window(std::span<std::uint8_t> section);

// Makes the section describe this window with an empty mailbox. False when it is too short.
bool publish_window(std::span<std::uint8_t> section, WindowIds ids);

// Clears the magic, so the section describes no window any more.
void withdraw_window(std::span<std::uint8_t> section);

using MailboxDeliver =
    std::function<void(std::string_view message, std::uintptr_t wparam, std::intptr_t lparam)>;

// Hands every waiting message to `deliver` in slot order and frees its slot; takes back stale
// claims. `now_ms` is the monotonic clock in milliseconds.
void drain_mailbox(std::span<std::uint8_t> section, std::int64_t now_ms,
                   const MailboxDeliver& deliver);

// Where a posted message went: its slot and the slot's state word once handed over.
struct PostedSlot {
  std::size_t slot = 0;
  std::uint64_t state = 0;
};

// One message into a free slot: k_error_invalid_window_handle without a window in the section,
// k_error_invalid_parameter for a name that does not fit, k_error_not_enough_quota when every
// slot is taken.
Result<PostedSlot, Win32Error> post_to_mailbox(std::span<std::uint8_t> section,
                                               std::string_view message, std::uintptr_t wparam,
                                               std::intptr_t lparam, std::int64_t now_ms);

// Takes back a message that `post_to_mailbox` handed over, unless the publisher read it already;
// true when it was taken back.
bool retract_post(std::span<std::uint8_t> section, PostedSlot posted);

}  // namespace zavo::platform::posix
