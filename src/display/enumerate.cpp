/*
 * Reads the active displays from the Windows display configuration in whole attempts. Each attempt
 * queries the paths and modes, then turns every path into a display by asking for names, the
 * current desktop mode and, on request, monitor details. The topology can change between those
 * calls, so an error in one path discards the attempt and the read starts over after a pause. The
 * caller gets the displays of one complete pass or the last error, not a mixture of passes.
 */
#include "display/enumerate.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/text.h"
#include "display/edid.h"
#include "display/identity.h"
#include "platform/clock.h"

namespace zavo::display {
namespace {

using platform::DisplayConfig;
using platform::ModeInfo;
using platform::MonitorDevices;
using platform::PathInfo;

// Every failed attempt is followed by the pause, so a read that fails throughout sleeps 100 ms in
// total. Within an attempt, the repeated queries follow each other without a pause.
constexpr int k_attempts = 5;
constexpr int k_queries_per_attempt = 3;
constexpr auto k_retry_pause = std::chrono::milliseconds(20);

// The virtual display device, as an interface path and as an instance path.
constexpr std::string_view k_virtual_adapter_markers[] = {"swd#zavo#virtualdisplay-01",
                                                          "swd\\zavo\\virtualdisplay-01"};

// Together with the tail bytes and two fixed middle fields, this recognises a container id that
// carries a connector number.
constexpr std::uint32_t k_connector_xor = 0x67453031;
constexpr std::uint8_t k_connector_tail[8] = {0x8F, 0x0B, 0x72, 0x1D, 0xB4, 0x61, 0x62, 0x42};
constexpr std::uint32_t k_max_connector = 15;

Rotation rotation_from_orientation(std::uint32_t orientation) {
  switch (orientation) {
    case 1:
      return Rotation::Deg90;
    case 2:
      return Rotation::Deg180;
    case 3:
      return Rotation::Deg270;
    // Covers orientation 0 and any value outside the four Windows defines.
    default:
      return Rotation::Deg0;
  }
}

std::string diagonal_label(double width_mm, double height_mm) {
  // The diagonal in millimetres over 25.4 mm per inch: 597 x 336 mm gives "27.0-inch display".
  const double inches = std::hypot(width_mm, height_mm) / 25.4;
  return to_fixed(inches, 1) + "-inch display";
}

bool is_virtual_adapter(std::string_view adapter_path) {
  // The markers are in lower case, so the path is lowered before the search; they may appear
  // anywhere in it.
  const std::string lowered = ascii_lowercase(adapter_path);
  for (std::string_view marker : k_virtual_adapter_markers)
    if (lowered.find(marker) != std::string::npos) return true;
  return false;
}

// Every failure on the way gives an empty result, which read_path_display turns into an error for
// the attempt.
std::optional<std::uint32_t> virtual_connector(MonitorDevices& devices, std::string_view id) {
  auto monitor = open_monitor_device(devices, id);
  if (!monitor) return std::nullopt;
  auto property =
      monitor->set->device_property(monitor->device, platform::k_devpkey_device_container_id, 16);
  monitor.reset();
  if (!property) return std::nullopt;
  return connector_from_container_id(*property);
}

struct MonitorDetails {
  std::string instance_id;
  std::optional<std::vector<std::uint8_t>> edid;
};

// Works as best it can: a monitor that cannot be opened, or lacks an instance id or EDID, leaves
// the matching field empty and does not fail the display.
MonitorDetails read_monitor_details(MonitorDevices& devices, std::string_view id) {
  MonitorDetails details;
  auto monitor = open_monitor_device(devices, id);
  if (!monitor) return details;
  auto& set = *monitor->set;
  const std::uint32_t length = set.instance_id_required_length(monitor->device);
  if (length != 0) {
    if (auto units = set.instance_id(monitor->device, length))
      details.instance_id = fixed_utf16_text(*units);
  }
  // The EDID is read from the device's own registry key, and accepted only as a non-empty binary
  // value.
  if (auto key = set.open_dev_reg_key(monitor->device, platform::k_dics_flag_global, 0,
                                      platform::k_direg_dev, platform::k_key_read)) {
    auto info = (*key)->query_value_info("EDID");
    if (info && info->type == platform::k_reg_binary && info->size != 0) {
      if (auto bytes = (*key)->query_value("EDID", info->size)) {
        // Cuts off anything beyond the size reported by the earlier query.
        if (bytes->size() > info->size) bytes->resize(info->size);
        details.edid = std::move(*bytes);
      }
    }
  }
  return details;
}

using Attempt = Result<std::vector<DisplayInfo>, std::string>;

struct ActivePaths {
  std::vector<PathInfo> paths;
  std::vector<ModeInfo> modes;
};

// The active paths and their modes. A topology that changes between the size query and the
// query answers "insufficient buffer"; it is asked again a few times before the attempt fails.
Result<ActivePaths, std::string> query_active_paths(DisplayConfig& config) {
  ActivePaths active;
  // Only an insufficient buffer leads to another round; every other outcome returns.
  for (int query = 1;; ++query) {
    auto sizes = config.get_buffer_sizes(platform::k_qdc_only_active_paths);
    if (!sizes) return fail(call_failure_message("GetDisplayConfigBufferSizes", sizes.error()));
    // Sized afresh in each round, because the counts may have changed since the last one.
    active.paths.assign(sizes->paths, PathInfo{});
    active.modes.assign(sizes->modes, ModeInfo{});
    const auto result = config.query(platform::k_qdc_only_active_paths, active.paths, active.modes);
    if (result.status == platform::k_error_insufficient_buffer) {
      if (query == k_queries_per_attempt)
        return fail(std::string("display topology kept changing while it was read"));
      continue;
    }
    if (result.status != 0) return fail(call_failure_message("QueryDisplayConfig", result.status));
    // The query may fill fewer entries than were sized: with room for 4 paths and 3 returned, the
    // blank fourth is dropped. The minimum keeps a larger count from adding blank entries.
    active.paths.resize(std::min<std::size_t>(result.paths, active.paths.size()));
    active.modes.resize(std::min<std::size_t>(result.modes, active.modes.size()));
    return active;
  }
}

// The display one active path shows; none for a path without a source mode.
Result<std::optional<DisplayInfo>, std::string> read_path_display(
    platform::Platform& platform, const PathInfo& path, const std::vector<ModeInfo>& modes,
    bool with_details) {
  DisplayConfig& config = *platform.display_config;
  // A failed name lookup is an error and ends the attempt, while a missing source mode further
  // down gives an empty optional and skips just this path.
  auto source = config.source_name(path.source.adapter_id, path.source.id);
  if (!source)
    return fail(call_failure_message("DisplayConfigGetDeviceInfo(source)", source.error()));
  auto target = config.target_name(path.target.adapter_id, path.target.id);
  if (!target)
    return fail(call_failure_message("DisplayConfigGetDeviceInfo(target)", target.error()));
  auto adapter = config.adapter_name(path.source.adapter_id);
  if (!adapter)
    return fail(call_failure_message("DisplayConfigGetDeviceInfo(adapter)", adapter.error()));

  DisplayInfo info;
  info.device = fixed_utf16_text(source->view_gdi_device_name);

  // The index comes from Windows and may be the invalid marker 0xFFFFFFFF, so both its range and
  // the entry's type are checked before use.
  const std::uint32_t source_index = path.source.mode_info_idx;
  if (source_index >= modes.size() ||
      modes[source_index].info_type != platform::k_mode_info_type_source)
    return std::optional<DisplayInfo>();
  const ModeInfo& source_mode = modes[source_index];
  const std::uint32_t target_index = path.target.mode_info_idx;
  // The target's active size is preferred. If its entry is missing, of another type or has a zero
  // side, the source mode stands in.
  if (target_index < modes.size() &&
      modes[target_index].info_type == platform::k_mode_info_type_target &&
      modes[target_index].target_active_width != 0 &&
      modes[target_index].target_active_height != 0) {
    info.native_width = modes[target_index].target_active_width;
    info.native_height = modes[target_index].target_active_height;
  } else if (path.target.rotation == platform::k_path_rotation_90 ||
             path.target.rotation == platform::k_path_rotation_270) {
    // The source mode describes the rotated desktop, so the sides are swapped back: 1080 x 1920 at
    // 90 degrees gives a native 1920 x 1080.
    info.native_width = source_mode.source_height;
    info.native_height = source_mode.source_width;
  } else {
    info.native_width = source_mode.source_width;
    info.native_height = source_mode.source_height;
  }

  // Looks the mode up by GDI device name, so info.device has to be filled in first. Position, size
  // and orientation come from this mode, the refresh rate from the path.
  auto current = read_current_mode(config, info.device);
  if (!current) return fail(current.error().message());
  info.left = current->position.x;
  info.top = current->position.y;
  // Wrapping 32-bit sums, as Windows computes the rectangle; never an overflow.
  info.right =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(info.left) + current->pels_width);
  info.bottom =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(info.top) + current->pels_height);
  info.rotation = rotation_from_orientation(current->display_orientation);
  // Kept as a fraction, so rates such as 60000/1001 lose nothing to rounding.
  info.refresh_numerator = path.target.refresh_rate.numerator;
  info.refresh_denominator = path.target.refresh_rate.denominator;

  const std::string friendly = fixed_utf16_text(target->monitor_friendly_device_name);
  info.id = fixed_utf16_text(target->monitor_device_path);
  info.is_virtual = is_virtual_adapter(fixed_utf16_text(adapter->adapter_device_path));

  if (info.is_virtual) {
    auto connector = platform.monitor_devices != nullptr
                         ? virtual_connector(*platform.monitor_devices, info.id)
                         : std::nullopt;
    // A virtual display without a readable connector number fails the whole attempt instead of
    // being listed with a made-up one.
    if (!connector) return fail("ZAVO monitor has no valid connector identity: " + info.id);
    info.connector = *connector;
  } else {
    info.connector = target->connector_instance;
  }

  // Has to run before the name is chosen, since the size label uses the physical size found here.
  if (with_details && platform.monitor_devices != nullptr) {
    MonitorDetails details = read_monitor_details(*platform.monitor_devices, info.id);
    if (details.edid) {
      const EdidDetails edid = read_edid_details(*details.edid);
      info.physical_width_mm = edid.width_mm;
      info.physical_height_mm = edid.height_mm;
      info.edid_refresh_millihz = edid.preferred_refresh_millihz;
    }
    // Computed even when the instance id or EDID is missing; the device path is passed along in
    // either case.
    info.sunshine = sunshine_display_id(details.instance_id, details.edid, info.id);
  }

  // A name made up of white space counts as none, but an accepted name is stored untrimmed. The
  // size label needs a detailed read with a known size; otherwise the GDI device name is used.
  if (!trim_unicode_whitespace(friendly).empty()) {
    info.name = friendly;
  } else if (info.physical_width_mm && info.physical_height_mm) {
    info.name = diagonal_label(*info.physical_width_mm, *info.physical_height_mm);
  } else {
    info.name = info.device;
  }
  // Windows places the primary display at the desktop origin, so the position alone decides.
  info.primary = info.left == 0 && info.top == 0;
  return std::optional<DisplayInfo>(std::move(info));
}

Attempt read_paths(platform::Platform& platform, bool with_details) {
  auto active = query_active_paths(*platform.display_config);
  if (!active) return fail(std::move(active.error()));
  std::vector<DisplayInfo> displays;
  for (const PathInfo& path : active->paths) {
    auto display = read_path_display(platform, path, active->modes, with_details);
    // Displays collected so far are dropped with the error, so no partial list leaves this
    // function.
    if (!display) return fail(std::move(display.error()));
    if (*display) displays.push_back(std::move(**display));
  }
  return displays;
}

}  // namespace

// Stops at the first zero unit, or at the end of the span when a full buffer has no terminator.
std::string fixed_utf16_text(std::span<const char16_t> units) {
  std::size_t length = 0;
  while (length < units.size() && units[length] != 0) ++length;
  return utf16_to_utf8(std::u16string_view(units.data(), length));
}

std::string call_failure_message(std::string_view label, std::uint32_t code) {
  std::string text(label);
  text += " failed with Win32 error ";
  text += to_decimal(code);
  return text;
}

std::optional<std::uint32_t> connector_from_container_id(const platform::DeviceProperty& property) {
  // The type and size test guards the fixed byte indexes used below.
  if (property.type != platform::k_devprop_type_guid || property.data.size() != 16)
    return std::nullopt;
  const auto& b = property.data;
  // The first three GUID fields are stored low byte first, while the last eight bytes are compared
  // in stored order.
  const std::uint32_t data1 = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) |
                              (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
  const std::uint16_t data2 = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
  const std::uint16_t data3 = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
  if (data2 != 0x7BA9 || data3 != 0x4D45) return std::nullopt;
  for (int i = 0; i < 8; ++i)
    if (b[8 + i] != k_connector_tail[i]) return std::nullopt;
  // The exclusive-or undoes itself: connector 3 is stored as 0x67453032 and comes back as 3.
  // Results above 15 are refused, so an id that merely shares the other fields does not pass as a
  // connector.
  const std::uint32_t connector = data1 ^ k_connector_xor;
  if (connector > k_max_connector) return std::nullopt;
  return connector;
}

std::optional<MonitorDevice> open_monitor_device(MonitorDevices& devices, std::string_view path) {
  auto set = devices.get_class_devs(platform::k_guid_devinterface_monitor,
                                    platform::k_digcf_present | platform::k_digcf_deviceinterface);
  if (!set || *set == nullptr) return std::nullopt;
  if (!(*set)->open_device_interface(path)) return std::nullopt;
  const std::uint32_t required = (*set)->interface_detail_required_size();
  // A smaller answer is treated as a failed size query.
  if (required < 8) return std::nullopt;
  // Rounds up to a multiple of eight: 61 becomes 64, and 64 stays 64.
  const std::uint32_t rounded = (required + 7) / 8 * 8;
  auto device = (*set)->interface_detail(rounded);
  if (!device) return std::nullopt;
  // The set is handed over with the device because later property and registry calls go through
  // that set.
  return MonitorDevice{std::move(*set), *device};
}

Result<platform::DevMode, DisplayError> read_current_mode(DisplayConfig& config,
                                                          std::string_view device) {
  auto mode = config.enum_settings(device, platform::k_enum_current_settings, 0);
  if (!mode) {
    // The message names the device but has no error code, unlike the failures built by
    // call_failure_message.
    return fail(DisplayError("could not read current desktop mode for " + std::string(device)));
  }
  return *mode;
}

Result<std::vector<DisplayInfo>, DisplayError> enumerate_displays(platform::Platform& platform,
                                                                  bool with_details) {
  std::string last_message;
  for (int attempt = 0; attempt < k_attempts; ++attempt) {
    auto displays = read_paths(platform, with_details);
    // An empty list is a success too, when no active path yields a display.
    if (displays) return std::move(*displays);
    // Overwritten on each failure, so the final error describes the last attempt.
    last_message = std::move(displays.error());
    platform.clock->sleep(k_retry_pause);
  }
  return fail(DisplayError(std::move(last_message)));
}

const char* rotation_debug_name(Rotation rotation) {
  switch (rotation) {
    case Rotation::Deg90:
      return "Deg90";
    case Rotation::Deg180:
      return "Deg180";
    case Rotation::Deg270:
      return "Deg270";
    // Deg0 and any value outside the enumerators share this answer, so the result is never null.
    default:
      return "Deg0";
  }
}

}  // namespace zavo::display
