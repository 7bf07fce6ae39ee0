#pragma once
// One diagnostic event and its one-line JSON form, as written to the log file and read back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "diagnostics/log.h"

namespace zavo::platform {
class Clock;
}

namespace zavo::diagnostics {

struct Record {
  std::uint64_t time = 0;  // milliseconds since 1970-01-01 00:00:00 UTC
  std::string local_time;  // empty when it could not be made
  Level level = Level::Info;
  std::string module;
  std::string stage;
  std::string mapping_session_id;  // display form of the session id, or "-"
  std::string message;
  friend bool operator==(const Record&, const Record&) = default;
};

// "DEBUG", "INFO", "WARN", "ERROR".
std::string_view serialize_log_level(Level level);
// Exactly one of the four names, letter case included.
std::optional<Level> parse_log_level(std::string_view name);

// Replaces invalid UTF-8 in the texts (paths and environment values are bytes on Linux) by
// U+FFFD, so the record can be read back.
void make_valid_utf8(Record& record);
// One JSON object without a line break; keys in field order, no blanks, "local_time" left out
// when empty.
Result<std::string> serialize_log_record(const Record& record);
// One line (without its line feed) back to a record; nothing when the line is not one.
std::optional<Record> parse_log_record(std::string_view line);

// A record made now: its time from the system clock, its local time text (empty when that
// fails), `session` the display form of the session id or "-".
Record make_log_record(platform::Clock& clock, Level level, std::string_view module,
                       std::string_view stage, std::string session, std::string message);

// The system clock as milliseconds since the Unix epoch; 0 for a clock set before 1970.
std::uint64_t unix_time_ms(platform::Clock& clock);
// "2025-03-01 10:30:00.456" in the machine's current time zone; nothing when the instant
// cannot be converted.
std::optional<std::string> format_local_time(platform::Clock& clock, std::uint64_t unix_ms);

}  // namespace zavo::diagnostics
