#pragma once
// The JSON writer every document of the system is written with.
//
// `Writer` appends to an in-memory text; it cannot fail. Values are written in order:
//   json::Writer w;                // pretty: two-space indentation, one member per line
//   w.begin_object();
//   w.key("version"); w.u64(1);
//   w.key("names"); w.begin_array(); w.string("a"); w.end_array();
//   w.end_object();
//   std::string text = w.take();   // no line feed after the closing bracket
//
// Pretty form: "{" or "[", a line break, each member or element on its own line indented two
// blanks deeper than the line holding the opening bracket, members as `"key": value`, "," after
// every entry but the last, the closing bracket on its own line at the opening line's
// indentation. An empty object or array is "{}" or "[]". `Style::Compact` writes the same
// tokens with no white space at all (one line, as log lines need).
//
// Value forms (also available alone, for callers that build text by hand):
// - `append_string`: double quotes; `"` and `\` escaped with a backslash; U+0008, U+0009,
//   U+000A, U+000C, U+000D as \b \t \n \f \r; every other byte below 0x20 as \u00XX with
//   lower-case hexadecimal digits; everything else (including "/", U+007F and non-ASCII
//   UTF-8) unchanged.
// - `format_f64`: the shortest text that reads back to the same double, always with a fraction
//   or an exponent (27 is "27.0", 1e21 is "1e21"); a value that is not finite is written null.
// - unsigned and signed integers in plain decimal.
//
// The writer does not check the sequence of calls beyond what it needs to place separators;
// calling `key` outside an object gives text that is not JSON.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zavo::json {

// Appends `text` as a JSON string literal.
void append_string(std::string& out, std::string_view text);
// The shortest round-trip form of a finite double, with ".0" added to whole numbers;
// "null" for NaN and infinities.
std::string format_f64(double value);

class Writer {
 public:
  enum class Style : std::uint8_t { Pretty, Compact };

  explicit Writer(Style style = Style::Pretty);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The next member's key; its value follows with one of the value calls.
  void key(std::string_view name);

  void string(std::string_view text);
  void u64(std::uint64_t value);
  void i64(std::int64_t value);
  void f64(double value);
  void boolean(bool value);
  void null();
  // Text that is already JSON, placed as one value.
  void raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline_and_indent(std::size_t depth);
  void close(char bracket);

  struct Level {
    bool has_entries = false;
  };
  Style style_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

}  // namespace zavo::json
