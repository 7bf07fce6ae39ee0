#pragma once
// Texts for failed Windows calls, identical on every backend: the system's message for the
// code with trailing blanks and line breaks removed, a blank, and the HRESULT in parentheses.
#include <cstdint>
#include <string>

namespace zavo {

using Win32Error = std::uint32_t;
using HResult = std::uint32_t;

constexpr HResult hresult_from_win32(Win32Error code) {
  return static_cast<std::int32_t>(code) <= 0 ? code : ((code & 0x0000FFFFu) | 0x80070000u);
}

// The system's message for the code, trailing blanks and line breaks removed; empty when the
// system has none.
std::string system_message_text(HResult code);
// "<message> (0x8007XXXX)", or "0x8007XXXX" alone when the system has no message.
std::string hresult_text(HResult code);
inline std::string win32_error_text(Win32Error code) {
  return hresult_text(hresult_from_win32(code));
}

}  // namespace zavo
