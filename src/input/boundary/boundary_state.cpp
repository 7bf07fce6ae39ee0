/*
 * Keeps the system cursor clip in step with the shared boundary state. Each operation first reads
 * the clip in force and compares it with the last one recorded as applied; a difference means
 * another program has taken over. The clip found beforehand is saved on the first change and put
 * back later, while release is the fallback that lifts the clip outright.
 */
#include "input/boundary/boundary_state.h"
#include "base/result.h"

#include <algorithm>
#include <limits>

namespace zavo::input {

// Rectangles and windows go into parallel lists, so one index refers to the same mirror in both.
void CursorBoundaryState::rebuild_allowed() {
  std::vector<MirrorRects> rects;
  std::vector<platform::InputWindow> windows;
  rects.reserve(mirrors.size());
  windows.reserve(mirrors.size());
  for (const auto& entry : mirrors) {
    rects.push_back({entry.target, entry.source});
    windows.push_back(entry.window);
  }
  allowed = build_allowed_monitors(rects, display_rects, displays_known, windows);
}

Result<CursorClip> read_cursor_clip(platform::Input& input) {
  auto rect = input.clip_cursor_rect();
  if (!rect) return fail("GetClipCursor failed: " + platform::win32_error_text(rect.error()));
  const auto screen = input.virtual_screen();
  // Sizes below 2 count as 1, so a reported width of 0 at left 0 expects a right edge of 1. The
  // 64-bit type keeps the edge sums below from overflowing.
  const std::int64_t width = screen.width < 2 ? 1 : screen.width;
  const std::int64_t height = screen.height < 2 ? 1 : screen.height;
  const bool whole = rect->left == screen.left && rect->top == screen.top &&
                     rect->right == screen.left + width && rect->bottom == screen.top + height;
  return CursorClip{*rect, whole};
}

Status<std::string> clip_cursor_to_target(platform::Input& input, CursorBoundaryState& state) {
  auto current = read_cursor_clip(input);
  if (!current) return fail(current.error());
  const Rect found = current->rect;
  if (state.clip_applied && found != state.applied_clip) {
    // Another program moved the clip: it is theirs now.
    state.clip_applied = false;
    // Forgetting the saved clip stops a later restore from overwriting the other program's clip
    // with an older one.
    state.saved_clip.reset();
  }
  // While a clip is saved, the current one may be the mappers' own narrower rectangle, so the
  // saved one decides whether the cursor was free.
  const bool free = state.saved_clip ? state.saved_clip->whole_screen : current->whole_screen;

  std::optional<Rect> target;
  if (free && state.navigation)
    target = state.navigation->pairs[state.navigation->index].shown_rect;
  // A capture clip overrides navigation and applies even when the cursor was already confined.
  if (state.capture_clip) target = state.capture_clip;
  std::optional<Rect> bounds;
  if (free && state.allowed) bounds = state.allowed->bounds;
  // A pause drops only the mirrors' bounds; a navigation or capture target still confines the
  // cursor.
  const std::optional<Rect> wanted = state.pause_depth > 0 ? target : (target ? target : bounds);

  if (!state.saved_clip) {
    if (!wanted) return {};
    if (auto set = input.clip_cursor(*wanted); !set)
      return fail("ClipCursor failed: " + platform::win32_error_text(set.error()));
    // Recorded only after the system call succeeded, so a failure leaves the state as it was.
    // `found` was read before the change and is what a restore needs.
    state.saved_clip = SavedClip{found, current->whole_screen};
    state.clip_applied = true;
    state.applied_clip = *wanted;
    state.release_pending = false;
    return {};
  }
  if (wanted) {
    if (found != *wanted) {
      if (auto set = input.clip_cursor(*wanted); !set)
        return fail("ClipCursor failed: " + platform::win32_error_text(set.error()));
    }
    state.clip_applied = true;
    state.applied_clip = *wanted;
    state.release_pending = false;
    return {};
  }
  const std::optional<Rect> restore =
      state.saved_clip->whole_screen ? std::nullopt : std::optional<Rect>(state.saved_clip->rect);
  // On failure the saved clip is kept, so a later call can try the restore again.
  if (auto set = input.clip_cursor(restore); !set)
    return fail("ClipCursor restore failed: " + platform::win32_error_text(set.error()));
  state.saved_clip.reset();
  state.clip_applied = false;
  state.release_pending = false;
  return {};
}

Status<std::string> release_cursor_clip(platform::Input& input, CursorBoundaryState& state) {
  const auto current = read_cursor_clip(input);
  // If the clip cannot be read, it is not taken as another program's and the lift goes ahead.
  const bool theirs = current && (!state.clip_applied || current->rect != state.applied_clip);
  if (!theirs) {
    if (auto set = input.clip_cursor(std::nullopt); !set) {
      // The applied clip stays recorded, so a retry can still tell whether the clip in force is
      // the mappers' own.
      state.release_pending = true;
      return fail("ClipCursor failed: " + platform::win32_error_text(set.error()));
    }
  }
  state.saved_clip.reset();
  state.clip_applied = false;
  state.release_pending = false;
  return {};
}

Status<std::string> prepare_return_clip(platform::Input& input, CursorBoundaryState& state,
                                        Point point) {
  auto current = read_cursor_clip(input);
  if (!current) return fail(current.error());
  const Rect clip = current->rect;
  if (!state.clip_applied || clip != state.applied_clip) {
    if (state.clip_applied) {
      state.clip_applied = false;
      state.saved_clip.reset();
    }
    if (current->whole_screen) return {};
    return fail(std::string("cursor clip is controlled by another application"));
  }
  constexpr auto k_max = std::numeric_limits<std::int32_t>::max();
  // The widened rectangle uses the coordinate plus 1, which would overflow at this value.
  if (point.x == k_max || point.y == k_max)
    return fail(std::string("screenshot return point is out of range"));
  if (contains(clip, point)) return {};
  // Right and bottom edges are exclusive, hence the 1: clip {0, 0, 100, 100} with point (150, 20)
  // grows to {0, 0, 151, 100}.
  const Rect grown{std::min(clip.left, point.x), std::min(clip.top, point.y),
                   std::max(clip.right, point.x + 1), std::max(clip.bottom, point.y + 1)};
  if (auto set = input.clip_cursor(grown); !set)
    return fail("ClipCursor return preparation failed: " + platform::win32_error_text(set.error()));
  // Recording the widened clip keeps the next comparison from mistaking it for another program's.
  // The saved clip is untouched, so the original can still be restored.
  state.applied_clip = grown;
  state.clip_applied = true;
  return {};
}

}  // namespace zavo::input
