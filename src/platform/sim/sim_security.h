#pragma once
// The user the simulated machine's processes run as, and whether each runs elevated (every
// process is, unless a test says otherwise). The SID text is configured; opening a process or a
// token, the token queries and the string conversion can each be made to fail.
//
// Fault operations: the `k_security_...` constants below.
//
// Thread safety: every member may be called from any thread.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/security.h"
#include "platform/sim/faults.h"

namespace zavo::platform::sim {

inline constexpr FaultOperation k_security_open_process_token{"security.open_process_token"};
inline constexpr FaultOperation k_security_get_token_information{"security.get_token_information"};
inline constexpr FaultOperation k_security_convert_sid_to_string{"security.convert_sid_to_string"};
inline constexpr FaultOperation k_security_open_process{"security.open_process"};

class Machine;
class Faults;

// The SID every sim process runs as, unless a test sets another.
inline constexpr char k_sim_user_sid[] = "S-1-5-21-3623811015-3361044348-30300820-1013";

class SimSecurity final : public Security {
 public:
  explicit SimSecurity(Machine& machine);

  Result<std::unique_ptr<AccessToken>, Win32Error> open_process_token() override;
  Result<std::u16string, Win32Error> sid_to_string(const Sid& sid) override;
  // The token and the current process are those of the calling thread's process (the main
  // one unless a `ProcessThread` says otherwise).
  std::unique_ptr<ProcessHandle> current_process() override;
  Result<std::unique_ptr<ProcessHandle>, Win32Error> open_process(
      std::uint32_t process_id) override;

  // What ConvertSidToStringSidW answers from now on; need not be valid UTF-16.
  void set_user_sid(std::u16string text);
  // Whether the process's token is elevated (TokenIsElevated 1 or 0).
  void set_elevated(std::uint32_t process_id, bool elevated);
  // Tokens and processes opened and not yet closed.
  std::size_t open_tokens() const { return open_tokens_.load(); }
  std::size_t open_processes() const { return open_processes_.load(); }

 private:
  friend class SimAccessToken;
  friend class SimProcessHandle;
  bool elevated(std::uint32_t process_id);

  Faults& faults_;
  std::mutex mutex_;
  std::u16string sid_text_;
  std::map<std::uint32_t, bool> elevated_;  // by process id; absent is elevated
  std::atomic<std::size_t> open_tokens_{0};
  std::atomic<std::size_t> open_processes_{0};
};

}  // namespace zavo::platform::sim
