#pragma once
// A simulated machine with the log folder's paths at hand, and records of a chosen line length.
#include <string>
#include <vector>

#include "diagnostics/record.h"
#include "diagnostics/writer.h"
#include "platform/sim/machine.h"

namespace zavo::diagnostics::testing {

inline constexpr const char* k_log_folder = "C:\\Users\\user\\AppData\\Local\\ZAVO\\logs";
inline constexpr const char* k_log = "C:\\Users\\user\\AppData\\Local\\ZAVO\\logs\\zavo.log";
inline constexpr const char* k_log_1 = "C:\\Users\\user\\AppData\\Local\\ZAVO\\logs\\zavo.log.1";
inline constexpr const char* k_log_2 = "C:\\Users\\user\\AppData\\Local\\ZAVO\\logs\\zavo.log.2";

inline Record make_record(std::string message, Level level = Level::Info,
                          std::uint64_t time = 1'740'825'000'456) {
  return Record{time, "", level, "test", "stage", "-", std::move(message)};
}

inline std::string line_of(const Record& record) {
  return serialize_log_record(record).value() + "\n";
}

// A record whose line, line feed included, is exactly `length` bytes.
inline Record record_with_line_length(std::size_t length, std::uint64_t time = 1) {
  Record record = make_record("", Level::Info, time);
  std::size_t bare = line_of(record).size();
  record.message.assign(length - bare, 'a');
  return record;
}

// The lines of a file's text, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace zavo::diagnostics::testing
