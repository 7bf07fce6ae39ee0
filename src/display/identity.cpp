/*
 * Compares display ids and turns identifying bytes into a UUID-shaped id. The bytes are the EDID
 * followed by parts of the instance id as UTF-16LE, or the display id alone, and both cases end in
 * the same hashing and formatting.
 */
#include "display/identity.h"

#include "base/text.h"
#include "display/sha1.h"

namespace zavo::display {
namespace {

void append_utf16le(std::vector<std::uint8_t>& out, std::string_view text) {
  for (char16_t unit : utf8_to_utf16(text)) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
}

}  // namespace

bool display_ids_equal(std::string_view a, std::string_view b) {
  return ascii_iequals(a, b);
}

std::string name_based_uuid(std::span<const std::uint8_t> name) {
  std::vector<std::uint8_t> input(16, 0);  // the nil namespace
  input.insert(input.end(), name.begin(), name.end());
  auto digest = sha1(input);
  // Forces the high nibble of byte 6 to 5 and the top two bits of byte 8 to binary 10, so 0xFF
  // would become 0x5F and 0xBF. The last 4 of the 20 digest bytes are not used.
  digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50);
  digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string text = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += k_hex[digest[i] >> 4];
    text += k_hex[digest[i] & 0x0F];
  }
  text += '}';
  return text;
}

std::optional<std::string> sunshine_display_id(std::string_view instance_id,
                                               const std::optional<std::vector<std::uint8_t>>& edid,
                                               std::string_view display_id) {
  std::vector<std::uint8_t> identity;
  std::size_t ampersands[3] = {};
  std::size_t found = 0;
  for (std::size_t i = 0; i < instance_id.size() && found < 3; ++i)
    if (instance_id[i] == '&') ampersands[found++] = i;
  if (!instance_id.empty() && edid && !edid->empty() && found == 3) {
    // The third "&"-separated part changes between ports of one monitor; it is left out.
    identity = *edid;
    // For "A&B&C&D" this appends "A&B" and then "&D". The search stops at the third "&", so any
    // further ones stay inside the tail.
    append_utf16le(identity, instance_id.substr(0, ampersands[1]));
    append_utf16le(identity, instance_id.substr(ampersands[2]));
  } else {
    append_utf16le(identity, display_id);
  }
  if (identity.empty()) return std::nullopt;
  return name_based_uuid(identity);
}

}  // namespace zavo::display
