/*
 * Builds log records, writes them as one-line JSON and reads such lines back. A new record takes
 * its time from the clock as Unix milliseconds, and its local time text is then made from that
 * same number. The parser is strict about what it knows and lenient about what it does not: known
 * members must have the right type and appear once, while unknown ones are skipped. Writing and
 * parsing share the table of level names and must agree on the keys.
 */
#include "diagnostics/record.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "base/text.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/clock.h"

namespace zavo::diagnostics {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01, both UTC.
constexpr std::uint64_t k_unix_epoch_filetime = 116'444'736'000'000'000ull;
constexpr std::uint64_t k_filetime_per_ms = 10'000;
// Indexed by the numeric value of Level, so the order must follow the enum: Level::Warn is 2 and
// gives "WARN". The parser casts the index back the same way.
constexpr std::array<std::string_view, 4> k_level_names = {"DEBUG", "INFO", "WARN", "ERROR"};

// One bit per member of a record.
constexpr unsigned k_time = 1u << 0;
constexpr unsigned k_local_time = 1u << 1;
constexpr unsigned k_level = 1u << 2;
constexpr unsigned k_module = 1u << 3;
constexpr unsigned k_stage = 1u << 4;
constexpr unsigned k_session = 1u << 5;
constexpr unsigned k_message = 1u << 6;
// local_time is left out because the serializer omits it when empty, and such a line must still
// parse.
constexpr unsigned k_required = k_time | k_level | k_module | k_stage | k_session | k_message;

void append_padded(std::string& out, unsigned value, int width) {
  std::string digits = to_decimal(static_cast<std::uint64_t>(value));
  // Zeros fill up to `width`, so 7 at width 2 gives "07". A longer number is kept whole.
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
  out.append(digits);
}

}  // namespace

std::string_view serialize_log_level(Level level) {
  auto index = static_cast<std::size_t>(level);
  // A value outside the enum is written as INFO, a name parse_log_level accepts, so the line can
  // still be read back.
  return index < k_level_names.size() ? k_level_names[index] : std::string_view("INFO");
}

std::optional<Level> parse_log_level(std::string_view name) {
  for (std::size_t i = 0; i < k_level_names.size(); ++i) {
    if (k_level_names[i] == name) return static_cast<Level>(i);
  }
  return std::nullopt;
}

void make_valid_utf8(Record& record) {
  for (std::string* text : {&record.local_time, &record.module, &record.stage,
                            &record.mapping_session_id, &record.message}) {
    if (!is_valid_utf8(*text)) *text = valid_utf8(*text);
  }
}

Result<std::string> serialize_log_record(const Record& record) {
  json::Writer out(json::Writer::Style::Compact);
  out.begin_object();
  out.key("time");
  out.u64(record.time);
  if (!record.local_time.empty()) {
    out.key("local_time");
    out.string(record.local_time);
  }
  out.key("level");
  out.string(serialize_log_level(record.level));
  out.key("module");
  out.string(record.module);
  out.key("stage");
  out.string(record.stage);
  out.key("mapping_session_id");
  out.string(record.mapping_session_id);
  out.key("message");
  out.string(record.message);
  out.end_object();
  return out.take();
}

std::optional<Record> parse_log_record(std::string_view line) {
  json::Reader reader(line);
  if (reader.peek() != json::Next::Object || !reader.begin_object()) return std::nullopt;

  Record record;
  unsigned seen = 0;
  std::vector<std::string> other_keys;
  bool first = true;
  while (true) {
    auto key = reader.next_key(first);
    if (!key) return std::nullopt;
    // A failed read spoils the line, whereas a missing key means the object has no more members.
    if (!*key) break;
    if (!reader.colon()) return std::nullopt;

    unsigned member = 0;
    // Stays null for time, level and unknown keys; those are dealt with on their own paths and
    // never reach the assignment through `text`.
    std::string* text = nullptr;
    if (**key == "time") {
      member = k_time;
    } else if (**key == "local_time") {
      member = k_local_time, text = &record.local_time;
    } else if (**key == "level") {
      member = k_level;
    } else if (**key == "module") {
      member = k_module, text = &record.module;
    } else if (**key == "stage") {
      member = k_stage, text = &record.stage;
    } else if (**key == "mapping_session_id") {
      member = k_session, text = &record.mapping_session_id;
    } else if (**key == "message") {
      member = k_message, text = &record.message;
    }

    if (member == 0) {
      // Members of later versions are skipped, but a key given twice still spoils the line.
      if (std::find(other_keys.begin(), other_keys.end(), **key) != other_keys.end()) {
        return std::nullopt;
      }
      other_keys.push_back(std::move(**key));
      if (!reader.skip_value()) return std::nullopt;
      continue;
    }
    // A bit already set means the key came before, and a repeated member spoils the line instead
    // of replacing the first value.
    if (seen & member) return std::nullopt;
    seen |= member;
    if (member == k_time) {
      auto time = reader.read_u64();
      if (!time) return std::nullopt;
      record.time = *time;
      continue;
    }
    // Time has been handled above, so what is left must be a JSON string; a number or null here
    // rejects the line.
    if (reader.peek() != json::Next::String) return std::nullopt;
    auto value = reader.read_string();
    if (!value) return std::nullopt;
    if (member == k_level) {
      auto level = parse_log_level(*value);
      if (!level) return std::nullopt;
      record.level = *level;
    } else {
      *text = std::move(*value);
    }
  }
  if (!reader.end_object() || !reader.finish()) return std::nullopt;
  if ((seen & k_required) != k_required) return std::nullopt;
  return record;
}

std::uint64_t unix_time_ms(platform::Clock& clock) {
  std::uint64_t filetime = clock.system_time();
  // The subtraction below is unsigned and would wrap to a huge time for a clock set before 1970.
  if (filetime < k_unix_epoch_filetime) return 0;
  // Division drops the part below a millisecond: 25,000 intervals past the epoch give 2 ms.
  return (filetime - k_unix_epoch_filetime) / k_filetime_per_ms;
}

Record make_log_record(platform::Clock& clock, Level level, std::string_view module,
                       std::string_view stage, std::string session, std::string message) {
  Record record;
  record.time = unix_time_ms(clock);
  // Made from record.time, not from a second clock reading, so both fields name the same instant.
  record.local_time = format_local_time(clock, record.time).value_or(std::string());
  record.level = level;
  record.module = std::string(module);
  record.stage = std::string(stage);
  record.mapping_session_id = std::move(session);
  record.message = std::move(message);
  return record;
}

std::optional<std::string> format_local_time(platform::Clock& clock, std::uint64_t unix_ms) {
  constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();
  // Both steps of the conversion are checked before they are done, since an unsigned overflow
  // would silently give a wrong date. A time read from a log line can be any 64-bit number, so
  // this can happen.
  if (unix_ms > k_max / k_filetime_per_ms) return std::nullopt;
  std::uint64_t intervals = unix_ms * k_filetime_per_ms;
  if (intervals > k_max - k_unix_epoch_filetime) return std::nullopt;
  auto local = clock.to_local_time(intervals + k_unix_epoch_filetime);
  if (!local) return std::nullopt;
  std::string out;
  // 23 is the length of the usual result: 10 for the date, 1 blank, 8 for the time, 1 point and 3
  // digits of milliseconds.
  out.reserve(23);
  append_padded(out, local->year, 4);
  out.push_back('-');
  append_padded(out, local->month, 2);
  out.push_back('-');
  append_padded(out, local->day, 2);
  out.push_back(' ');
  append_padded(out, local->hour, 2);
  out.push_back(':');
  append_padded(out, local->minute, 2);
  out.push_back(':');
  append_padded(out, local->second, 2);
  out.push_back('.');
  append_padded(out, local->milliseconds, 3);
  return out;
}

}  // namespace zavo::diagnostics
