/*
 * Converts text between UTF-8 and UTF-16, trims and folds it, and builds the number, hexadecimal
 * and escaped forms used in messages. The code that walks UTF-8 by code point goes through
 * decode_utf8, which moves the caller's index forward by at least one byte per call, so those
 * loops end on any input. append_utf8 is its counterpart for output, while the escaping code works
 * on single bytes. No function keeps state between calls.
 */
#include "base/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "base/fatal.h"

namespace zavo {
namespace {

constexpr char32_t k_replacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; invalid sequences give U+FFFD and advance
// past the maximal invalid prefix (at least one byte).
char32_t decode_utf8(std::string_view text, std::size_t& i, bool& valid) {
  // Plain char may be signed, and then bytes from 0x80 up would compare as negative, so each byte
  // is read as unsigned.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  valid = true;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = 0;
  char32_t code = 0;
  char32_t min = 0;
  // C0 and C1 could start only overlong forms, and F5 and above would lie past U+10FFFF, so
  // neither group is accepted as a lead. `min` is the least code point that needs this length: E0
  // 80 80 decodes to 0, which is below 0x800 and is refused after the loop.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    valid = false;
    return k_replacement;
  }
  std::size_t k = i + 1;
  for (int n = 1; n < length; ++n, ++k) {
    // The index is left on the byte that broke the sequence, so the next call reads it afresh: E2
    // 41 gives one U+FFFD and then 'A'.
    if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
      i = k;
      valid = false;
      return k_replacement;
    }
    code = (code << 6) | (byte(k) & 0x3F);
  }
  i = k;
  // These sequences have well-formed continuation bytes, so `i` is already past all of them and
  // one replacement stands for the whole: ED A0 80 decodes to the surrogate 0xD800 and gives a
  // single U+FFFD.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    valid = false;
    return k_replacement;
  }
  return code;
}

// Expects a code point that is already checked, because a surrogate would be encoded as it stands;
// both callers replace those first. U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: a code point takes no more UTF-16 units than it had UTF-8 bytes, four
  // bytes giving two units at most.
  out.reserve(text.size());
  std::size_t i = 0;
  bool valid = true;
  while (i < text.size()) {
    char32_t c = decode_utf8(text, i, valid);
    if (c >= 0x10000) {
      // Splits the 20 bits left after the subtraction into two halves of ten: U+1F600 leaves
      // 0xF600, which gives D83D and DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate counts only with a low one right behind it. Otherwise it alone is
      // replaced, and the following unit is read on its own in the next round.
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        c = k_replacement;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = k_replacement;
    }
    append_utf8(out, c);
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  bool valid = true;
  while (i < text.size()) {
    decode_utf8(text, i, valid);
    if (!valid) return false;
  }
  return true;
}

std::string valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  // The spare bytes are just a first guess: a single bad byte grows to the three bytes of U+FFFD,
  // and the string reallocates when there are more of them.
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  bool valid = true;
  while (i < text.size()) append_utf8(out, decode_utf8(text, i, valid));
  return out;
}

bool is_unicode_whitespace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The range of typographic spaces ends at U+200A, so the zero-width space U+200B counts as
      // text and is not trimmed.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The result is a view into the caller's bytes, so it is valid only as long as they are.
std::string_view trim_unicode_whitespace(std::string_view text) {
  // Forward pass: find the first non-space code point.
  std::size_t begin = 0;
  bool valid = true;
  while (begin < text.size()) {
    std::size_t next = begin;
    char32_t c = decode_utf8(text, next, valid);
    // An invalid sequence counts as text and is kept. `begin` moves only past a whole decoded
    // blank, so it stays on a code point boundary.
    if (!valid || !is_unicode_whitespace(c)) break;
    begin = next;
  }
  // Walk the rest remembering where the last non-space code point ends.
  std::size_t end = begin;
  std::size_t i = begin;
  while (i < text.size()) {
    char32_t c = decode_utf8(text, i, valid);
    // `i` is already past `c` here, so `end` lands just behind it. Blanks inside the text are kept
    // once a later character moves `end` over them; a text of blanks alone leaves `end` at `begin`
    // and gives an empty view.
    if (!valid || !is_unicode_whitespace(c)) end = i;
  }
  return text.substr(begin, end - begin);
}

// Independent of the locale, and harmless to UTF-8, whose multi-byte sequences contain no byte
// below 0x80.
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string to_decimal(std::int64_t value) {
  // The longest result has 20 characters, the sign and 19 digits of the least value, so the
  // conversion cannot fail and its error code is ignored.
  std::array<char, 24> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  (void)ec;
  return std::string(buffer.data(), end);
}

std::string to_decimal(std::uint64_t value) {
  std::array<char, 24> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  (void)ec;
  return std::string(buffer.data(), end);
}

namespace {

void append_unicode_escape(std::string& out, unsigned char code) {
  static constexpr char k_digits[] = "0123456789abcdef";
  out += "\\u{";
  if (code >= 0x10) out += k_digits[code >> 4];
  out += k_digits[code & 0xF];
  out += '}';
}

void append_escaped(std::string& out, std::string_view text, bool quote_specials) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      append_unicode_escape(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // A C1 control: two bytes in UTF-8.
      append_unicode_escape(out, static_cast<unsigned char>(text[i + 1]));
      // Skips the second byte, which the escape already stands for.
      ++i;
    } else if (quote_specials && (byte == '"' || byte == '\\')) {
      out.push_back('\\');
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  append_escaped(out, text, true);
  out.push_back('"');
  return out;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false);
  return out;
}

namespace {

// "0x" and exactly `digits` hexadecimal digits of `value`, taken from `alphabet`.
std::string prefixed_hex(std::uint32_t value, int digits, const char* alphabet) {
  std::string out(static_cast<std::size_t>(2 + digits), '0');
  out[1] = 'x';
  for (int i = 0; i < digits; ++i) {
    // Fills from the right, lowest four bits first; for hex16(0x2A) index 5 gets 'A', index 4 gets
    // '2', and zeros follow, giving "0x002A".
    out[static_cast<std::size_t>(1 + digits - i)] = alphabet[(value >> (4 * i)) & 0xF];
  }
  return out;
}

constexpr const char* k_upper_digits = "0123456789ABCDEF";

}  // namespace

std::string hex16(std::uint16_t value) {
  return prefixed_hex(value, 4, k_upper_digits);
}

std::string hex32(std::uint32_t value) {
  return prefixed_hex(value, 8, k_upper_digits);
}

std::string hex32_lower(std::uint32_t value) {
  return prefixed_hex(value, 8, "0123456789abcdef");
}

std::string to_fixed(double value, int decimals) {
  // Room for the largest double written out in full, its sign, point and decimals, so the
  // conversion cannot run short for any value.
  constexpr int k_integral_digits = std::numeric_limits<double>::max_exponent10 + 1;
  // That is 309 digits plus a sign, a point and the decimals: 312 characters for one decimal, cut
  // down to the written length below.
  std::string out(static_cast<std::size_t>(k_integral_digits + 2 + std::max(decimals, 0)), '\0');
  auto [end, ec] =
      std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) fatal("fixed-decimal text did not fit its buffer");
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

std::string join_with_semicolons(std::span<const std::string> texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The separator goes before each text but the first, so an empty list gives an empty string
    // and an empty text still keeps its place.
    if (i > 0) out += "; ";
    out += texts[i];
  }
  return out;
}

std::string rect_debug_form(std::int32_t left, std::int32_t top, std::int32_t right,
                            std::int32_t bottom) {
  return "RECT { left: " + to_decimal(left) + ", top: " + to_decimal(top) +
         ", right: " + to_decimal(right) + ", bottom: " + to_decimal(bottom) + " }";
}

std::string hex_lower(std::uint64_t value) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string digits;
  // The body runs once before the test, so 0 gives "0x0" instead of a bare prefix.
  do {
    digits.insert(digits.begin(), k_digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + digits;
}

}  // namespace zavo
