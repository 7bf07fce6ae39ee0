/*
 * Turns failures of different origin into one error value by composing both of its texts up front,
 * so code that receives the error needs neither the original code nor its type. Each factory fixes
 * the field order and punctuation of its debug form, and message text passes through debug_quoted
 * before it is embedded there. The factories share no state, and usage() alone sets the flag that
 * is_usage() reads.
 */
#include "main/console_error.h"

#include <utility>

#include "base/text.h"
#include "platform/errors.h"

namespace zavo::cli {
namespace {

// The I/O error kind of a Windows error code.
const char* io_kind_name(platform::Win32Error code) {
  // Related codes share one kind, such as a missing file and a missing path. The default keeps the
  // mapping total, so an unlisted code still gives a printable kind.
  switch (code) {
    case platform::k_error_file_not_found:
    case platform::k_error_path_not_found:
      return "NotFound";
    case platform::k_error_access_denied:
      return "PermissionDenied";
    case platform::k_error_file_exists:
    case platform::k_error_already_exists:
      return "AlreadyExists";
    case platform::k_error_not_enough_memory:
      return "OutOfMemory";
    case platform::k_error_disk_full:
      return "StorageFull";
    case platform::k_error_dir_not_empty:
      return "DirectoryNotEmpty";
    case platform::k_error_invalid_parameter:
      return "InvalidInput";
    case platform::k_error_not_supported:
      return "Unsupported";
    case platform::k_error_handle_eof:
      return "UnexpectedEof";
    case platform::k_error_wait_timeout:
    case platform::k_error_timeout:
      return "TimedOut";
    case 123:  // ERROR_INVALID_NAME
    case 206:  // ERROR_FILENAME_EXCED_RANGE
      return "InvalidFilename";
    case 267:  // ERROR_DIRECTORY
      return "NotADirectory";
    default:
      return "Uncategorized";
  }
}

}  // namespace

std::string line_value(std::string_view text) {
  return escape_controls(text);
}

ConsoleError ConsoleError::usage() {
  // Both texts are mere labels here. A caller recognises this case by is_usage(), not by comparing
  // text.
  ConsoleError error("usage", "usage");
  error.usage_ = true;
  return error;
}

ConsoleError ConsoleError::message(std::string text) {
  // The quoted copy must be made before the text is moved away. Building both inside the
  // constructor call would leave their order open.
  std::string debug = debug_quoted(text);
  return ConsoleError(std::move(text), std::move(debug));
}

ConsoleError ConsoleError::wrapped(std::string_view type_name, std::string text) {
  // The type name goes in unquoted and only the text is quoted: "DisplayError" with the text lost
  // gives DisplayError("lost").
  std::string debug(type_name);
  debug += '(';
  debug += debug_quoted(text);
  debug += ')';
  return ConsoleError(std::move(text), std::move(debug));
}

ConsoleError ConsoleError::io(platform::Win32Error code) {
  // The message lookup takes an HRESULT, so the code is converted for it, while the debug form
  // keeps the Windows number: 267 gives "Os { code: 267, kind: NotADirectory, ...".
  const std::string message = platform::system_message_text(platform::hresult_from_win32(code));
  std::string display = platform::os_error_text(code);
  std::string debug = "Os { code: " + to_decimal(code) + ", kind: " + io_kind_name(code) +
                      ", message: " + debug_quoted(message) + " }";
  return ConsoleError(std::move(display), std::move(debug));
}

ConsoleError ConsoleError::windows(platform::HResult code) {
  std::string display = platform::hresult_text(code);
  // The code is written in hexadecimal here, unlike the decimal code of io(), and no kind is
  // named.
  std::string debug = "Error { code: HRESULT(" + hex32(code) +
                      "), message: " + debug_quoted(platform::system_message_text(code)) + " }";
  return ConsoleError(std::move(display), std::move(debug));
}

ConsoleError ConsoleError::parse_int(ParseIntKind kind) {
  switch (kind) {
    case ParseIntKind::Empty:
      return ConsoleError("cannot parse integer from empty string",
                          "ParseIntError { kind: Empty }");
    case ParseIntKind::InvalidDigit:
      return ConsoleError("invalid digit found in string", "ParseIntError { kind: InvalidDigit }");
    case ParseIntKind::PosOverflow:
      // Leaves the switch for the return below it, so the function ends in a return whatever the
      // value of kind.
      break;
  }
  return ConsoleError("number too large to fit in target type",
                      "ParseIntError { kind: PosOverflow }");
}

ConsoleError ConsoleError::json(std::string message, std::uint64_t line, std::uint64_t column) {
  std::string display = message + " at line " + to_decimal(line) + " column " + to_decimal(column);
  std::string debug = "JsonError { message: " + debug_quoted(message) +
                      ", line: " + to_decimal(line) + ", column: " + to_decimal(column) + " }";
  return ConsoleError(std::move(display), std::move(debug));
}

}  // namespace zavo::cli
