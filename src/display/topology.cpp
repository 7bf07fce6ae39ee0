/*
 * Puts saved physical displays back in place by comparing them with a fresh read and choosing the
 * lightest route that fits. If any matched display differs in size, rotation or refresh, changes
 * are staged per device through GDI and then applied together. If only placement differs, the
 * active configuration is queried, its source positions are edited and it is submitted whole.
 * Before either, the saved layout may be shifted to suit a missing primary display. Saved and
 * current entries are paired by display id, virtual displays are left out, and a final read serves
 * the log alone.
 */
#include "display/topology.h"

#include <optional>

#include "base/text.h"
#include "diagnostics/log.h"
#include "display/enumerate.h"
#include "display/identity.h"
#include "platform/display_config.h"
#include "platform/environment.h"

namespace zavo::display {
namespace {

using platform::DevMode;
using platform::DisplayConfig;
using platform::ModeInfo;
using platform::PathInfo;

// Stores each display's settings in the registry without applying them, so the displays change
// together in one later call.
constexpr std::uint32_t k_stage_flags = platform::k_cds_updateregistry | platform::k_cds_noreset;
constexpr std::uint32_t k_full_mode_fields =
    platform::k_dm_position | platform::k_dm_display_orientation | platform::k_dm_bitsperpel |
    platform::k_dm_pelswidth | platform::k_dm_pelsheight | platform::k_dm_displayfrequency;
// Submits the exact paths and modes passed in and also saves them to Windows' display database, so
// the layout persists.
constexpr std::uint32_t k_restore_config_flags = platform::k_sdc_apply |
                                                 platform::k_sdc_use_supplied_display_config |
                                                 platform::k_sdc_save_to_database;

const char* flag(bool value) {
  return value ? "true" : "false";
}

std::string refresh_text(const DisplayInfo& d) {
  return to_decimal(d.refresh_numerator) + "/" + to_decimal(d.refresh_denominator);
}

// Writes the restore's log records; each begins with the process id.
class RestoreLog {
 public:
  // A platform without an environment is accepted and logs "pid=0".
  explicit RestoreLog(platform::Platform& platform)
      : prefix_("pid=" +
                to_decimal(platform.environment != nullptr ? platform.environment->process_id()
                                                           : std::uint32_t{0}) +
                " ") {}
  void operator()(std::string_view text) const {
    diagnostics::log_event_string(diagnostics::Level::Debug, "display", "topology-restore",
                                  std::nullopt, prefix_ + std::string(text));
  }

 private:
  std::string prefix_;
};

// Widened before subtracting, because the distance between two 32-bit edges may not fit in 32
// bits.
std::int64_t width_of(const DisplayInfo& d) {
  return std::int64_t{d.right} - d.left;
}
std::int64_t height_of(const DisplayInfo& d) {
  return std::int64_t{d.bottom} - d.top;
}

// Cross-multiplies in 64 bits, so equal rates in different terms match: 60000/1001 equals
// 120000/2002. A zero denominator matches nothing, not even itself, which sends that display down
// the mode-change route.
bool same_refresh(const DisplayInfo& a, const DisplayInfo& b) {
  if (a.refresh_denominator == 0 || b.refresh_denominator == 0) return false;
  return std::uint64_t{a.refresh_numerator} * b.refresh_denominator ==
         std::uint64_t{b.refresh_numerator} * a.refresh_denominator;
}

// Compares size but not position, so a display that was merely moved still counts as having the
// same mode.
bool same_mode(const DisplayInfo& a, const DisplayInfo& b) {
  return width_of(a) == width_of(b) && height_of(a) == height_of(b) && a.rotation == b.rotation &&
         same_refresh(a, b);
}

// Compares all four edges and the primary role, so a change of size shows up here as well as in
// same_mode.
bool same_place(const DisplayInfo& a, const DisplayInfo& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom &&
         a.primary == b.primary;
}

// Returns a pointer into `current`, which must stay alive and unmodified while the result is used.
// The first match wins, and null means the display is absent.
const DisplayInfo* partner_of(const DisplayInfo& saved, const std::vector<DisplayInfo>& current) {
  for (const DisplayInfo& display : current)
    if (display_ids_equal(display.id, saved.id)) return &display;
  return nullptr;
}

// Borrows both entries from the caller's lists; neither pointer is null once a pair has been
// built.
struct Pair {
  const DisplayInfo* saved;
  const DisplayInfo* current;
};

std::string state_text(const DisplayInfo& d) {
  return rect_text(d) + " " + rotation_debug_name(d.rotation) + " @" + refresh_text(d) +
         " primary=" + flag(d.primary);
}

// Stages each differing display first and applies everything with one closing call. An error on
// the way returns before that call, so nothing staged is applied here.
Status<DisplayError> restore_with_gdi(platform::Platform& platform, const RestoreLog& log,
                                      const std::vector<Pair>& pairs) {
  DisplayConfig& config = *platform.display_config;
  for (const Pair& pair : pairs) {
    const DisplayInfo& s = *pair.saved;
    const DisplayInfo& c = *pair.current;
    const bool position_only = same_mode(s, c);
    // Displays that already match are not staged and keep their settings.
    if (position_only && same_place(s, c)) continue;

    if (width_of(s) < 0) return fail(DisplayError("saved display width is invalid"));
    if (height_of(s) < 0) return fail(DisplayError("saved display height is invalid"));
    std::uint64_t whole_hertz = 0;
    // Rounds to whole hertz, the unit used by listed modes: 60000/1001 becomes (60000 + 500) /
    // 1001 = 60.
    if (s.refresh_denominator != 0)
      whole_hertz =
          (std::uint64_t{s.refresh_numerator} + s.refresh_denominator / 2) / s.refresh_denominator;
    if (s.refresh_denominator == 0 || whole_hertz > 0xFFFFFFFFu)
      return fail(DisplayError("saved display refresh rate is invalid"));

    DevMode mode;
    if (position_only) {
      // With the mode already right, only the position is marked as valid in `fields`. The current
      // mode fills the rest of the record, which also gives the log real values.
      auto current = read_current_mode(config, c.device);
      if (!current) return fail(current.error());
      mode = *current;
      mode.fields = platform::k_dm_position;
    } else {
      std::optional<DevMode> found;
      // Looks for a listed mode with the saved size, whole-hertz rate and rotation. The saved mode
      // may be gone, for instance when the display now hangs on another connection, and then the
      // restore fails instead of picking a near one.
      for (std::uint32_t number = 0;; ++number) {
        auto listed = config.enum_settings(c.device, number, platform::k_eds_rotatedmode);
        if (!listed) break;
        if (listed->pels_width == width_of(s) && listed->pels_height == height_of(s) &&
            listed->display_frequency == whole_hertz &&
            listed->display_orientation == static_cast<std::uint32_t>(s.rotation)) {
          found = *listed;
          break;
        }
        // The next number would be k_enum_current_settings, which returns the current mode rather
        // than a list entry.
        if (number == platform::k_enum_current_settings - 1) break;
      }
      if (!found) {
        return fail(DisplayError(c.device + " no longer exposes saved mode " +
                                 to_decimal(width_of(s)) + "x" + to_decimal(height_of(s)) + "@" +
                                 to_decimal(whole_hertz)));
      }
      mode = *found;
      mode.display_orientation = static_cast<std::uint32_t>(s.rotation);
      mode.fields = k_full_mode_fields;
    }
    // Set on both routes, because a mode change has to restore the position as well.
    mode.position = {s.left, s.top};

    std::uint32_t flags = k_stage_flags;
    // Only a display gaining the role carries the flag. One that loses it is just staged at its
    // saved position.
    if (s.primary && !c.primary) flags |= platform::k_cds_set_primary;
    const std::string submitted = to_decimal(mode.pels_width) + "x" + to_decimal(mode.pels_height) +
                                  "@" + to_decimal(mode.display_frequency) +
                                  " bpp=" + to_decimal(mode.bits_per_pel);
    log("GDI stage device=" + c.device + " id=" + c.id + " flags=" + hex_lower(flags) +
        " fields=" + hex_lower(mode.fields) + " position=(" + to_decimal(mode.position.x) + ", " +
        to_decimal(mode.position.y) + ") mode=" + submitted +
        " position_only=" + flag(position_only));
    const std::int32_t status = config.change_settings(c.device, &mode, flags);
    log("ChangeDisplaySettingsExW stage device=" + c.device + " flags=" + hex_lower(flags) +
        " status=" + to_decimal(status));
    if (status != platform::k_disp_change_successful) {
      return fail(DisplayError(
          "could not stage saved topology for " + c.device + ": status " + to_decimal(status) +
          "; saved=" + state_text(s) + "; current=" + state_text(c) + "; submitted=" + submitted +
          " fields=" + hex_lower(mode.fields) + " position_only=" + flag(position_only)));
    }
  }
  // No device, no mode and zero flags make Windows apply what the loop stored in the registry.
  const std::int32_t status = config.change_settings(std::nullopt, nullptr, 0);
  log("ChangeDisplaySettingsExW apply flags=0x0 status=" + to_decimal(status));
  if (status != platform::k_disp_change_successful)
    return fail(
        DisplayError("could not apply saved physical topology: status " + to_decimal(status)));
  return {};
}

// Moves displays by editing the positions in the complete active configuration, then reads the
// displays back to check the result. It suits only matched displays whose modes are already right,
// since size, refresh and rotation are submitted as queried.
Status<DisplayError> restore_positions(platform::Platform& platform, const RestoreLog& log,
                                       const TopologySnapshot& saved) {
  DisplayConfig& config = *platform.display_config;
  // Queried once, unlike a listing: moving positions only was decided on the read the caller
  // just made. Displays that changed since make that decision stale, so the restore reports the
  // failure (and the final readback logs what is there) rather than apply the saved positions
  // to a topology nobody compared with them.
  const std::uint32_t query_flags = platform::k_qdc_only_active_paths;
  auto sizes = config.get_buffer_sizes(query_flags);
  log("GetDisplayConfigBufferSizes flags=" + hex_lower(query_flags) +
      " status=" + to_decimal(sizes ? std::uint32_t{0} : sizes.error()) + " paths=" +
      to_decimal(sizes ? sizes->paths : 0u) + " modes=" + to_decimal(sizes ? sizes->modes : 0u));
  if (!sizes)
    return fail(
        DisplayError(call_failure_message("GetDisplayConfigBufferSizes(restore)", sizes.error())));

  std::vector<PathInfo> paths(sizes->paths);
  std::vector<ModeInfo> modes(sizes->modes);
  const auto queried = config.query(query_flags, paths, modes);
  log("QueryDisplayConfig flags=" + hex_lower(query_flags) +
      " status=" + to_decimal(queried.status) + " paths=" + to_decimal(queried.paths) +
      " modes=" + to_decimal(queried.modes));
  if (queried.status != 0)
    return fail(DisplayError(call_failure_message("QueryDisplayConfig(restore)", queried.status)));
  // The query may fill fewer entries than were allocated. The unused tail is cut off so that blank
  // paths and modes are not submitted; the minimum keeps the resize from ever growing the arrays.
  paths.resize(std::min<std::size_t>(paths.size(), queried.paths));
  modes.resize(std::min<std::size_t>(modes.size(), queried.modes));

  for (const PathInfo& path : paths) {
    auto target = config.target_name(path.target.adapter_id, path.target.id);
    if (!target)
      return fail(
          DisplayError(call_failure_message("DisplayConfigGetDeviceInfo(target)", target.error())));
    // The monitor's device path is what saved ids are compared with, so a path is matched by
    // monitor and not by its GDI device name, which can change.
    const std::string monitor_path = fixed_utf16_text(target->monitor_device_path);
    const DisplayInfo* match = nullptr;
    for (const DisplayInfo& s : saved) {
      if (!s.is_virtual && display_ids_equal(s.id, monitor_path)) {
        match = &s;
        break;
      }
    }
    // A path with no saved physical counterpart, such as a virtual display, stays in the
    // configuration at its queried position.
    if (match == nullptr) continue;
    const std::uint32_t index = path.source.mode_info_idx;
    // The index must lie inside the trimmed array and point to a source entry. Otherwise the
    // position would be written outside the array or into a record of another kind.
    if (index >= modes.size() || modes[index].info_type != platform::k_mode_info_type_source)
      return fail(DisplayError("missing source mode while restoring " + match->device));
    ModeInfo& source = modes[index];
    log("CCD source device=" + match->device + " id=" + match->id +
        " source_index=" + to_decimal(index) + " position=(" +
        to_decimal(source.source_position.x) + ", " + to_decimal(source.source_position.y) +
        ") -> (" + to_decimal(match->left) + ", " + to_decimal(match->top) + ")");
    // No primary flag is set here: Windows treats the source at (0, 0) as primary, so the role
    // follows from the positions.
    source.source_position = {match->left, match->top};
  }

  const std::int32_t status = config.set(paths, modes, k_restore_config_flags);
  log("SetDisplayConfig flags=" + hex_lower(k_restore_config_flags) + " status=" +
      to_decimal(status) + " paths=" + to_decimal(static_cast<std::uint64_t>(paths.size())) +
      " modes=" + to_decimal(static_cast<std::uint64_t>(modes.size())));
  // Lists every saved physical display in the error, including absent ones, to show the whole
  // layout that was wanted.
  if (status != 0) {
    std::string requested = "[";
    bool first = true;
    for (const DisplayInfo& s : saved) {
      if (s.is_virtual) continue;
      if (!first) requested += ", ";
      first = false;
      requested += '(';
      requested += debug_quoted(s.device);
      requested += ", ";
      requested += rect_text(s);
      requested += ", ";
      requested += flag(s.primary);
      requested += ')';
    }
    requested += "]";
    return fail(DisplayError("could not restore complete desktop positions: status " +
                             to_decimal(status) + "; requested=" + requested));
  }

  // A zero status is not taken as proof. A fresh read must show the saved edges, primary role,
  // rotation and refresh, or the restore reports a failure.
  auto readback = enumerate_displays(platform, true);
  if (!readback) return fail(readback.error());
  for (const DisplayInfo& s : saved) {
    if (s.is_virtual) continue;
    const DisplayInfo* actual = partner_of(s, *readback);
    // Displays absent from the readback do not fail the check, in line with skipping absent
    // displays elsewhere.
    if (actual == nullptr) continue;
    if (same_place(s, *actual) && s.rotation == actual->rotation && same_refresh(s, *actual))
      continue;
    return fail(DisplayError("desktop restore verification failed for " + actual->device +
                             ": saved=" + rect_text(s) + " primary=" + flag(s.primary) + " @" +
                             refresh_text(s) + "; actual=" + rect_text(*actual) +
                             " primary=" + flag(actual->primary) + " @" + refresh_text(*actual)));
  }
  return {};
}

void log_list(const RestoreLog& log, std::string_view label,
              const std::vector<DisplayInfo>& displays) {
  const std::string prefix(label);
  log(prefix + ": count=" + to_decimal(static_cast<std::uint64_t>(displays.size())));
  for (const DisplayInfo& d : displays) {
    log(prefix + ": device=" + d.device + " id=" + d.id + " rect=" + rect_text(d) +
        " primary=" + flag(d.primary) + " refresh=" + refresh_text(d) +
        " rotation=" + rotation_debug_name(d.rotation) + " virtual=" + flag(d.is_virtual));
  }
}

// With the saved primary display gone, Windows has made another display primary and laid the
// desktop out around it at the origin. Putting the saved positions back would move that display
// off the origin and leave the desktop without a primary, so the saved layout is moved to keep
// the current primary where it is, as the primary. Otherwise the snapshot stands as saved.
TopologySnapshot anchored_at_current_primary(const RestoreLog& log, const TopologySnapshot& saved,
                                             const std::vector<DisplayInfo>& current) {
  // If the saved primary is still attached, no shift is needed. A virtual saved primary does not
  // count, so the search for an anchor goes on in that case too.
  for (const DisplayInfo& s : saved) {
    if (!s.is_virtual && s.primary && partner_of(s, current) != nullptr) return saved;
  }
  const DisplayInfo* anchor = nullptr;  // the saved entry of the current primary
  const DisplayInfo* now = nullptr;
  for (const DisplayInfo& s : saved) {
    const DisplayInfo* partner = s.is_virtual ? nullptr : partner_of(s, current);
    if (partner != nullptr && partner->primary) {
      anchor = &s;
      now = partner;
      break;
    }
  }
  // The current primary has no saved physical entry, for example because a virtual display holds
  // the role, so there is nothing to measure a shift from.
  if (anchor == nullptr) return saved;
  // Suppose the saved primary at left 0 is gone and the current primary, saved at left 1920, now
  // sits at 0. Then dx is -1920, and a third display saved at left 3840 moves to 1920.
  const std::int64_t dx = std::int64_t{now->left} - anchor->left;
  const std::int64_t dy = std::int64_t{now->top} - anchor->top;
  TopologySnapshot moved = saved;
  // Every physical entry moves by the same offset, so their relative arrangement and sizes are
  // unchanged. Virtual entries are left alone because the restore skips them.
  for (DisplayInfo& s : moved) {
    if (s.is_virtual) continue;
    s.left = static_cast<std::int32_t>(s.left + dx);
    s.right = static_cast<std::int32_t>(s.right + dx);
    s.top = static_cast<std::int32_t>(s.top + dy);
    s.bottom = static_cast<std::int32_t>(s.bottom + dy);
    // Gives the role to the anchor and takes it from the absent display, so that later comparisons
    // expect the current primary to stay primary.
    s.primary = display_ids_equal(s.id, anchor->id);
  }
  log("saved primary display is absent: the layout keeps device=" + now->device + " id=" + now->id +
      " at " + rect_text(*now) + " as primary");
  return moved;
}

}  // namespace

std::string rect_text(const DisplayInfo& d) {
  return rect_debug_form(d.left, d.top, d.right, d.bottom);
}

void log_topology(platform::Platform& platform, std::string_view label,
                  const std::vector<DisplayInfo>& displays) {
  log_list(RestoreLog(platform), label, displays);
}

// Reads the current state, anchors the saved layout to it, runs at most one of the two restore
// routes and logs a last read. Failure of the first read ends the restore, since there is nothing
// to compare with.
Status<DisplayError> restore_topology(platform::Platform& platform,
                                      const TopologySnapshot& snapshot) {
  const RestoreLog log(platform);
  log_list(log, "restore saved", snapshot);
  auto current = enumerate_displays(platform, true);
  if (!current) {
    log("initial read failed: " + current.error().message());
    return fail(current.error());
  }
  log_list(log, "restore current", *current);
  const TopologySnapshot saved = anchored_at_current_primary(log, snapshot, *current);

  // The pairs point into `saved` and `*current`, so neither list may be changed or destroyed until
  // the chosen route has finished.
  std::vector<Pair> pairs;
  for (const DisplayInfo& s : saved) {
    if (s.is_virtual) continue;
    const DisplayInfo* partner = partner_of(s, *current);
    // An absent display is logged and skipped; it does not make the restore fail.
    if (partner == nullptr) {
      log("missing saved physical display: device=" + s.device + " id=" + s.id +
          "; existing restore policy skips absent displays");
      continue;
    }
    pairs.push_back({&s, partner});
  }

  bool mode_differs = false;
  bool place_differs = false;
  for (const Pair& pair : pairs) {
    if (!same_mode(*pair.saved, *pair.current)) mode_differs = true;
    if (!same_place(*pair.saved, *pair.current)) place_differs = true;
  }
  Status<DisplayError> result;
  // One differing mode sends all pairs through GDI, which also restores positions. The
  // position-only route is therefore reached only when every pair has the right mode.
  if (mode_differs) {
    log("branch=GDI mode-change");
    result = restore_with_gdi(platform, log, pairs);
  } else if (place_differs) {
    log("branch=CCD position-only");
    result = restore_positions(platform, log, saved);
  } else {
    log("branch=no-op matched physical displays already restored");
  }
  log(result ? std::string("restore result=Ok(())")
             : "restore result=Err(" + debug_quoted(result.error().message()) + ")");

  // Read after failures as well, so the log shows what the attempt left behind. Neither a failed
  // read nor a missing display changes the returned result.
  auto final_read = enumerate_displays(platform, true);
  if (!final_read) {
    log("final readback failed: " + final_read.error().message());
  } else {
    log_list(log, "restore final readback", *final_read);
    for (const DisplayInfo& s : saved) {
      if (s.is_virtual || partner_of(s, *final_read) != nullptr) continue;
      log("final readback missing saved physical display: device=" + s.device + " id=" + s.id);
    }
  }
  return result;
}

}  // namespace zavo::display
