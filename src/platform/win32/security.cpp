#include "platform/win32/security.h"

#include <windows.h>

// Needs the declarations of windows.h.
#include <sddl.h>

namespace zavo::platform::win32 {
namespace {

class Win32AccessToken final : public AccessToken {
 public:
  explicit Win32AccessToken(HANDLE token) : token_(token) {}
  ~Win32AccessToken() override { CloseHandle(token_); }
  Win32AccessToken(const Win32AccessToken&) = delete;
  Win32AccessToken& operator=(const Win32AccessToken&) = delete;

  Result<Sid, Win32Error> user_sid() override {
    DWORD needed = 0;
    // Asks for the size only; this call fails with ERROR_INSUFFICIENT_BUFFER by design.
    GetTokenInformation(token_, TokenUser, nullptr, 0, &needed);
    std::vector<std::uint8_t> buffer(needed, 0);
    if (!GetTokenInformation(token_, TokenUser, buffer.empty() ? nullptr : buffer.data(), needed,
                             &needed)) {
      return fail(static_cast<Win32Error>(GetLastError()));
    }
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    const auto* first = static_cast<const std::uint8_t*>(user->User.Sid);
    return Sid{std::vector<std::uint8_t>(first, first + GetLengthSid(user->User.Sid))};
  }

 private:
  HANDLE token_;
};

}  // namespace

Result<std::unique_ptr<AccessToken>, Win32Error> Win32Security::open_process_token() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return fail(static_cast<Win32Error>(GetLastError()));
  }
  return std::make_unique<Win32AccessToken>(token);
}

Result<std::u16string, Win32Error> Win32Security::sid_to_string(const Sid& sid) {
  // The SID is only read; the call's prototype lacks the const.
  std::vector<std::uint8_t> copy = sid.bytes;
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(static_cast<PSID>(copy.data()), &text)) {
    return fail(static_cast<Win32Error>(GetLastError()));
  }
  std::u16string result(reinterpret_cast<const char16_t*>(text));
  LocalFree(text);
  return result;
}

}  // namespace zavo::platform::win32
