#pragma once
// Text helpers shared by every subsystem. Core text is UTF-8; UTF-16 appears only at the
// Windows boundary and in records that are UTF-16 by nature.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zavo {

// Invalid input (bad UTF-8 sequences, unpaired surrogates) becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
bool is_valid_utf8(std::string_view text);
// The text with each invalid UTF-8 sequence replaced by U+FFFD (valid text is unchanged).
std::string valid_utf8(std::string_view text);

// Removes leading and trailing characters with the Unicode White_Space property.
std::string_view trim_unicode_whitespace(std::string_view text);
bool is_unicode_whitespace(char32_t c);

// ASCII-only case folding: A–Z become a–z, every other byte is unchanged.
char ascii_lower(char c);
std::string ascii_lowercase(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

std::string to_decimal(std::int64_t value);
std::string to_decimal(std::uint64_t value);
inline std::string to_decimal(std::int32_t value) {
  return to_decimal(static_cast<std::int64_t>(value));
}
inline std::string to_decimal(std::uint32_t value) {
  return to_decimal(static_cast<std::uint64_t>(value));
}
// `value` with exactly `decimals` digits after the point, rounded ("12.3" for 12.345 and 1).
std::string to_fixed(double value, int decimals);
// "0x" and four upper-case hexadecimal digits.
std::string hex16(std::uint16_t value);
// "0x" and eight upper-case hexadecimal digits.
std::string hex32(std::uint32_t value);
// "0x" and eight lower-case hexadecimal digits.
std::string hex32_lower(std::uint32_t value);
// "0x" and lower-case hexadecimal digits without leading zeros.
std::string hex_lower(std::uint64_t value);

// The texts joined with "; ": how several failures (or several groups' lines) read as one
// message.
std::string join_with_semicolons(std::span<const std::string> texts);

// A rectangle's debug form, "RECT { left: 0, top: 0, right: 10, bottom: 10 }".
std::string rect_debug_form(std::int32_t left, std::int32_t top, std::int32_t right,
                            std::int32_t bottom);

// A text in double quotes for a debug form: a backslash before '"' and '\', and control
// characters (C0, DEL and the C1 range U+0080 to U+009F) as \n, \r, \t or \u{hex}.
std::string debug_quoted(std::string_view text);

// The control-character escapes of `debug_quoted` without the quotes, leaving '"' and '\' as
// they are: the text stays on one line and cannot steer a terminal.
std::string escape_controls(std::string_view text);

}  // namespace zavo
