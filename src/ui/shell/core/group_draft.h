#pragma once
// The editable copy of one mapping group that the shell keeps for the window, and the group it
// resolves into.
#include <cstdint>
#include <optional>
#include <string>

#include "config/model.h"
#include "ui/logic/view_rules.h"
#include "ui/model/window_interface.h"
#include "virtual_display/geometry.h"

namespace zavo::ui::shell {

struct GroupDraft {
  std::uint32_t id = 0;  // 0 to 15, unique in the list; the virtual display's connector index
  bool stream_only = false;
  std::optional<std::string> target_id;  // a mirror group's physical target
  // The profile's shared reference, the same in every draft.
  std::optional<config::ReferenceSource> reference_source;
  std::optional<virtual_display::DisplayGeometry> reference_geometry;
  std::optional<virtual_display::SizingRequest> stored_sizing;
  // The stream-only screen form of the group.
  std::string width_text = default_stream_width_text();
  std::string height_text = default_stream_height_text();
  std::string diagonal_text;
  std::string refresh_text = "60";
  std::int32_t ratio_index = 0;
  std::int32_t direction_index = 0;
  std::string label = "—";
  bool full_frame_copy = false;
  bool static_refresh = false;
  std::optional<bool> high_performance_sampling;  // unset: the program-wide default
  std::uint8_t sizing_strategy = 0;
  // What the current run reported for the group; cleared when the mapping is idle.
  bool ready = false;
  bool output_error = false;
  std::uint8_t sunshine_state = 0;  // a SunshineState number
  std::optional<std::string> sunshine_display_name;
  std::optional<std::uint32_t> frame_rate;  // at most 999
  std::optional<std::uint16_t> sunshine_port;
  // Why the group's streaming host did not start, while the run lasts.
  std::optional<std::string> sunshine_error;

  // Forgets what the current run reported, as for an idle mapping.
  void clear_runtime() {
    ready = false;
    output_error = false;
    sunshine_state = sunshine_state_number(SunshineState::None);
    sunshine_display_name.reset();
    frame_rate.reset();
    sunshine_port.reset();
    sunshine_error.reset();
  }

  // A stream-only group whose streaming host has started on its port: its web panel may open.
  bool sunshine_web_ready() const {
    return sunshine_port && sunshine_state == sunshine_state_number(SunshineState::Started) &&
           ready && stream_only;
  }

  friend bool operator==(const GroupDraft&, const GroupDraft&) = default;
};

// A draft that passed the checks: the group as it is stored, and the virtual display it starts
// with (a stream-only group without sizing has none).
struct ResolvedGroup {
  config::GroupConfig group;
  std::optional<virtual_display::VirtualMode> planned_mode;
  virtual_display::Rotation planned_rotation = virtual_display::Rotation::Deg0;
  friend bool operator==(const ResolvedGroup&, const ResolvedGroup&) = default;
};

}  // namespace zavo::ui::shell
