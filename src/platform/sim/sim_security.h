#pragma once
// The user the simulated machine's processes run as. The SID text is configured; the token,
// its user query and the string conversion can each be made to fail.
//
// Fault operations: the `k_security_...` constants below.
//
// Thread safety: every member may be called from any thread.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/security.h"
#include "platform/sim/faults.h"

namespace zavo::platform::sim {

inline constexpr FaultOperation k_security_open_process_token{"security.open_process_token"};
inline constexpr FaultOperation k_security_get_token_information{"security.get_token_information"};
inline constexpr FaultOperation k_security_convert_sid_to_string{"security.convert_sid_to_string"};

class Machine;
class Faults;

// The SID every sim process runs as, unless a test sets another.
inline constexpr char k_sim_user_sid[] = "S-1-5-21-3623811015-3361044348-30300820-1013";

class SimSecurity final : public Security {
 public:
  explicit SimSecurity(Machine& machine);

  Result<std::unique_ptr<AccessToken>, Win32Error> open_process_token() override;
  Result<std::u16string, Win32Error> sid_to_string(const Sid& sid) override;

  // What ConvertSidToStringSidW answers from now on; need not be valid UTF-16.
  void set_user_sid(std::u16string text);
  // Tokens opened and not yet closed.
  std::size_t open_tokens() const { return open_tokens_.load(); }

 private:
  friend class SimAccessToken;
  Faults& faults_;
  std::mutex mutex_;
  std::u16string sid_text_;
  std::atomic<std::size_t> open_tokens_{0};
};

}  // namespace zavo::platform::sim
