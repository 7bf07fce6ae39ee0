/*
 * Reads which user a process runs as and whether it is elevated, through objects that own the
 * Windows handles. A process object, for the current process or one opened by id, gives out an
 * access token, and the token answers with its user SID or its elevation. A token outlives the
 * process object it came from, since it holds a handle of its own. Failures come back as the
 * Windows error code, read before another call can replace it.
 */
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

  // The first call writes the byte count to `needed` and the second fills a buffer of that size.
  // If the count stays 0, the second call gets a null buffer, and its error is the one returned.
  Result<Sid, Win32Error> user_sid() override {
    DWORD needed = 0;
    // Asks for the size only; this call fails with ERROR_INSUFFICIENT_BUFFER by design.
    GetTokenInformation(token_, TokenUser, nullptr, 0, &needed);
    std::vector<std::uint8_t> buffer(needed, 0);
    if (!GetTokenInformation(token_, TokenUser, buffer.empty() ? nullptr : buffer.data(), needed,
                             &needed)) {
      return fail(static_cast<Win32Error>(GetLastError()));
    }
    // `User.Sid` points into this same buffer, so the bytes are copied out before it goes. The
    // length depends on the SID: with five sub-authorities it is 8 + 5 * 4 = 28 bytes.
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    const auto* first = static_cast<const std::uint8_t*>(user->User.Sid);
    return Sid{std::vector<std::uint8_t>(first, first + GetLengthSid(user->User.Sid))};
  }

  Result<std::uint32_t, Win32Error> elevation() override {
    TOKEN_ELEVATION elevation{};
    DWORD returned = 0;
    if (!GetTokenInformation(token_, TokenElevation, &elevation, sizeof elevation, &returned)) {
      return fail(static_cast<Win32Error>(GetLastError()));
    }
    return static_cast<std::uint32_t>(elevation.TokenIsElevated);
  }

 private:
  HANDLE token_;
};

Result<std::unique_ptr<AccessToken>, Win32Error> open_token_of(HANDLE process) {
  HANDLE token = nullptr;
  // TOKEN_QUERY is enough for both reads the token object makes; that object then closes the
  // handle.
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
    return fail(static_cast<Win32Error>(GetLastError()));
  }
  return std::unique_ptr<AccessToken>(std::make_unique<Win32AccessToken>(token));
}

class Win32ProcessHandle final : public ProcessHandle {
 public:
  // `owned` is false for the current process's pseudo handle, which is never closed.
  Win32ProcessHandle(HANDLE process, bool owned) : process_(process), owned_(owned) {}
  ~Win32ProcessHandle() override {
    if (owned_) CloseHandle(process_);
  }
  Win32ProcessHandle(const Win32ProcessHandle&) = delete;
  Win32ProcessHandle& operator=(const Win32ProcessHandle&) = delete;

  Result<std::unique_ptr<AccessToken>, Win32Error> open_token() override {
    return open_token_of(process_);
  }

 private:
  HANDLE process_;
  bool owned_;
};

}  // namespace

std::unique_ptr<ProcessHandle> Win32Security::current_process() {
  return std::make_unique<Win32ProcessHandle>(GetCurrentProcess(), false);
}

Result<std::unique_ptr<ProcessHandle>, Win32Error> Win32Security::open_process(
    std::uint32_t process_id) {
  // The limited right is granted for more processes than full query access, and OpenProcessToken
  // accepts it.
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (process == nullptr) return fail(static_cast<Win32Error>(GetLastError()));
  return std::unique_ptr<ProcessHandle>(std::make_unique<Win32ProcessHandle>(process, true));
}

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
  // wchar_t is 16 bits wide on Windows, so the text can be read as char16_t. It is copied before
  // LocalFree gives back the memory the conversion allocated.
  std::u16string result(reinterpret_cast<const char16_t*>(text));
  LocalFree(text);
  return result;
}

}  // namespace zavo::platform::win32
