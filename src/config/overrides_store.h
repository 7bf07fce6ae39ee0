#pragma once
// Per-display corrections the user enters (diagonal, aspect ratio, refresh), kept in
// "display-overrides-v1.json" beside the profile store and applied whichever profile is active.
// The file takes no named lock; the UI shell serialises its own access.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"
#include "virtual_display/geometry.h"

namespace zavo::config {

inline constexpr std::size_t k_max_display_overrides = 256;
inline constexpr std::string_view k_invalid_overrides_suffix = ".invalid";

struct DisplayOverride {
  std::string display_id;
  double diagonal_inches = 0.0;
  std::optional<virtual_display::AspectRatio> aspect_ratio;
  friend bool operator==(const DisplayOverride&, const DisplayOverride&) = default;
};

struct DisplayRefreshOverride {
  std::string display_id;
  std::uint32_t refresh_millihz = 0;
  friend bool operator==(const DisplayRefreshOverride&, const DisplayRefreshOverride&) = default;
};

struct DisplayOverrides {
  std::uint32_t version = 1;
  std::vector<DisplayOverride> displays;              // sorted by id, letters folded
  std::vector<DisplayRefreshOverride> refresh_rates;  // in the order they were added
  friend bool operator==(const DisplayOverrides&, const DisplayOverrides&) = default;
};

struct LoadedDisplayOverrides {
  DisplayOverrides overrides;
  // The file exists but is not a valid set; `overrides` is then the empty set.
  std::optional<std::string> warning;
};

// An absent file (or folder) gives the empty set; an unusable one the empty set and a warning.
// Never writes, renames or removes the file.
Result<LoadedDisplayOverrides> load_display_overrides(platform::Platform& platform,
                                                      std::string_view path);
// Validates, then replaces the file atomically. A file there that is not a valid set is first
// kept as "<path>.invalid", so what the user had is not lost with the first save.
Status<> save_display_overrides(platform::Platform& platform, std::string_view path,
                                const DisplayOverrides& overrides);

Status<> validate_display_overrides(const DisplayOverrides& overrides);
Status<> validate_display_override(std::string_view display_id, double diagonal_inches,
                                   const std::optional<virtual_display::AspectRatio>& aspect_ratio);

Status<> set_display_override(DisplayOverrides& overrides, std::string_view display_id,
                              double diagonal_inches,
                              std::optional<virtual_display::AspectRatio> aspect_ratio);
// Without a rate the display's refresh override is removed.
Status<> set_display_refresh_override(DisplayOverrides& overrides, std::string_view display_id,
                                      std::optional<std::uint32_t> refresh_millihz);

// The JSON document of the file, as read and as written (without the final line feed).
Result<DisplayOverrides> parse_display_overrides(std::string_view bytes);
std::string print_display_overrides_json(const DisplayOverrides& overrides);

}  // namespace zavo::config
