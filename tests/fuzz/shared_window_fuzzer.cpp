// Reads a shared window's section from arbitrary bytes, as another program or plain garbage may
// have left it, in a buffer of exactly that size: what window it describes, every message waiting
// in its mailbox, a post into it and a fresh publish over it. Nothing may be read or written past
// the end, a delivered name is one a poster could have sent, and a publish is read back as given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "platform/posix/posix_mailbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zavo::platform::posix;
  std::int64_t now_ms = 0;
  if (size >= sizeof now_ms) {
    std::memcpy(&now_ms, data, sizeof now_ms);
    data += sizeof now_ms;
    size -= sizeof now_ms;
  }
  auto bytes = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  const std::span<std::uint8_t> section(bytes.get(), size);

  (void)read_window(section);
  const auto check = [](std::string_view message, std::uintptr_t, std::intptr_t) {
    if (message.empty() || message.size() >= k_message_name_bytes ||
        message.find('\0') != std::string_view::npos) {
      std::abort();
    }
  };
  drain_mailbox(section, now_ms, check);
  if (auto posted = post_to_mailbox(section, "ZAVO.Tray.Open.v1", 1, -1, now_ms)) {
    if (now_ms % 2 == 0) {
      (void)retract_post(section, *posted);
    } else {
      drain_mailbox(section, now_ms, check);
    }
  }
  const WindowIds ids{0x1234, 0x5678};
  if (publish_window(section, ids)) {
    if (read_window(section) != ids) std::abort();
    if (!post_to_mailbox(section, "ZAVO.Tray.Open.v1", 0, 0, now_ms)) std::abort();
    drain_mailbox(section, now_ms, check);
  } else if (size >= window_section_size()) {
    std::abort();
  }
  return 0;
}
