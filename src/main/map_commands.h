#pragma once
// `zavo map` and `zavo plan`: the checks before a mapping session starts, the session's events
// on the console, and holding the session until it is stopped.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "diagnostics/log.h"
#include "main/cli.h"
#include "main/console_error.h"
#include "mapping/mapping_error.h"
#include "mapping/plan.h"
#include "mapping/session.h"
#include "platform/clock.h"

namespace zavo::cli {

// The failure of a check `map` makes before it starts a session. The stage is "config",
// "target", "geometry", "mode" or the stage of a plan check.
struct MapPreflightError {
  std::string stage;
  std::string message;

  // "config: Output 1 has no saved target display".
  std::string display() const;
  // MapPreflightError { stage: "config", message: "…" }
  std::string debug() const;
  ConsoleError to_console_error() const;

  friend bool operator==(const MapPreflightError&, const MapPreflightError&) = default;
};

MapPreflightError map_preflight_error(std::string_view stage, std::string_view error_text);

// The console's form of a mapping error: its display form, and its debug form with the texts
// escaped as every console text is.
ConsoleError mapping_console_error(const mapping::MappingError& error);

// A duration in milliseconds: an optional "+" and decimal digits, at most the largest unsigned
// 64-bit value.
Result<std::uint64_t, ParseIntKind> parse_hold_ms(std::string_view text);

struct MapOptions {
  std::optional<std::string> target;
  std::optional<std::uint64_t> hold_ms;
};

// Reads `map`'s options; a repeated or unknown option is a usage error.
Result<MapOptions, ConsoleError> read_map_options(Arguments arguments);

// The target display's refresh in millihertz, from a fresh reading of the displays.
Result<std::uint32_t, MapPreflightError> target_refresh_millihz(platform::Platform& platform,
                                                                std::string_view target);

// The plan of checked groups; the check's error otherwise.
Result<mapping::MappingPlan, mapping::MappingError> new_mapping_plan(
    std::vector<mapping::MappingGroupRequest> groups);

// The one-group plan `map` runs: the target and the saved group's settings for it. A failure
// is logged under "mapping" with its stage before it is returned.
Result<mapping::MappingPlan, MapPreflightError> map_preflight(
    platform::Platform& platform, const std::optional<std::string>& target,
    const diagnostics::MappingSessionId& session);

// Logs the error under "mapping" with its own stage, then hands it back.
mapping::MappingError log_mapping_error(const diagnostics::MappingSessionId& session,
                                        mapping::MappingError error);

// The session's events as `map` shows them: frame rates, lost desktops, renderer errors.
void print_map_event(const Console& console, const diagnostics::MappingSessionId& session,
                     const mapping::SessionEvent& event);
// The session's events as `plan run` shows them: each group's ready line besides, per group.
void print_plan_run_event(const Console& console, const diagnostics::MappingSessionId& session,
                          const mapping::SessionEvent& event);

// The console interrupt while a session runs: raised from the watch's thread, waited for by the
// hold.
class HoldInterrupt {
 public:
  void raise();
  bool raised();
  // Waits on `clock` for the interrupt until `deadline`; true when it came.
  bool wait_until(platform::Clock& clock, platform::Instant deadline);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// Waits out the hold; without one, asks for Enter and reads one line (the end of input counts
// as a line). The interrupt ends either at once.
Status<ConsoleError> hold_mapping(const Console& console, std::optional<std::uint64_t> hold_ms,
                                  HoldInterrupt& interrupt);

CommandResult run_map(const Console& console, Arguments arguments);
CommandResult run_plan(const Console& console, Arguments arguments);

}  // namespace zavo::cli
