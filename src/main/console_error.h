#pragma once
// What a console command hands back on failure: an owned error with two texts. The display
// form goes into the log record, the debug form is printed after "Error: ".
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "platform/errors.h"

namespace zavo::cli {

enum class ParseIntKind { Empty, InvalidDigit, PosOverflow };

class ConsoleError {
 public:
  ConsoleError(std::string display, std::string debug)
      : display_(std::move(display)), debug_(std::move(debug)) {}

  // A message without a type name: shown as the quoted text.
  static ConsoleError message(std::string text);
  // A one-text error type such as ConfigError, DisplayError or LaunchError:
  // shown as `Type("text")`.
  static ConsoleError wrapped(std::string_view type_name, std::string text);
  // An operating-system I/O error with its Windows error code.
  static ConsoleError io(platform::Win32Error code);
  // A failed Windows call with its HRESULT.
  static ConsoleError windows(platform::HResult code);
  static ConsoleError parse_int(ParseIntKind kind);
  // An error of the JSON reader or writer: its message and where reading stopped.
  static ConsoleError json(std::string message, std::uint64_t line, std::uint64_t column);
  // The arguments do not fit the command: the program prints its usage text and ends with
  // exit code 2. Raised only while a command reads its arguments, before it has acted.
  static ConsoleError usage();

  bool is_usage() const { return usage_; }

  const std::string& display() const { return display_; }
  const std::string& debug() const { return debug_; }

 private:
  std::string display_;
  std::string debug_;
  bool usage_ = false;
};

// A value for a key=value output line: control characters become \t, \n, \r or \u{hex}, so a
// value stays on its line and cannot steer the terminal; every other character is unchanged.
std::string line_value(std::string_view text);

}  // namespace zavo::cli
