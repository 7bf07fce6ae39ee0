/*
 * Works out where the cursor may be while mirror windows cover some displays, and where it goes
 * when it is pushed out of one. build_allowed_monitors checks the mirrors against the displays and
 * yields one constant AllowedMonitors, or null when no boundary can be drawn. The other functions
 * are queries that change nothing in it. Its targets, entries and windows share one index, the
 * mirror's position in the input, which mirror_at and exit_across_edge hand back.
 */
#include "input/navigation/allowed_monitors.h"

#include <algorithm>

namespace zavo::input {

namespace {

// The pointer leads into the caller's rectangles and is good only as long as they are. Where
// several hold the point, the first in the list wins.
const Rect* first_containing(std::span<const Rect> rects, Point point) {
  for (const Rect& rect : rects)
    if (contains(rect, point)) return &rect;
  return nullptr;
}

// The least rectangle holding every one of `rects`, which is not empty.
Rect bounding_rect(std::span<const Rect> rects) {
  Rect bounds = rects.front();
  for (const Rect& rect : rects) {
    bounds.left = std::min(bounds.left, rect.left);
    bounds.top = std::min(bounds.top, rect.top);
    bounds.right = std::max(bounds.right, rect.right);
    bounds.bottom = std::max(bounds.bottom, rect.bottom);
  }
  return bounds;
}

// Each target and source must be exactly one of the displays, and no two of them may overlap. Two
// mirrors showing the same source fail, as does a mirror whose target is its own source.
bool mirrors_fit_displays(std::span<const MirrorRects> mirrors, std::span<const Rect> displays) {
  std::vector<Rect> accepted;
  accepted.reserve(mirrors.size() * 2);
  auto accept = [&](const Rect& rect) {
    if (rect.empty()) return false;
    if (std::find(displays.begin(), displays.end(), rect) == displays.end()) return false;
    for (const Rect& earlier : accepted)
      if (overlaps(rect, earlier)) return false;
    accepted.push_back(rect);
    return true;
  };
  for (const MirrorRects& mirror : mirrors)
    if (!accept(mirror.target) || !accept(mirror.source)) return false;
  return true;
}

}  // namespace

std::shared_ptr<const AllowedMonitors> build_allowed_monitors(
    std::span<const MirrorRects> mirrors, std::span<const Rect> displays, bool displays_known,
    std::span<const platform::InputWindow> windows) {
  // Null stands for having no boundary, as when the displays could not be read or nothing is
  // mirrored.
  if (!displays_known || mirrors.empty()) return nullptr;
  if (std::any_of(displays.begin(), displays.end(), [](const Rect& r) { return r.empty(); }))
    return nullptr;
  if (!mirrors_fit_displays(mirrors, displays)) return nullptr;

  auto monitors = std::make_shared<AllowedMonitors>();
  monitors->entries.assign(mirrors.begin(), mirrors.end());
  for (const MirrorRects& mirror : mirrors) monitors->targets.push_back(mirror.target);
  // A display that a target overlaps is closed to the cursor. With displays A, B and V and a
  // mirror on B showing V, `allowed` becomes A and V, and `physical`, filled below, just A.
  for (const Rect& display : displays) {
    const bool covered = std::any_of(monitors->targets.begin(), monitors->targets.end(),
                                     [&](const Rect& target) { return overlaps(display, target); });
    if (!covered) monitors->allowed.push_back(display);
  }
  if (monitors->allowed.empty()) return nullptr;
  monitors->bounds = bounding_rect(monitors->allowed);
  if (!displays.empty()) monitors->desktop = bounding_rect(displays);
  for (const Rect& rect : monitors->allowed) {
    const bool shown_elsewhere = std::any_of(
        mirrors.begin(), mirrors.end(), [&](const MirrorRects& m) { return m.source == rect; });
    if (!shown_elsewhere) monitors->physical.push_back(rect);
  }
  monitors->displays.assign(displays.begin(), displays.end());
  // A mirror without a matching entry in `windows` keeps window 0; surplus windows are ignored.
  monitors->windows.assign(mirrors.size(), 0);
  for (std::size_t i = 0; i < mirrors.size() && i < windows.size(); ++i)
    monitors->windows[i] = windows[i];
  return monitors;
}

bool in_mirror_target(const AllowedMonitors& monitors, Point point) {
  return first_containing(monitors.targets, point) != nullptr;
}

// A point outside the targets comes back unchanged, even if it lies on no display. One inside goes
// to the nearest physical display, and to a virtual one only when there is no physical display.
Point clamp_to_allowed_monitors(const AllowedMonitors& monitors, Point point) {
  if (!in_mirror_target(monitors, point)) return point;
  const auto& choice = monitors.physical.empty() ? monitors.allowed : monitors.physical;
  return clamp_point(nearest_rect(choice, point), point);
}

// A cursor that was on an allowed display is held on that display, so it slides along the edge
// instead of jumping to whichever display is nearest.
Point clamp_from_previous(const AllowedMonitors& monitors, Point point,
                          std::optional<Point> previous) {
  if (previous) {
    if (const Rect* home = first_containing(monitors.allowed, *previous))
      return clamp_point(*home, point);
  }
  return clamp_to_allowed_monitors(monitors, point);
}

std::optional<Point> reached_point(const AllowedMonitors& monitors, Point point,
                                   std::optional<Rect> clip) {
  if (monitors.displays.empty()) {
    if (clip && !clip->empty()) point = clamp_point(*clip, point);
    return point;
  }
  // Windows holds the cursor inside the clip's part of the desktop's bounding rectangle (the
  // whole clip when it lies off the desktop), then on a monitor.
  Rect held = monitors.desktop;
  if (clip && !clip->empty()) {
    held = overlaps(*clip, held)
               ? Rect{std::max(clip->left, held.left), std::max(clip->top, held.top),
                      std::min(clip->right, held.right), std::min(clip->bottom, held.bottom)}
               : *clip;
  }
  // The bounding rectangle can have holes. With displays 0..1920 by 0..1080 and 1920..3200 by
  // 0..720, the point (2500, 900) is inside it but on no display, so there is no answer.
  point = clamp_point(held, point);
  if (first_containing(monitors.displays, point)) return point;
  return std::nullopt;
}

std::optional<std::size_t> mirror_at(const AllowedMonitors& monitors, Point point) {
  for (std::size_t i = 0; i < monitors.targets.size(); ++i)
    if (contains(monitors.targets[i], point)) return i;
  return std::nullopt;
}

// An unknown mirror index, or a push with no neighbour at the crossing, gives the default
// EdgeExit.
EdgeExit exit_across_edge(const AllowedMonitors& monitors, std::size_t mirror, Point beyond) {
  if (mirror >= monitors.targets.size()) return {};
  const Rect& from = monitors.targets[mirror];
  // The pushed point itself first: a display or target it lies on that touches the one being
  // left, at an edge or only at a corner, takes it as it is. A diagonal or fast push keeps both
  // of its axes so, and a display beyond a gap is never reached this way.
  const auto touches_target_being_left = [&](const Rect& other) {
    // Since right and bottom are exclusive, rectangles that share an edge have equal values there,
    // 1920 and 1920, so equality has to count as touching.
    return other.left <= from.right && from.left <= other.right && other.top <= from.bottom &&
           from.top <= other.bottom;
  };
  for (const Rect& display : monitors.physical)
    if (contains(display, beyond) && touches_target_being_left(display))
      return {EdgeExit::Kind::Physical, beyond, 0};
  for (std::size_t j = 0; j < monitors.targets.size(); ++j) {
    const Rect& other = monitors.targets[j];
    if (j != mirror && contains(other, beyond) && touches_target_being_left(other))
      return {EdgeExit::Kind::Mirror, beyond, j};
  }
  // The edges in the order left, right, top, bottom; the crossing is the pushed point held on
  // the edge's own line.
  enum Edge { Left, Right, Top, Bottom };
  // A diagonal push can cross two edges; they are tried in the order of the enum, and the first
  // with a neighbour decides.
  const bool crossed[] = {beyond.x < from.left, beyond.x >= from.right, beyond.y < from.top,
                          beyond.y >= from.bottom};
  const Point along = clamp_point(from, beyond);
  const auto adjoins_edge_at_crossing = [&](Edge edge, const Rect& other) {
    switch (edge) {
      case Left:
        return other.right == from.left && other.top <= along.y && along.y < other.bottom;
      case Right:
        return other.left == from.right && other.top <= along.y && along.y < other.bottom;
      case Top:
        return other.bottom == from.top && other.left <= along.x && along.x < other.right;
      case Bottom:
        return other.top == from.bottom && other.left <= along.x && along.x < other.right;
    }
    return false;
  };
  for (Edge edge : {Left, Right, Top, Bottom}) {
    if (!crossed[edge]) continue;
    // Only the crossed axis moves past the edge; the other stays where the target has it.
    const bool horizontal = edge == Left || edge == Right;
    // Leaving a target at 1920..3840 by 0..1080 towards (1900, 1200) crosses left and bottom. For
    // the left edge the pushed point is (1900, 1079), which a display 0..1920 of the same height
    // takes as it is. A push that overshoots the neighbour is clamped onto it.
    const Point pushed{horizontal ? beyond.x : along.x, horizontal ? along.y : beyond.y};
    for (const Rect& display : monitors.physical)
      if (adjoins_edge_at_crossing(edge, display))
        return {EdgeExit::Kind::Physical, clamp_point(display, pushed), 0};
    for (std::size_t j = 0; j < monitors.targets.size(); ++j)
      if (j != mirror && adjoins_edge_at_crossing(edge, monitors.targets[j]))
        return {EdgeExit::Kind::Mirror, clamp_point(monitors.targets[j], pushed), j};
  }
  return {};
}

}  // namespace zavo::input
