/*
 * Declares the Windows side of process and token queries; the handles come back as owning
 * pointers, so dropping the pointer ends their use.
 */
#pragma once
#include "platform/security.h"

namespace zavo::platform::win32 {

class Win32Security final : public Security {
 public:
  Result<std::unique_ptr<AccessToken>, Win32Error> open_process_token() override;
  Result<std::u16string, Win32Error> sid_to_string(const Sid& sid) override;
  std::unique_ptr<ProcessHandle> current_process() override;
  Result<std::unique_ptr<ProcessHandle>, Win32Error> open_process(
      std::uint32_t process_id) override;
};

}  // namespace zavo::platform::win32
