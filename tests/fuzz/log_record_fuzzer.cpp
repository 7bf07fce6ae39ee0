// Builds a log record from arbitrary bytes (any text, valid UTF-8 or not), writes its line as
// the log writer does and reads it back: the line must be one line and give the same record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "diagnostics/record.h"

namespace {

// The next field: the bytes up to the next NUL, or the rest.
std::string take_field(std::string_view& rest) {
  auto end = rest.find('\0');
  std::string field(rest.substr(0, end));
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zavo::diagnostics;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  Record record;
  if (rest.size() >= sizeof record.time) {
    std::memcpy(&record.time, rest.data(), sizeof record.time);
    rest.remove_prefix(sizeof record.time);
  }
  if (!rest.empty()) {
    record.level = static_cast<Level>(static_cast<unsigned char>(rest.front()) % 4);
    rest.remove_prefix(1);
  }
  record.local_time = take_field(rest);
  record.module = take_field(rest);
  record.stage = take_field(rest);
  record.mapping_session_id = take_field(rest);
  record.message = std::string(rest);

  make_valid_utf8(record);
  auto line = serialize_log_record(record);
  if (!line) return 0;
  if (line->find('\n') != std::string::npos || line->find('\r') != std::string::npos) {
    std::fprintf(stderr, "a record's line is more than one line\n");
    std::abort();
  }
  auto read = parse_log_record(*line);
  if (!read || !(*read == record)) {
    std::fprintf(stderr, "a record does not read back the same: %s\n", line->c_str());
    std::abort();
  }
  return 0;
}
