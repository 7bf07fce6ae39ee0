#pragma once
// A screenshot release: while a screen capture tool runs, every mirror window lets the cursor go
// to the physical screens, and takes it back once the tool has come and gone.
#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace zavo::input {

// What the end of the release gives back.
enum class ReleaseMode : std::uint8_t {
  Cursor,   // the cursor, to the virtual display
  Capture,  // the capture this window held
  Nothing,
};

// A restart keeps the stronger claim: the capture, else the cursor, else nothing.
constexpr ReleaseMode merge_release_mode(ReleaseMode kept, ReleaseMode fresh) {
  if (kept == ReleaseMode::Capture || fresh == ReleaseMode::Capture) return ReleaseMode::Capture;
  if (kept == ReleaseMode::Nothing && fresh == ReleaseMode::Nothing) return ReleaseMode::Nothing;
  return ReleaseMode::Cursor;
}

// What the probe of the tool found.
enum class ToolState : std::uint8_t { None = 0, Active = 1, Undetermined = 2 };

// The outcome of a tick's decision; a release keeps Return and GiveUp once reached.
enum class ReleaseDecision : std::uint8_t { Wait, Return, GiveUp, NoRelease };

struct ScreenshotRelease {
  platform::Instant started{};
  std::optional<platform::Instant> inactive_since;
  bool tool_seen = false;
  std::optional<ReleaseDecision> decision;  // Return or GiveUp, once reached
  std::uint64_t generation = 0;             // capture_generation at the start
  ReleaseMode mode = ReleaseMode::Nothing;
  // Since when the probes have been undetermined, once a tool was seen.
  std::optional<platform::Instant> undetermined_since;
};

// The tool must stay away this long, as the ticks see it, before the cursor returns.
inline constexpr platform::Duration k_tool_gone_for = std::chrono::milliseconds(100);
// Without any tool in this many whole seconds the release gives up; undetermined probes count
// as no tool here.
inline constexpr std::int64_t k_give_up_seconds = 5;
// Once a tool was seen, probes undetermined this long give up as well.
inline constexpr platform::Duration k_undetermined_for = std::chrono::seconds(30);

// Updates the release with one probe at `now`. An undetermined probe never leads to a return,
// only to a give-up.
ReleaseDecision decide_release(std::optional<ScreenshotRelease>& release, ToolState probe,
                               platform::Instant now);

}  // namespace zavo::input
