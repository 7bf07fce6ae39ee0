/*
 * Turns JSON bytes into typed values by moving one index forward over a document view, without
 * building a tree. peek skips white space and tells the kind of the next value from one byte; the
 * scalar readers then consume it through shared helpers for literals, numbers and strings.
 * Containers are opened by enter, which takes one nesting level, walked with next_key or
 * next_element and a `first` flag held by the caller, and closed by end_object or end_array, which
 * give the level back. Error positions are computed from index_ at the moment of failure, so how
 * far a method reads before it fails decides the column reported.
 */
#include "json/reader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/text.h"
#include "json/writer.h"

namespace zavo::json {

std::string Error::text() const {
  if (!positioned) return message;
  std::string out = message;
  out += " at line ";
  out += to_decimal(line);
  out += " column ";
  out += to_decimal(column);
  return out;
}

// The false flag is what lets fix and close_and_fix put in a position later; the zeros are
// placeholders that Error::text does not print.
Error pending(std::string message) {
  return Error{std::move(message), false, 0, 0};
}

// Only the field chosen by kind holds the value; the other two stay zero. Integers beyond 2^53 in
// magnitude can lose low digits in the conversion.
double Number::as_double() const {
  switch (kind) {
    case Kind::UnsignedInteger:
      return static_cast<double>(unsigned_value);
    case Kind::NegativeInteger:
      return static_cast<double>(negative_value);
    case Kind::Floating:
      break;
  }
  return floating_value;
}

// `5` is described as an integer, while `5.0` and an integer beyond 64 bits come out as floating
// point, because read_number stored them as doubles.
std::string Number::describe() const {
  switch (kind) {
    case Kind::UnsignedInteger:
      return "integer `" + to_decimal(unsigned_value) + "`";
    case Kind::NegativeInteger:
      return "integer `" + to_decimal(negative_value) + "`";
    case Kind::Floating:
      break;
  }
  return "floating point `" + format_f64(floating_value) + "`";
}

std::string quoted(std::string_view text) {
  std::string out;
  append_string(out, text);
  return out;
}

namespace {

bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes a code point as one to four bytes, the first carrying the high bits and each further byte
// six more. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, giving E2 82 AC.
// Surrogate pairs must be joined before the call, since half a pair would be encoded here as
// invalid UTF-8.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

Reader::Reader(std::string_view document) : document_(document), end_(document.size()) {}

// Limits reading to the bytes from begin up to end while document_ stays the whole text, so that
// error_at still counts lines from the real start.
Reader::Reader(std::string_view document, std::size_t begin, std::size_t end)
    : document_(document), index_(begin), end_(end) {}

// The offset comes from subtracting data pointers, which is defined only when `raw` is a view into
// this same buffer; a copy of the bytes must not be passed. A view of 7 bytes at offset 10 gives a
// reader over bytes 10 to 16.
Reader Reader::sub_reader(std::string_view raw) const {
  auto begin = static_cast<std::size_t>(raw.data() - document_.data());
  return Reader(document_, begin, begin + raw.size());
}

void Reader::skip_whitespace() {
  while (index_ < end_ && is_whitespace(document_[index_])) ++index_;
}

// Judges by the first byte alone: `t` is answered with Boolean even when `rue` does not follow,
// and the call that consumes the value finds that out. The index stays on that byte, so peeking
// again gives the same answer.
Next Reader::peek() {
  skip_whitespace();
  if (index_ >= end_) return Next::End;
  switch (document_[index_]) {
    case '{':
      return Next::Object;
    case '[':
      return Next::Array;
    case '"':
      return Next::String;
    case 't':
    case 'f':
      return Next::Boolean;
    case 'n':
      return Next::Null;
    default:
      break;
  }
  char c = document_[index_];
  if (c == '-' || is_digit(c)) return Next::Number;
  return Next::Other;
}

std::optional<char> Reader::peek_byte() {
  skip_whitespace();
  if (index_ >= end_) return std::nullopt;
  return document_[index_];
}

bool Reader::at_end() {
  return peek() == Next::End;
}

Error Reader::error_at(std::size_t index, std::string message) const {
  Error error{std::move(message), true, 1, 0};
  for (std::size_t i = 0; i < index && i < document_.size(); ++i) {
    if (document_[i] == '\n') {
      ++error.line;
      error.column = 0;
    } else {
      ++error.column;
    }
  }
  return error;
}

Error Reader::error_here(std::string message) const {
  return error_at(index_, std::move(message));
}

// Counts the refused byte as read, so a bad first byte of the document is reported at column 1 and
// not 0. At the end there is no byte to add, and index_ is used as it is.
Error Reader::error_at_next(std::string message) const {
  return error_at(index_ < end_ ? index_ + 1 : index_, std::move(message));
}

Error Reader::fix(Error error) const {
  if (error.positioned) return error;
  return error_here(std::move(error.message));
}

Error Reader::close_and_fix(Error error, char closer) {
  // A positioned error leaves the index alone too, so an error met deep inside passes outward
  // through the enclosing records and keeps its own place.
  if (error.positioned) return error;
  skip_whitespace();
  if (index_ < end_ && document_[index_] == closer) {
    ++index_;
  } else if (closer == ']' && index_ < end_ && document_[index_] == ',') {
    // When more elements follow, the comma and the white space after it count as read. If `[7, 1]`
    // is given up after the 7, the index goes from 2 to 4 and the error says column 4.
    ++index_;
    skip_whitespace();
  }
  return fix(std::move(error));
}

// Matches what follows the first letter, which the caller has already stepped over. A wrong byte
// is consumed before the error is made, so `nul!` at the start of a document fails at column 4.
// The byte after a full match is not looked at: `nullx` leaves the x unread for the next call.
Done Reader::expect_literal(std::string_view rest) {
  for (char expected : rest) {
    if (index_ >= end_) return fail(error_here("EOF while parsing a value"));
    char c = document_[index_++];
    if (c != expected) return fail(error_here("expected ident"));
  }
  return {};
}

// A scalar is read through so that the message can show its value, which puts the position behind
// it: `"ab"` at the start of a document is refused at column 4. It is then gone from the input, so
// a caller cannot try it again as another kind.
Error Reader::invalid_type(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case Next::End:
      return error_at_next("EOF while parsing a value");
    case Next::Null:
      ++index_;
      if (auto done = expect_literal("ull"); !done) return done.error();
      found = "null";
      break;
    case Next::Boolean: {
      // peek answers Boolean only for `t` or `f`, so a byte that is not `t` here is `f`.
      bool value = document_[index_] == 't';
      ++index_;
      if (auto done = expect_literal(value ? "rue" : "alse"); !done) return done.error();
      found = value ? "boolean `true`" : "boolean `false`";
      break;
    }
    case Next::Number: {
      auto number = read_number();
      if (!number) return number.error();
      found = number->describe();
      break;
    }
    case Next::String: {
      ++index_;
      auto text = parse_string_body();
      if (!text) return text.error();
      found = "string " + quoted(*text);
      break;
    }
    case Next::Array:
      found = "sequence";
      break;
    case Next::Object:
      found = "map";
      break;
    case Next::Other:
      return error_at_next("expected value");
  }
  return error_here("invalid type: " + found + ", expected " + std::string(expected));
}

// Checks the grammar by hand before converting, since from_chars alone would take forms that JSON
// forbids, such as `01` or `1.`. Digits without fraction or exponent are first tried as a 64-bit
// integer; what does not fit goes on to the double conversion. The marks around the integer and
// fraction digits are kept for the range decision at the end.
Expected<Number> Reader::read_number() {
  skip_whitespace();
  const std::size_t start = index_;
  bool negative = false;
  if (index_ < end_ && document_[index_] == '-') {
    negative = true;
    ++index_;
  }
  if (index_ >= end_) return fail(error_here("EOF while parsing a value"));
  if (!is_digit(document_[index_])) {
    ++index_;
    return fail(error_here("invalid number"));
  }
  const std::size_t int_start = index_;
  // A leading zero must stand alone before the point or exponent: `0` and `0.5` pass, `01` is
  // refused at the 1.
  if (document_[index_] == '0') {
    ++index_;
    if (index_ < end_ && is_digit(document_[index_])) return fail(error_at_next("invalid number"));
  } else {
    while (index_ < end_ && is_digit(document_[index_])) ++index_;
  }
  const std::size_t int_end = index_;
  bool floating = false;
  // Equal marks mean an empty fraction, so the later search for its leading zeros ends at once
  // when there is no point.
  std::size_t frac_start = index_, frac_end = index_;
  if (index_ < end_ && document_[index_] == '.') {
    floating = true;
    ++index_;
    if (index_ >= end_) return fail(error_here("EOF while parsing a value"));
    if (!is_digit(document_[index_])) {
      ++index_;
      return fail(error_here("invalid number"));
    }
    frac_start = index_;
    while (index_ < end_ && is_digit(document_[index_])) ++index_;
    frac_end = index_;
  }
  long long exponent = 0;
  if (index_ < end_ && (document_[index_] == 'e' || document_[index_] == 'E')) {
    floating = true;
    ++index_;
    bool exponent_negative = false;
    if (index_ < end_ && (document_[index_] == '+' || document_[index_] == '-')) {
      exponent_negative = document_[index_] == '-';
      ++index_;
    }
    if (index_ >= end_) return fail(error_here("EOF while parsing a value"));
    if (!is_digit(document_[index_])) {
      ++index_;
      return fail(error_here("invalid number"));
    }
    while (index_ < end_ && is_digit(document_[index_])) {
      // Further digits are dropped once the exponent reaches 100000. The largest value is then
      // 999999, made from 99999 and one more 9, so a long run of digits cannot overflow. The
      // capped number serves only the range decision below; the conversion reads the original
      // text.
      if (exponent < 100000) exponent = exponent * 10 + (document_[index_] - '0');
      ++index_;
    }
    if (exponent_negative) exponent = -exponent;
  }

  Number number;
  if (!floating) {
    std::uint64_t magnitude = 0;
    // The span starts after the minus sign, because from_chars takes no sign for an unsigned type.
    auto [ptr, ec] =
        std::from_chars(document_.data() + int_start, document_.data() + int_end, magnitude);
    (void)ptr;
    if (ec == std::errc{}) {
      if (!negative) {
        number.kind = Number::Kind::UnsignedInteger;
        number.unsigned_value = magnitude;
        return number;
      }
      // An integer has no negative zero, so `-0` is kept as a double to preserve its sign. As a
      // result read_unsigned refuses `-0` as a floating point number.
      if (magnitude == 0) {
        number.kind = Number::Kind::Floating;
        number.floating_value = -0.0;
        return number;
      }
      // The negative range reaches one further than the positive, so a magnitude of 2^63 is still
      // accepted and becomes the smallest int64. The negation is done unsigned, where it wraps
      // without overflow: 5 becomes 2^64 - 5, which converts to -5.
      if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        number.kind = Number::Kind::NegativeInteger;
        number.negative_value = static_cast<std::int64_t>(0 - magnitude);
        return number;
      }
    }
    // Too large for 64 bits: kept as a double, like any other number that does not fit.
  }

  number.kind = Number::Kind::Floating;
  double value = 0.0;
  // This span starts at the minus sign, which the floating-point overload accepts, and ends behind
  // the fraction and exponent.
  auto [ptr, ec] = std::from_chars(document_.data() + start, document_.data() + index_, value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow from where the first significant digit stands.
    long long magnitude = 0;
    std::size_t i = int_start;
    while (i < int_end && document_[i] == '0') ++i;
    if (i < int_end) {
      magnitude = static_cast<long long>(int_end - i);
    } else {
      std::size_t j = frac_start;
      while (j < frac_end && document_[j] == '0') ++j;
      magnitude = -static_cast<long long>(j - frac_start);
    }
    if (magnitude + exponent > 0) return fail(error_here("number out of range"));
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc{} || !std::isfinite(value)) {
    return fail(error_here("number out of range"));
  }
  number.floating_value = value;
  return number;
}

// Tells a wrong value from a wrong type. With a maximum of 255, `300` and `-1` are invalid values,
// while `2.5`, `1e2` and an integer beyond 64 bits are invalid types, since read_number made them
// doubles. The number is consumed before it is refused, so the position lies behind it.
Expected<std::uint64_t> Reader::read_unsigned(std::uint64_t max, std::string_view expected) {
  Next next = peek();
  if (next == Next::End) return fail(error_at_next("EOF while parsing a value"));
  if (next != Next::Number) return fail(invalid_type(expected));
  auto number = read_number();
  if (!number) return fail(std::move(number.error()));
  switch (number->kind) {
    case Number::Kind::UnsignedInteger:
      if (number->unsigned_value <= max) return number->unsigned_value;
      [[fallthrough]];
    case Number::Kind::NegativeInteger:
      return fail(error_here("invalid value: " + number->describe() + ", expected " +
                             std::string(expected)));
    case Number::Kind::Floating:
      break;
  }
  return fail(
      error_here("invalid type: " + number->describe() + ", expected " + std::string(expected)));
}

Expected<std::uint32_t> Reader::read_u32() {
  auto value = read_unsigned(std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!value) return fail(std::move(value.error()));
  // read_unsigned has already held the value to the maximum of the type, so the narrowing cast
  // loses nothing.
  return static_cast<std::uint32_t>(*value);
}

Expected<std::uint64_t> Reader::read_u64() {
  return read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
}

Expected<std::uint8_t> Reader::read_u8() {
  auto value = read_unsigned(std::numeric_limits<std::uint8_t>::max(), "u8");
  if (!value) return fail(std::move(value.error()));
  return static_cast<std::uint8_t>(*value);
}

Expected<double> Reader::read_f64() {
  Next next = peek();
  if (next == Next::End) return fail(error_at_next("EOF while parsing a value"));
  if (next != Next::Number) return fail(invalid_type("f64"));
  auto number = read_number();
  if (!number) return fail(std::move(number.error()));
  return number->as_double();
}

Expected<bool> Reader::read_bool() {
  Next next = peek();
  if (next == Next::End) return fail(error_at_next("EOF while parsing a value"));
  if (next != Next::Boolean) return fail(invalid_type("a boolean"));
  bool value = document_[index_] == 't';
  ++index_;
  if (auto done = expect_literal(value ? "rue" : "alse"); !done)
    return fail(std::move(done.error()));
  return value;
}

Expected<std::string> Reader::read_string() {
  Next next = peek();
  if (next == Next::End) return fail(error_at_next("EOF while parsing a value"));
  if (next != Next::String) return fail(invalid_type("a string"));
  ++index_;
  return parse_string_body();
}

Done Reader::read_null(std::string_view expected) {
  Next next = peek();
  if (next == Next::End) return fail(error_at_next("EOF while parsing a value"));
  if (next != Next::Null) return fail(invalid_type(expected));
  ++index_;
  return expect_literal("ull");
}

// At the end of the input, or before a value of another kind, the answer is false and nothing but
// white space is consumed, so the next read reports the trouble. A word that begins with n but is
// not null is an error, not false.
Expected<bool> Reader::skip_null() {
  if (peek() != Next::Null) return false;
  ++index_;
  if (auto done = expect_literal("ull"); !done) return fail(std::move(done.error()));
  return true;
}

// Expects the index just past the opening quote and leaves it just past the closing one. Plain
// bytes are not copied singly: run_start marks the beginning of the current unescaped run, which
// is appended whole when a backslash or the closing quote ends it. The text `ab\nc` is put
// together from `ab`, a line feed and `c`.
Expected<std::string> Reader::parse_string_body() {
  std::string out;
  std::size_t run_start = index_;
  while (true) {
    if (index_ >= end_) return fail(error_here("EOF while parsing a string"));
    char c = document_[index_];
    if (c == '"') {
      out.append(document_.substr(run_start, index_ - run_start));
      ++index_;
      break;
    }
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and non-ASCII
    // text would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) {
      ++index_;
      return fail(error_here("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c != '\\') {
      ++index_;
      continue;
    }
    out.append(document_.substr(run_start, index_ - run_start));
    ++index_;
    if (index_ >= end_) return fail(error_here("EOF while parsing a string"));
    char escape = document_[index_++];
    switch (escape) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        // Takes exactly four digits, highest first: `00e9` runs through 0, 0, 14 and 233. A bad
        // digit is consumed before the error, so the column includes it.
        auto read_hex4 = [&]() -> Expected<char32_t> {
          char32_t value = 0;
          for (int i = 0; i < 4; ++i) {
            if (index_ >= end_) return fail(error_here("EOF while parsing a string"));
            int digit = hex_value(document_[index_++]);
            if (digit < 0) return fail(error_here("invalid escape"));
            value = value * 16 + static_cast<char32_t>(digit);
          }
          return value;
        };
        auto first = read_hex4();
        if (!first) return fail(std::move(first.error()));
        char32_t code = *first;
        // The second half of a pair cannot come first; the message is the same as for a first half
        // left alone.
        if (code >= 0xDC00 && code <= 0xDFFF) {
          return fail(error_here("lone leading surrogate in hex escape"));
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (index_ + 1 >= end_ || document_[index_] != '\\' || document_[index_ + 1] != 'u') {
            return fail(error_here("lone leading surrogate in hex escape"));
          }
          index_ += 2;
          auto second = read_hex4();
          if (!second) return fail(std::move(second.error()));
          if (*second < 0xDC00 || *second > 0xDFFF) {
            return fail(error_here("lone leading surrogate in hex escape"));
          }
          // Each half carries ten bits of the code point less 0x10000. D83D and DE00 give 0x10000
          // + (0x3D << 10) + 0x200, which is 0x1F600.
          code = 0x10000 + ((code - 0xD800) << 10) + (*second - 0xDC00);
        }
        append_utf8(out, code);
        break;
      }
      default:
        return fail(error_here("invalid escape"));
    }
    // The next run starts behind the whole escape, so the escape's own bytes are not copied into
    // the result.
    run_start = index_;
  }
  // Raw bytes were copied without a check, so the finished text is tested as a whole; a failure is
  // positioned behind the closing quote.
  if (!is_valid_utf8(out)) return fail(error_here("invalid unicode code point"));
  return out;
}

// Takes a level before looking at the bracket. Counting down from 128, the 128th nested container
// brings the count to zero and is refused. A wrong bracket gives the level back because nothing
// was opened; after a success, end_object or end_array must return it.
Done Reader::enter(char bracket) {
  skip_whitespace();
  if (--remaining_depth_ == 0) return fail(error_at_next("recursion limit exceeded"));
  if (index_ >= end_ || document_[index_] != bracket) {
    ++remaining_depth_;
    return fail(invalid_type(bracket == '{' ? "map" : "sequence"));
  }
  ++index_;
  return {};
}

Done Reader::begin_object() {
  return enter('{');
}
Done Reader::begin_array() {
  return enter('[');
}

// Reads the comma before a key itself, with `first` telling whether one is due, so the caller must
// have consumed the colon and the value before calling again. In `{"a":1,}` the second call takes
// the comma, meets the brace and reports a trailing comma.
Expected<std::optional<std::string>> Reader::next_key(bool& first) {
  skip_whitespace();
  if (index_ >= end_) return fail(error_at_next("EOF while parsing an object"));
  char c = document_[index_];
  if (c == '}') return std::optional<std::string>{};
  if (!first) {
    if (c != ',') return fail(error_at_next("expected `,` or `}`"));
    ++index_;
    skip_whitespace();
    if (index_ >= end_) return fail(error_at_next("EOF while parsing a value"));
    c = document_[index_];
  }
  first = false;
  if (c == '}') return fail(error_at_next("trailing comma"));
  if (c != '"') return fail(error_at_next("key must be a string"));
  ++index_;
  auto key = parse_string_body();
  if (!key) return fail(std::move(key.error()));
  return std::optional<std::string>(std::move(*key));
}

Done Reader::colon() {
  skip_whitespace();
  if (index_ >= end_) return fail(error_at_next("EOF while parsing an object"));
  if (document_[index_] != ':') return fail(error_at_next("expected `:`"));
  ++index_;
  return {};
}

// Once next_key has found no further key, the brace is certain to stand next. The other branches
// answer a caller that stops early, while members are still waiting.
Done Reader::end_object() {
  skip_whitespace();
  if (index_ >= end_) return fail(error_at_next("EOF while parsing an object"));
  char c = document_[index_];
  if (c == '}') {
    ++index_;
    ++remaining_depth_;
    return {};
  }
  if (c == ',') return fail(error_at_next("trailing comma"));
  return fail(error_at_next("trailing characters"));
}

// Handles commas as next_key does, but leaves the element's first byte unchecked: `[,` gives true,
// and the reader of the element refuses the comma. One value must be consumed between two calls.
Expected<bool> Reader::next_element(bool& first) {
  skip_whitespace();
  if (index_ >= end_) return fail(error_at_next("EOF while parsing a list"));
  char c = document_[index_];
  if (c == ']') return false;
  if (!first) {
    if (c != ',') return fail(error_at_next("expected `,` or `]`"));
    ++index_;
    skip_whitespace();
    if (index_ >= end_) return fail(error_at_next("EOF while parsing a value"));
    c = document_[index_];
  }
  first = false;
  if (c == ']') return fail(error_at_next("trailing comma"));
  return true;
}

Done Reader::end_array() {
  skip_whitespace();
  if (index_ >= end_) return fail(error_at_next("EOF while parsing a list"));
  char c = document_[index_];
  if (c == ']') {
    ++index_;
    ++remaining_depth_;
    return {};
  }
  // A positional record stops after its last member without calling next_element again, so a comma
  // can stand here. Reading past it tells `[1,]`, a trailing comma, from `[1,2]` with one element
  // too many, which is trailing characters.
  if (c == ',') {
    ++index_;
    skip_whitespace();
    if (index_ < end_ && document_[index_] == ']') return fail(error_at_next("trailing comma"));
  }
  return fail(error_at_next("trailing characters"));
}

// Uses the same number, string and container calls as real reading and drops the results, so
// skipped values meet the same syntax checks. The recursion is bounded by the nesting levels that
// enter counts.
Done Reader::skip_value() {
  switch (peek()) {
    case Next::End:
      return fail(error_at_next("EOF while parsing a value"));
    case Next::Other:
      return fail(error_at_next("expected value"));
    case Next::Null:
      ++index_;
      return expect_literal("ull");
    case Next::Boolean: {
      bool value = document_[index_] == 't';
      ++index_;
      return expect_literal(value ? "rue" : "alse");
    }
    case Next::Number: {
      auto number = read_number();
      if (!number) return fail(std::move(number.error()));
      return {};
    }
    case Next::String: {
      ++index_;
      auto text = parse_string_body();
      if (!text) return fail(std::move(text.error()));
      return {};
    }
    case Next::Array: {
      if (auto done = begin_array(); !done) return done;
      bool first = true;
      while (true) {
        auto more = next_element(first);
        if (!more) return fail(std::move(more.error()));
        if (!*more) break;
        if (auto done = skip_value(); !done) return done;
      }
      return end_array();
    }
    case Next::Object: {
      if (auto done = begin_object(); !done) return done;
      bool first = true;
      while (true) {
        auto key = next_key(first);
        if (!key) return fail(std::move(key.error()));
        if (!*key) break;
        if (auto done = colon(); !done) return done;
        if (auto done = skip_value(); !done) return done;
      }
      return end_object();
    }
  }
  return {};
}

// The start is taken after the white space, so the view runs from the value's first byte to its
// last: `[1, 2]` keeps its inner blank but nothing around it. It points into the document and is
// valid only as long as those bytes.
Expected<std::string_view> Reader::read_raw() {
  skip_whitespace();
  std::size_t start = index_;
  if (auto done = skip_value(); !done) return fail(std::move(done.error()));
  return document_.substr(start, index_ - start);
}

// In a reader made by sub_reader, end_ is the end of its slice, so what follows in the whole
// document does not count as trailing.
Done Reader::finish() {
  skip_whitespace();
  if (index_ < end_) return fail(error_at_next("trailing characters"));
  return {};
}

}  // namespace zavo::json
