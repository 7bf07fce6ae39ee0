#pragma once
// The identity a process runs as: its token, the user's SID and whether it is elevated.
//
// Thread safety: every member may be called from any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/errors.h"

namespace zavo::platform {

// A SID in its binary form, as a token reports it.
struct Sid {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const Sid&, const Sid&) = default;
};

class AccessToken {
 public:
  virtual ~AccessToken() = default;  // CloseHandle; a failed close is ignored
  // GetTokenInformation(TokenUser): first for the size needed (that call's failure is expected),
  // then into a zeroed buffer of that size; the SID of the token's user.
  virtual Result<Sid, Win32Error> user_sid() = 0;
  // GetTokenInformation(TokenElevation) into a 4-byte TOKEN_ELEVATION: its TokenIsElevated.
  virtual Result<std::uint32_t, Win32Error> elevation() = 0;
};

// A process opened for queries.
class ProcessHandle {
 public:
  virtual ~ProcessHandle() = default;  // CloseHandle; a failed close is ignored
  // OpenProcessToken(process, TOKEN_QUERY).
  virtual Result<std::unique_ptr<AccessToken>, Win32Error> open_token() = 0;
};

class Security {
 public:
  virtual ~Security() = default;
  // OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY).
  virtual Result<std::unique_ptr<AccessToken>, Win32Error> open_process_token() = 0;
  // ConvertSidToStringSidW; the system-allocated string is freed before returning. The text is
  // handed back as the system gave it, valid UTF-16 or not.
  virtual Result<std::u16string, Win32Error> sid_to_string(const Sid& sid) = 0;
  // GetCurrentProcess: this process.
  virtual std::unique_ptr<ProcessHandle> current_process() = 0;
  // OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id).
  virtual Result<std::unique_ptr<ProcessHandle>, Win32Error> open_process(
      std::uint32_t process_id) = 0;
};

}  // namespace zavo::platform
