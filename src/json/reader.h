#pragma once
// The strict JSON pull reader every document of the system is read with.
//
// A `Reader` walks a UTF-8 byte buffer without building a tree. Callers pull one value at a
// time: `peek` classifies what stands next (after white space), the scalar readers consume one
// value of their kind, and objects and arrays are walked with `begin_object` / `next_key` /
// `colon` / `end_object` and `begin_array` / `next_element` / `end_array`. Records with a fixed
// member table are read in one call through `read_record` (json/record.h); enumerations through
// `read_unit_variant` (json/record.h).
//
// Errors. Every failure is an `Error`: a message and, once known, the line and column where
// reading stopped (lines from 1; the column counts the bytes of the line consumed so far).
// Syntax errors are positioned where they are met. Errors about meaning (missing, unknown or
// duplicate members, wrong lengths, values buffered and read later) start out unpositioned and
// take the position of the record that gives up on them: the record reader first steps over the
// white space and the closing bracket that follow, then fixes the position. `Error::text()`
// gives the message with " at line L column C".
//
// Limits: objects and arrays nest at most 127 levels; the 128th is refused with
// "recursion limit exceeded". Only blanks, tabs, line feeds and carriage returns count as white
// space; a byte-order mark is not white space.
//
// Buffering: `read_raw` consumes one whole value (checking its syntax) and gives its bytes;
// `sub_reader` reads such bytes a second time, with positions counted in the whole document.
//
// Typical use:
//   json::Reader reader(bytes);
//   auto value = json::read_document(reader, [](json::Reader& r) { return read_thing(r); });
//   if (!value) report(value.error().text());
//
// A Reader keeps a view of the bytes, which must outlive it. It holds no global state; one
// Reader is used by one thread; copying one gives an independent reader at the same place.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zavo::json {

struct Error {
  std::string message;
  bool positioned = false;
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  // The message followed by " at line L column C" when the position is known.
  std::string text() const;
};

template <class T>
using Expected = Result<T, Error>;
using Done = Status<Error>;

// An error whose position the enclosing record fixes.
Error pending(std::string message);

// What stands next in the input.
enum class Next : std::uint8_t {
  End,      // nothing but white space remains
  Object,   // {
  Array,    // [
  String,   // "
  Number,   // - or a digit
  Boolean,  // t or f
  Null,     // n
  Other,    // any other byte
};

// A JSON number as read: unsigned and negative integers are kept exactly; a number with a
// fraction or an exponent, or an integer too large for 64 bits, is a double.
struct Number {
  enum class Kind : std::uint8_t { UnsignedInteger, NegativeInteger, Floating } kind{};
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double floating_value = 0.0;

  double as_double() const;
  // "integer `5`", "integer `-1`" or "floating point `2.5`".
  std::string describe() const;
};

class Reader {
 public:
  explicit Reader(std::string_view document);

  // --- looking ahead -------------------------------------------------------------------------
  // Skips white space and tells what follows.
  Next peek();
  // The next byte after white space, if any.
  std::optional<char> peek_byte();
  bool at_end();

  // --- errors --------------------------------------------------------------------------------
  // Positioned after what has been consumed.
  Error error_here(std::string message) const;
  // Positioned at the next unread byte.
  Error error_at_next(std::string message) const;
  // Gives an unpositioned error the current position; a positioned one is returned unchanged.
  Error fix(Error error) const;
  // For a record that gives up: steps over white space and the closing `closer` ('}' or ']')
  // when it follows, then fixes the error's position.
  Error close_and_fix(Error error, char closer);
  // The refusal of whatever value stands next, as "invalid type: <found>, expected <what>".
  // Consumes a scalar value to describe it; stops before an object or array. Syntax errors met
  // while doing so win.
  Error invalid_type(std::string_view expected);

  // --- scalars -------------------------------------------------------------------------------
  // An integer from 0 to `max`; `expected` names the type in messages ("u32").
  Expected<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view expected);
  Expected<std::uint32_t> read_u32();
  Expected<std::uint64_t> read_u64();
  Expected<std::uint8_t> read_u8();
  // Any JSON number.
  Expected<double> read_f64();
  Expected<bool> read_bool();
  Expected<std::string> read_string();
  // Exactly null; any other value is an invalid type expecting `expected`.
  Done read_null(std::string_view expected);
  // Consumes a null if one stands next and tells whether it did.
  Expected<bool> skip_null();
  // Any number, kept as read.
  Expected<Number> read_number();

  // --- objects and arrays --------------------------------------------------------------------
  // Consume the opening bracket (the caller has peeked it) and count one nesting level.
  Done begin_object();
  Done begin_array();
  // The next key, or nothing at the closing brace (left unread for `end_object`). `first` is
  // true before the first key and is cleared by the call.
  Expected<std::optional<std::string>> next_key(bool& first);
  Done colon();
  // Consumes the closing brace and leaves the nesting level.
  Done end_object();
  // True when another element follows (positioned at it), false at the closing bracket.
  Expected<bool> next_element(bool& first);
  Done end_array();

  // --- whole values --------------------------------------------------------------------------
  Done skip_value();
  // Consumes one value, checking its syntax, and gives its bytes.
  Expected<std::string_view> read_raw();
  // A reader over bytes that `read_raw` gave, reporting positions in this document.
  Reader sub_reader(std::string_view raw) const;
  // After the document's value: only white space may follow.
  Done finish();

  std::size_t offset() const { return index_; }

 private:
  Reader(std::string_view document, std::size_t begin, std::size_t end);
  Error error_at(std::size_t index, std::string message) const;
  void skip_whitespace();
  Done expect_literal(std::string_view rest);
  Expected<std::string> parse_string_body();
  Done enter(char bracket);

  std::string_view document_;
  std::size_t index_ = 0;
  std::size_t end_ = 0;
  int remaining_depth_ = 128;
};

// Reads one whole document with `read`, fixing any unpositioned error, then refuses anything
// but white space after it.
template <class F>
auto read_document(Reader& reader, F&& read) -> decltype(read(reader)) {
  auto value = read(reader);
  if (!value) return fail(reader.fix(std::move(value.error())));
  if (auto done = reader.finish(); !done) return fail(std::move(done.error()));
  return value;
}

// A string's text as messages show it: in double quotes with JSON escapes.
std::string quoted(std::string_view text);

}  // namespace zavo::json
