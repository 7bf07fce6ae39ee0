#pragma once
// The configuration as the system holds it in memory: the profile store with its profiles, each
// profile's configuration of mapping groups, and the validation that guards every stored
// configuration. Plain values; copying a record copies its texts and lists.
//
// Display ids and profile ids are compared ignoring ASCII letter case and are never trimmed for
// comparison. The limits (3 profiles, 16 groups, ids 0 to 15, 32-character profile ids, stream
// screens of 16384 pixels a side) are enforced by the validation, not by the types.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "virtual_display/geometry.h"

namespace zavo::config {

using virtual_display::AspectRatio;
using virtual_display::DiagonalMm;
using virtual_display::DimensionsMm;
using virtual_display::DisplayGeometry;
using virtual_display::PhysicalMeasurement;
using virtual_display::PixelSize;
using virtual_display::Rotation;
using virtual_display::SizingRequest;
using virtual_display::SizingStrategy;

inline constexpr std::uint32_t k_app_config_version = 2;
inline constexpr std::uint32_t k_config_profiles_version = 1;
inline constexpr std::size_t k_max_groups = 16;
inline constexpr std::uint32_t k_max_group_id = 15;
inline constexpr std::size_t k_max_profiles = 3;
inline constexpr std::size_t k_max_profile_id_length = 32;
inline constexpr std::uint32_t k_max_stream_side = 16384;

// The renderer switches of a mirror group. The default is unset, false, false.
struct RenderingOptions {
  std::optional<bool> high_performance_sampling;  // unset: the renderer's per-process default
  bool full_frame_copy = false;
  bool static_refresh = false;
  friend bool operator==(const RenderingOptions&, const RenderingOptions&) = default;
};

// The screen of a remote viewer that a stream-only group describes.
struct StoredStreamScreenConfig {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<double> diagonal_inches;
  std::uint32_t refresh_millihz = 0;
  AspectRatio aspect_ratio;  // a file may leave it out; the reader then takes width:height
  Rotation rotation = Rotation::Deg0;
  friend bool operator==(const StoredStreamScreenConfig&,
                         const StoredStreamScreenConfig&) = default;
};

// A reference display described by hand.
struct ManualReference {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double diagonal_inches = 0.0;
  std::optional<AspectRatio> aspect_ratio;
  Rotation rotation = Rotation::Deg0;
  friend bool operator==(const ManualReference&, const ManualReference&) = default;
};

// Where a group's virtual display is shown.
struct GroupRouteConfig {
  // On a physical display; no target_id means none has been saved yet.
  struct Mirror {
    std::optional<std::string> target_id;
    friend bool operator==(const Mirror&, const Mirror&) = default;
  };
  // On the screen of a remote viewer, through the game-streaming host.
  struct StreamOnly {
    StoredStreamScreenConfig screen;
    friend bool operator==(const StreamOnly&, const StreamOnly&) = default;
  };

  std::variant<Mirror, StreamOnly> value;

  const Mirror* mirror() const { return std::get_if<Mirror>(&value); }
  const StreamOnly* stream_only() const { return std::get_if<StreamOnly>(&value); }
  friend bool operator==(const GroupRouteConfig&, const GroupRouteConfig&) = default;
};

// Whose pixel density a group reproduces.
struct ReferenceSource {
  // A display's measured geometry, by display id.
  struct Display {
    std::string id;
    friend bool operator==(const Display&, const Display&) = default;
  };
  // The group's manual_reference.
  struct Manual {
    friend bool operator==(const Manual&, const Manual&) = default;
  };

  std::variant<Display, Manual> value;

  const Display* display() const { return std::get_if<Display>(&value); }
  bool is_manual() const { return std::holds_alternative<Manual>(value); }
  friend bool operator==(const ReferenceSource&, const ReferenceSource&) = default;
};

// One mapping group; `id` is also its virtual display's connector index.
struct GroupConfig {
  std::uint32_t id = 0;
  GroupRouteConfig route;
  RenderingOptions rendering;
  std::optional<ReferenceSource> reference_source;
  std::optional<SizingRequest> sizing;
  std::optional<ManualReference> manual_reference;
  std::optional<SizingStrategy> sizing_strategy;
  friend bool operator==(const GroupConfig&, const GroupConfig&) = default;
};

// One configuration.
struct AppConfig {
  std::uint32_t version = k_app_config_version;
  std::vector<GroupConfig> groups;
  std::optional<std::uint32_t> selected_group_id;
  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

// One named configuration.
struct ConfigProfile {
  std::string id;
  std::uint64_t revision = 1;  // never 0 in a valid store
  AppConfig config;
  friend bool operator==(const ConfigProfile&, const ConfigProfile&) = default;
};

// The profile store.
struct ConfigProfiles {
  std::uint32_t version = k_config_profiles_version;
  std::string active_profile;
  bool launch_intro_disabled = false;
  bool auto_map_on_login = false;
  std::vector<ConfigProfile> profiles;
  friend bool operator==(const ConfigProfiles&, const ConfigProfiles&) = default;
};

// Version 2, one group 0 mirroring to no saved target with default rendering, group 0 selected.
AppConfig default_app_config();

// Both validations stop at the first rule that fails and give its message.
Status<> validate_app_config(const AppConfig& config);
Status<> validate_config_profiles(const ConfigProfiles& profiles);
// 1 to 32 bytes, each an ASCII letter, digit, "_" or "-".
Status<> validate_profile_id(std::string_view id);

}  // namespace zavo::config
