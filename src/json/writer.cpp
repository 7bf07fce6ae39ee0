/*
 * Builds JSON text by appending tokens to one string, with no tree in between. Value calls go
 * through `before_value`, which settles the comma, line break and indentation before the token is
 * written; `key` does that work for a member and sets `after_key_` so that the value stays on the
 * key's line. `levels_` holds one entry per open bracket, pushed by the begin calls and popped by
 * `close`, and its size is the indentation depth.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "base/text.h"

namespace zavo::json {

void append_string(std::string& out, std::string_view text) {
  static constexpr char k_hex[] = "0123456789abcdef";
  out += '"';
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and be escaped as control
    // characters without this cast.
    auto c = static_cast<unsigned char>(text[i]);
    const char* escape = nullptr;
    switch (c) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\b':
        escape = "\\b";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\f':
        escape = "\\f";
        break;
      case '\r':
        escape = "\\r";
        break;
      default:
        // This continues the byte loop, not the switch: plain bytes stay in the pending run, which
        // is copied in one piece before the next escape or at the end.
        if (c >= 0x20) continue;
        break;
    }
    out.append(text.substr(run_start, i - run_start));
    run_start = i + 1;
    if (escape) {
      out += escape;
    } else {
      out += "\\u00";
      out += k_hex[c >> 4];
      out += k_hex[c & 0xF];
    }
  }
  out.append(text.substr(run_start));
  out += '"';
}

std::string format_f64(double value) {
  // to_chars would write inf or nan, which JSON cannot express.
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 64 bytes always hold the shortest form of a double
  std::string text(buffer, end);
  auto e = text.find('e');
  if (e == std::string::npos) {
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // "1e+21" and "1e-07" become "1e21" and "1e-7".
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "e" + (negative ? "-" : "") + exponent;
}

Writer::Writer(Style style) : style_(style) {
  out_.reserve(128);
}

void Writer::newline_and_indent(std::size_t depth) {
  if (style_ == Style::Compact) return;
  out_ += '\n';
  out_.append(depth * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    // One value uses the flag up, so a following array element gets its separator again.
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.has_entries) out_ += ',';
  level.has_entries = true;
  newline_and_indent(levels_.size());
}

void Writer::key(std::string_view name) {
  if (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.has_entries) out_ += ',';
    level.has_entries = true;
    newline_and_indent(levels_.size());
  }
  append_string(out_, name);
  out_ += style_ == Style::Compact ? ":" : ": ";
  after_key_ = true;
}

void Writer::begin_object() {
  // Comes before the push, so that the comma and the entry are counted for the enclosing level.
  before_value();
  out_ += '{';
  levels_.push_back({});
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  levels_.push_back({});
}

void Writer::close(char bracket) {
  bool had_entries = !levels_.empty() && levels_.back().has_entries;
  if (!levels_.empty()) levels_.pop_back();
  // The level is already popped, so the bracket lines up with the line that opened it.
  if (had_entries) newline_and_indent(levels_.size());
  out_ += bracket;
}

void Writer::end_object() {
  close('}');
}
void Writer::end_array() {
  close(']');
}

void Writer::string(std::string_view text) {
  before_value();
  append_string(out_, text);
}

void Writer::u64(std::uint64_t value) {
  before_value();
  out_ += to_decimal(value);
}

void Writer::i64(std::int64_t value) {
  before_value();
  out_ += to_decimal(value);
}

void Writer::f64(double value) {
  before_value();
  out_ += format_f64(value);
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

// Line breaks inside the text are kept as they are, in the compact style too.
void Writer::raw(std::string_view json) {
  before_value();
  out_.append(json);
}

}  // namespace zavo::json
