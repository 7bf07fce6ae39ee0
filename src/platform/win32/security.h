#pragma once
#include "platform/security.h"

namespace zavo::platform::win32 {

class Win32Security final : public Security {
 public:
  Result<std::unique_ptr<AccessToken>, Win32Error> open_process_token() override;
  Result<std::u16string, Win32Error> sid_to_string(const Sid& sid) override;
};

}  // namespace zavo::platform::win32
