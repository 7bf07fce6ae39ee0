#include "input/navigation/allowed_monitors.h"

#include <algorithm>

namespace zavo::input {

namespace {

const Rect* first_containing(std::span<const Rect> rects, Point point) {
  for (const Rect& rect : rects)
    if (contains(rect, point)) return &rect;
  return nullptr;
}

bool mirrors_fit_displays(std::span<const MirrorRects> mirrors, std::span<const Rect> displays) {
  std::vector<Rect> accepted;
  accepted.reserve(mirrors.size() * 2);
  auto accept = [&](const Rect& rect) {
    if (is_empty(rect)) return false;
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

std::shared_ptr<const AllowedMonitors> build_allowed_monitors(std::span<const MirrorRects> mirrors,
                                                              std::span<const Rect> displays,
                                                              bool displays_known) {
  if (!displays_known || mirrors.empty()) return nullptr;
  if (std::any_of(displays.begin(), displays.end(), [](const Rect& r) { return is_empty(r); }))
    return nullptr;
  if (!mirrors_fit_displays(mirrors, displays)) return nullptr;

  auto monitors = std::make_shared<AllowedMonitors>();
  monitors->entries.assign(mirrors.begin(), mirrors.end());
  for (const MirrorRects& mirror : mirrors) monitors->targets.push_back(mirror.target);
  for (const Rect& display : displays) {
    const bool covered = std::any_of(monitors->targets.begin(), monitors->targets.end(),
                                     [&](const Rect& target) { return overlaps(display, target); });
    if (!covered) monitors->allowed.push_back(display);
  }
  if (monitors->allowed.empty()) return nullptr;
  Rect bounds = monitors->allowed.front();
  for (const Rect& rect : monitors->allowed) {
    bounds.left = std::min(bounds.left, rect.left);
    bounds.top = std::min(bounds.top, rect.top);
    bounds.right = std::max(bounds.right, rect.right);
    bounds.bottom = std::max(bounds.bottom, rect.bottom);
  }
  monitors->bounds = bounds;
  return monitors;
}

bool in_mirror_target(const AllowedMonitors& monitors, Point point) {
  return first_containing(monitors.targets, point) != nullptr;
}

Point clamp_to_allowed_monitors(const AllowedMonitors& monitors, Point point) {
  if (!in_mirror_target(monitors, point)) return point;
  return clamp_point(nearest_rect(monitors.allowed, point), point);
}

Point clamp_from_previous(const AllowedMonitors& monitors, Point point,
                          std::optional<Point> previous) {
  if (previous) {
    if (const Rect* home = first_containing(monitors.allowed, *previous))
      return clamp_point(*home, point);
  }
  return clamp_to_allowed_monitors(monitors, point);
}

}  // namespace zavo::input
