#pragma once
// The one error of every mapping-session operation: the step that failed, the group concerned,
// the message, and whether the cleanup after it left something behind.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/result.h"
#include "display/display_info.h"
#include "virtual_display/startup_cancel.h"
#include "virtual_display/virtual_display_device.h"

namespace zavo::mapping {

// The steps a session operation can fail in.
inline constexpr std::string_view k_stage_plan = "plan";
inline constexpr std::string_view k_stage_mode = "mode";
inline constexpr std::string_view k_stage_cancelled = "cancelled";
inline constexpr std::string_view k_stage_target = "target";
inline constexpr std::string_view k_stage_session_gate = "session-gate";
inline constexpr std::string_view k_stage_device = "device";
inline constexpr std::string_view k_stage_topology = "topology";
inline constexpr std::string_view k_stage_windows = "windows";
inline constexpr std::string_view k_stage_first_frame = "first-frame";
inline constexpr std::string_view k_stage_stop = "stop";
inline constexpr std::string_view k_stage_recovery = "recovery";
inline constexpr std::string_view k_stage_renderer_stop = "renderer-stop";
inline constexpr std::string_view k_stage_window_scanner = "window-scanner";

struct MappingError {
  std::string_view stage;  // one of the k_stage_* texts
  std::optional<std::uint32_t> group_id;
  std::string message;
  bool cleanup_incomplete = false;
  // Only a recovery restart whose renderer lost access to the duplicated desktop.
  bool retryable = false;

  // "group 3 mode: …", or "plan: …" without a group.
  std::string display() const;
  // MappingError { stage: "…", group_id: 3, message: "…", cleanup_incomplete: false, … }
  std::string debug() const;

  friend bool operator==(const MappingError&, const MappingError&) = default;
};

std::ostream& operator<<(std::ostream& out, const MappingError& error);

MappingError mapping_error(std::string_view stage, const display::DisplayError& error);
MappingError group_mapping_error(std::uint32_t group_id, std::string_view stage,
                                 std::string message);
MappingError group_display_error(std::uint32_t group_id, std::string_view stage,
                                 const display::DisplayError& error);
// Stage "device": the device creation's Windows error in its display form.
MappingError device_mapping_error(const virtual_display::WindowsError& error);
// Stage "cancelled": "mapping startup was cancelled".
MappingError cancelled_error();
// Nothing while the flag is clear, else the cancelled error.
Status<MappingError> check_start_cancelled(const virtual_display::StartupCancel& cancel);
// Stage "recovery": the group's virtual source disappeared while its renderer was recovering.
MappingError recovery_stage_error(std::uint32_t group_id);
// Marks the error's cleanup as incomplete and appends "; rollback was incomplete: <text>".
MappingError append_incomplete_cleanup(MappingError error, std::string_view text);
// The same, with the second error's display form as the text.
MappingError append_incomplete_rollback(MappingError error, const MappingError& rollback);

}  // namespace zavo::mapping
