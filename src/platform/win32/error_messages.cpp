#include <windows.h>

#include "base/text.h"
#include "platform/errors.h"

namespace zavo::platform {

std::optional<std::string> system_error_message(HResult code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return std::nullopt;
  std::string text =
      utf16_to_utf8(std::u16string_view(reinterpret_cast<char16_t*>(buffer), length));
  LocalFree(buffer);
  return text;
}

}  // namespace zavo::platform
