#pragma once
// The state every input mapper of the process shares: the mirrors, the displays, where the
// cursor may go and the cursor clip the mappers set. One lock guards it; the low-level hooks
// only try that lock. The counters beside it are read without the lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "input/navigation/allowed_monitors.h"
#include "input/navigation/navigation_layout.h"
#include "platform/input.h"

namespace zavo::input {

struct MirrorEntry {
  platform::InputWindow window = 0;
  Rect target;
  Rect source;
  friend bool operator==(const MirrorEntry&, const MirrorEntry&) = default;
};

// The clip in force before the mappers first set their own, and whether it was the whole
// virtual screen (then the restore lifts the clip).
struct SavedClip {
  Rect rect;
  bool whole_screen = false;
};

struct CursorBoundaryState {
  std::optional<platform::InputWindow> restoring;
  std::optional<platform::InputWindow> screenshot_raw_endpoint;
  std::vector<MirrorEntry> mirrors;
  std::vector<Rect> display_rects;
  bool displays_known = false;
  std::uint64_t pause_depth = 0;
  std::shared_ptr<const AllowedMonitors> allowed;
  std::optional<NavigationLayout> navigation;
  bool clip_applied = false;
  Rect applied_clip;
  std::optional<Rect> capture_clip;
  std::optional<SavedClip> saved_clip;
  // A teardown could neither restore the clip nor lift it: the clip the mappers set may still
  // hold the cursor, and the next display refresh or display change lifts it again.
  bool release_pending = false;

  // `allowed` from `mirrors` and `display_rects`.
  void rebuild_allowed();
};

// The boundary lock with its state, and the counters outside it.
struct CursorBoundary {
  std::mutex lock;
  CursorBoundaryState state;  // guarded by `lock`
  std::atomic<platform::InputWindow> capture_owner{0};
  std::atomic<std::uint64_t> capture_generation{0};
  std::atomic<std::uint64_t> cursor_jump_tick{0};
  std::atomic<std::uint64_t> own_cursor_moves{0};
  // The mirror window an edge entry was posted to and has not reached yet; one post at a time.
  std::atomic<platform::InputWindow> entry_posted{0};
};

// The current clip and whether it covers the whole virtual screen.
struct CursorClip {
  Rect rect;
  bool whole_screen = false;
};
Result<CursorClip> read_cursor_clip(platform::Input& input);

// Whether a screenshot navigation is in force: it exists, the clip confines the cursor to the
// screen it shows, and no window is returning the cursor (that return moves it off the screens).
inline bool navigation_in_force(const CursorBoundaryState& state) {
  return state.navigation && !state.restoring && state.clip_applied &&
         state.applied_clip == state.navigation->pairs[state.navigation->index].shown_rect;
}

// Sets the clip the mirrors want, leaves alone a clip another program set and puts back what
// it found once nothing needs confining. The caller holds the boundary lock.
Status<std::string> clip_cursor_to_target(platform::Input& input, CursorBoundaryState& state);

// Lifts the cursor clip entirely after a restore that failed, so that the mappers' clip does not
// outlive them; a clip another program set since is theirs and stays. On failure the release is
// left pending. The caller holds the boundary lock.
Status<std::string> release_cursor_clip(platform::Input& input, CursorBoundaryState& state);

// Makes room in the mappers' own clip for a cursor placement at `point`. The caller holds the
// boundary lock.
Status<std::string> prepare_return_clip(platform::Input& input, CursorBoundaryState& state,
                                        Point point);

}  // namespace zavo::input
