#pragma once
#include <cstdint>

#include "platform/security.h"

namespace zavo::platform::posix {

// Linux users appear as the SIDs Unix users map to: S-1-22-1-<uid>.
class PosixSecurity final : public Security {
 public:
  Result<std::unique_ptr<AccessToken>, Win32Error> open_process_token() override;
  Result<std::u16string, Win32Error> sid_to_string(const Sid& sid) override;
  std::unique_ptr<ProcessHandle> current_process() override;
  Result<std::unique_ptr<ProcessHandle>, Win32Error> open_process(
      std::uint32_t process_id) override;
};

// The binary SID S-1-22-1-<uid>.
Sid unix_user_sid(std::uint32_t uid);

}  // namespace zavo::platform::posix
