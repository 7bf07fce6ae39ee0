/*
 * Builds error texts on one trimmed message lookup, whose empty result each formatter handles in
 * its own way.
 */
#include "platform/errors.h"

#include "base/text.h"

namespace zavo::platform {

std::string system_message_text(HResult code) {
  std::string message = system_error_message(code).value_or("");
  // The empty test comes first because back() needs a character; an all-blank message ends up
  // empty.
  while (!message.empty() && (message.back() == ' ' || message.back() == '\t' ||
                              message.back() == '\r' || message.back() == '\n')) {
    message.pop_back();
  }
  return message;
}

std::string hresult_text(HResult code) {
  const std::string message = system_message_text(code);
  if (message.empty()) return hex32(code);
  return message + " (" + hex32(code) + ")";
}

std::string os_error_text(Win32Error code) {
  // Code 5 is looked up as 0x80070005 but still shown as os error 5.
  std::string message = system_message_text(hresult_from_win32(code));
  if (message.empty()) message = "Unknown error";
  return message + " (os error " + to_decimal(code) + ")";
}

}  // namespace zavo::platform
