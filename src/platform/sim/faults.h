#pragma once
// Scripted misbehaviour for the simulated machine, shared by every sim family.
//
// Each fallible sim call names its operation (`k_files_write`, `k_kernel_create_mutex`, ...,
// declared with each family) and asks `Faults` what to do before acting. A rule counts calls
// from the moment it is set: `fail(k_files_write, 1, 112)` makes the very next write fail with
// 112, `fail(op, 3, c)` lets two calls pass and fails the third. Codes are whatever the family
// speaks (Win32 error, HRESULT, DISP_CHANGE value), carried as 32 bits.
//
// Thread safety: every member may be called from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace zavo::platform::sim {

// The name of a fallible call, "family.member". Made only where a family declares its
// operations, so a misspelt one fails to build.
class FaultOperation {
 public:
  explicit constexpr FaultOperation(std::string_view name) : name_(name) {}
  constexpr std::string_view name() const { return name_; }
  friend constexpr bool operator==(FaultOperation, FaultOperation) = default;

 private:
  std::string_view name_;
};

struct FaultAction {
  std::optional<std::uint32_t> error;      // the call fails with this code
  Duration delay{};                        // the call takes this much virtual time first
  std::optional<std::size_t> short_write;  // a write stores at most this many bytes
};

class Faults {
 public:
  explicit Faults(Clock& clock) : clock_(clock) {}
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;

  // Call `call` (1 = the next one) of `operation` fails with `code`.
  void fail(FaultOperation operation, std::uint64_t call, std::uint32_t code);
  // Every call of `operation` from call `call` on fails with `code`, until `clear`.
  void fail_from(FaultOperation operation, std::uint64_t call, std::uint32_t code);
  // Call `call` of `operation` takes `delay` of virtual time before it acts.
  void delay(FaultOperation operation, std::uint64_t call, Duration delay);
  // Call `call` of a write operation stores at most `bytes` bytes and reports that count.
  void short_write(FaultOperation operation, std::uint64_t call, std::size_t bytes);
  // Drops every rule of `operation`.
  void clear(FaultOperation operation);
  // Drops every rule.
  void clear();

  // How many times `operation` was called since the machine started.
  std::uint64_t calls(FaultOperation operation) const;

  // Counts one call of `operation` and returns the rules that apply to it. The delay is not
  // applied; `check` does that.
  FaultAction next(FaultOperation operation);
  // Counts one call, spends its delay on the clock and returns the error to fail with, if any.
  std::optional<std::uint32_t> check(FaultOperation operation);

 private:
  enum class Kind { Fail, FailFrom, Delay, ShortWrite };
  struct Rule {
    Kind kind;
    std::uint64_t at;  // absolute call number
    std::uint32_t code = 0;
    Duration delay{};
    std::size_t bytes = 0;
  };
  struct Operation {
    std::uint64_t calls = 0;
    std::vector<Rule> rules;
  };
  void add(FaultOperation operation, Rule rule, std::uint64_t call);

  Clock& clock_;
  mutable std::mutex mutex_;
  std::map<std::string, Operation, std::less<>> operations_;
};

}  // namespace zavo::platform::sim
