// The simulated DisplayConfig family: the queries, the path and GDI mode changes.
#include <algorithm>

#include "base/text.h"
#include "platform/sim/display_state.h"

namespace zavo::platform::sim {
namespace {

// change_settings answers with this when the device is unknown, or when only one of device and
// mode was given.
constexpr std::int32_t k_disp_change_badparam = -5;
// enum_settings puts the same mask on current and listed modes alike. When such a DevMode is
// handed back to change_settings, the named bits make apply take its position, size, depth,
// frequency and orientation.
constexpr std::uint32_t k_current_fields = k_dm_position | k_dm_bitsperpel | k_dm_pelswidth |
                                           k_dm_pelsheight | k_dm_displayfrequency |
                                           k_dm_display_orientation | 0x200000;

// Gives a fixed array of UTF-16 units. A shorter text leaves zeros behind it and a longer one is
// cut at N: with N = 32, a name of 12 units leaves 20 zeros.
template <std::size_t N>
std::array<char16_t, N> fixed_units(std::string_view text) {
  std::array<char16_t, N> units{};
  const std::u16string wide = utf8_to_utf16(text);
  std::copy_n(wide.begin(), std::min(wide.size(), N), units.begin());
  return units;
}

using State = DisplayModel::State;
using Lock = std::lock_guard<std::recursive_mutex>;

// Answers the display calls from the shared State, under its mutex. Queries advance the poll
// count, which is the clock for changes that take effect later. Mode changes pass check_mode, then
// wait in the staged list or go straight to apply, and after_apply runs the model's hook once the
// lock is gone. Injected faults are checked before any lookup, so a fault wins over an unknown id
// or device.
class SimDisplayConfig final : public DisplayConfig {
 public:
  SimDisplayConfig(State& state, DisplayModel& model) : state_(state), model_(model) {}

  Result<BufferSizes, Win32Error> get_buffer_sizes(std::uint32_t flags) override {
    Lock held(state_.mutex);
    // The call is recorded before the fault check, so calls that fail are in the record too.
    // query, set, enum_settings and change_settings keep the same order.
    state_.record("GetDisplayConfigBufferSizes", hex_lower(flags));
    if (auto code = state_.faults.check(k_display_config_get_buffer_sizes)) return fail(*code);
    // The sizes of what the next query will give, so that the driver's timing, counted in
    // queries, does not make every read change under its own feet.
    std::vector<PathInfo> paths;
    std::vector<ModeInfo> modes;
    // The count itself is not advanced, so asking for sizes never brings a delayed change nearer.
    // With polls at 4, this call builds for 5, and so does the query that follows.
    state_.build(paths, modes, state_.polls + 1);
    return BufferSizes{static_cast<std::uint32_t>(paths.size()),
                       static_cast<std::uint32_t>(modes.size())};
  }

  // Fills the front of the caller's vectors without resizing them. The counts in the returned
  // status tell how many entries are valid, and anything beyond them is left as it was.
  QueryStatus query(std::uint32_t flags, std::vector<PathInfo>& paths,
                    std::vector<ModeInfo>& modes) override {
    std::unique_lock<std::recursive_mutex> held(state_.mutex);
    state_.record("QueryDisplayConfig", hex_lower(flags));
    // A fault returns before the poll is counted, so failed queries do not move the timing of
    // delayed changes.
    if (auto code = state_.faults.check(k_display_config_query)) return {*code, 0, 0};
    ++state_.polls;
    // This must follow the increment and precede the build, so that the state is settled for this
    // poll before its paths and modes are read.
    state_.settle();
    std::vector<PathInfo> built_paths;
    std::vector<ModeInfo> built_modes;
    state_.build(built_paths, built_modes, state_.polls);
    // The hook may edit both lists, and it runs before the size check. Entries it adds can
    // therefore make a buffer sized by get_buffer_sizes too small, as when a display appears
    // between the two calls.
    if (state_.query_hook) state_.query_hook(built_paths, built_modes);
    // Either list being too long fails the whole query, before anything is copied. The poll still
    // counts, so a retry sees the next one.
    if (built_paths.size() > paths.size() || built_modes.size() > modes.size())
      return {k_error_insufficient_buffer, 0, 0};
    std::copy(built_paths.begin(), built_paths.end(), paths.begin());
    std::copy(built_modes.begin(), built_modes.end(), modes.begin());
    return {0, static_cast<std::uint32_t>(built_paths.size()),
            static_cast<std::uint32_t>(built_modes.size())};
  }

  Result<SourceDeviceName, Win32Error> source_name(AdapterId adapter, std::uint32_t id) override {
    Lock held(state_.mutex);
    if (auto code = state_.faults.check(k_display_config_source_name)) return fail(*code);
    const SimOutput* o = state_.find_source(adapter, id);
    if (o == nullptr) return fail(k_error_invalid_parameter);
    return SourceDeviceName{fixed_units<32>(o->gdi_name)};
  }

  Result<TargetDeviceName, Win32Error> target_name(AdapterId adapter, std::uint32_t id) override {
    Lock held(state_.mutex);
    if (auto code = state_.faults.check(k_display_config_target_name)) return fail(*code);
    const SimOutput* o = state_.find_target(adapter, id);
    if (o == nullptr) return fail(k_error_invalid_parameter);
    TargetDeviceName name;
    // The first flag bit tells whether the output has an EDID.
    name.flags = o->edid ? 1u : 0u;
    name.output_technology = o->is_virtual ? 0xFFFFFFFFu : 10;
    name.connector_instance = o->connector_instance;
    name.monitor_friendly_device_name = fixed_units<64>(o->friendly_name);
    name.monitor_device_path = fixed_units<128>(o->monitor_path);
    return name;
  }

  Result<AdapterName, Win32Error> adapter_name(AdapterId adapter) override {
    Lock held(state_.mutex);
    if (auto code = state_.faults.check(k_display_config_adapter_name)) return fail(*code);
    // Outputs on one adapter are taken to share its path, so the first match answers. An adapter
    // without outputs is unknown here.
    for (const SimOutput& o : state_.outputs)
      if (o.adapter == adapter) return AdapterName{fixed_units<128>(o.adapter_path)};
    return fail(k_error_invalid_parameter);
  }

  // Takes only the source positions from the supplied modes. Resolution and refresh rate go
  // through change_settings instead.
  std::int32_t set(const std::vector<PathInfo>& paths, const std::vector<ModeInfo>& modes,
                   std::uint32_t flags) override {
    {
      Lock held(state_.mutex);
      state_.changed();
      state_.record("SetDisplayConfig", "flags=" + hex_lower(flags) +
                                            " paths=" + to_decimal(std::uint64_t{paths.size()}) +
                                            " modes=" + to_decimal(std::uint64_t{modes.size()}));
      if (auto code = state_.faults.check(k_display_config_set))
        return static_cast<std::int32_t>(*code);
      // All source indexes are checked before any position changes, because the next loop uses
      // them without a check. With two modes, index 2 is refused, and so is an index that leads to
      // a mode of another type.
      for (const PathInfo& path : paths) {
        if (path.source.mode_info_idx >= modes.size() ||
            modes[path.source.mode_info_idx].info_type != k_mode_info_type_source)
          return static_cast<std::int32_t>(k_error_invalid_parameter);
      }
      for (const PathInfo& path : paths) {
        SimOutput* o = state_.find_target(path.target.adapter_id, path.target.id);
        if (o == nullptr) return static_cast<std::int32_t>(k_error_invalid_parameter);
        const ModeInfo& source = modes[path.source.mode_info_idx];
        // Outputs that show the same source have one desktop position between them, so they move
        // together.
        for (SimOutput* shared : state_.sharing_source(*o))
          shared->position = source.source_position;
      }
    }
    // The inner scope has released the lock by now, and the early returns above skip the hook.
    after_apply();
    return 0;
  }

  // Gives nothing for an injected fault, an unknown device or a number past the last mode, so a
  // caller counting up from 0 stops at the first empty answer.
  std::optional<DevMode> enum_settings(std::string_view device, std::uint32_t number,
                                       std::uint32_t flags) override {
    Lock held(state_.mutex);
    state_.record(
        "EnumDisplaySettingsExW",
        std::string(device) + " " +
            (number == k_enum_current_settings ? std::string("current") : to_decimal(number)) +
            " flags=" + hex_lower(flags));
    if (state_.faults.check(k_display_config_enum_settings)) return std::nullopt;
    const SimOutput* o = state_.find_gdi(device);
    if (o == nullptr) return std::nullopt;
    DevMode mode;
    mode.fields = k_current_fields;
    // Listed modes carry the output's present position as well, since a SimMode supplies no
    // position.
    mode.position = o->position;
    if (number == k_enum_current_settings) {
      mode.pels_width = o->pels_width;
      mode.pels_height = o->pels_height;
      mode.display_frequency = o->frequency;
      mode.display_orientation = o->orientation;
      mode.bits_per_pel = o->bits_per_pel;
      return mode;
    }
    std::uint32_t seen = 0;
    for (const SimMode& listed : o->modes) {
      // Without the rotated flag, modes in another orientation are skipped before they are
      // counted, so numbers stay gapless. For listed orientations 0, 1, 0 and a current
      // orientation of 0, number 1 gives the third entry; with the flag it gives the second.
      if ((flags & k_eds_rotatedmode) == 0 && listed.orientation != o->orientation) continue;
      if (seen++ != number) continue;
      mode.pels_width = listed.width;
      mode.pels_height = listed.height;
      mode.display_frequency = listed.frequency;
      mode.display_orientation = listed.orientation;
      mode.bits_per_pel = listed.bits_per_pel;
      return mode;
    }
    return std::nullopt;
  }

  // Works in two ways. A null device with a null mode commits what was staged; a device with a
  // mode is checked, then staged when k_cds_noreset is set or applied at once.
  std::int32_t change_settings(std::optional<std::string_view> device, const DevMode* mode,
                               std::uint32_t flags) override {
    bool applied = false;
    std::int32_t status = 0;
    {
      Lock held(state_.mutex);
      std::string detail = device ? "device=" + std::string(*device) : std::string("device=null");
      if (mode != nullptr) {
        detail += " mode=" + to_decimal(mode->pels_width) + "x" + to_decimal(mode->pels_height) +
                  "@" + to_decimal(mode->display_frequency) +
                  " orientation=" + to_decimal(mode->display_orientation) + " position=(" +
                  to_decimal(mode->position.x) + ", " + to_decimal(mode->position.y) +
                  ") fields=" + hex_lower(mode->fields);
      }
      detail += " flags=" + hex_lower(flags);
      state_.record("ChangeDisplaySettingsExW", detail);
      state_.changed();
      if (auto code = state_.faults.check(k_display_config_change_settings))
        return static_cast<std::int32_t>(*code);
      if (!device && mode == nullptr) {
        // The list is taken out and cleared before the entries are applied in the order they were
        // staged, so a second commit finds nothing left to repeat.
        auto staged = std::move(state_.staged);
        state_.staged.clear();
        for (const auto& entry : staged) {
          SimOutput* o = state_.find_gdi(entry.device);
          // Entries name their output rather than point to it, so one whose output is gone by now
          // is skipped. The mode was checked when it was staged and is not checked again.
          if (o != nullptr) apply(*o, entry.mode);
        }
        // A commit runs the hook even when nothing was staged.
        applied = true;
      } else {
        SimOutput* o = device ? state_.find_gdi(*device) : nullptr;
        if (o == nullptr || mode == nullptr) return k_disp_change_badparam;
        status = check_mode(*o, *mode);
        if (status == k_disp_change_successful) {
          if ((flags & k_cds_noreset) != 0) {
            // Staging reports success but leaves the output as it is until the commit.
            state_.staged.push_back({o->gdi_name, *mode, flags});
          } else {
            apply(*o, *mode);
            applied = (flags & k_cds_updateregistry) != 0;
          }
        }
      }
    }
    if (applied) after_apply();
    return status;
  }

 private:
  // Decides whether the output would take the mode, without changing anything.
  std::int32_t check_mode(const SimOutput& o, const DevMode& mode) {
    const std::uint32_t size_fields = k_dm_pelswidth | k_dm_pelsheight;
    // A change that names no size, such as a move alone, passes before the reject rule and the
    // mode list are looked at.
    if ((mode.fields & size_fields) == 0) return k_disp_change_successful;
    if (o.behaviour && o.behaviour->mode_set == VirtualConnector::ModeSet::Reject)
      return o.behaviour->reject_status;
    for (const SimMode& listed : o.modes) {
      if (listed.width != mode.pels_width || listed.height != mode.pels_height) continue;
      // A field the caller did not mark is no constraint for frequency, and means the current
      // value for orientation. A request for 1920x1080 without a frequency thus matches that size
      // at 60 or at 144.
      if ((mode.fields & k_dm_displayfrequency) && listed.frequency != mode.display_frequency)
        continue;
      const std::uint32_t orientation =
          (mode.fields & k_dm_display_orientation) ? mode.display_orientation : o.orientation;
      if (listed.orientation != orientation) continue;
      return k_disp_change_successful;
    }
    return k_disp_change_badmode;
  }

  // Applies one accepted mode to every output sharing the source. Unmarked fields keep each
  // output's own value.
  void apply(SimOutput& o, const DevMode& mode) {
    std::vector<SimOutput*> targets = state_.sharing_source(o);
    for (SimOutput* t : targets) {
      // The position is set ahead of the size check and the connector behaviours, so it takes
      // effect at once even where the mode is delayed or never shows.
      if (mode.fields & k_dm_position) t->position = mode.position;
      if ((mode.fields & (k_dm_pelswidth | k_dm_pelsheight)) == 0) continue;
      SimMode wanted{
          mode.pels_width,
          mode.pels_height,
          (mode.fields & k_dm_displayfrequency) ? mode.display_frequency : t->frequency,
          (mode.fields & k_dm_display_orientation) ? mode.display_orientation : t->orientation,
          (mode.fields & k_dm_bitsperpel) ? mode.bits_per_pel : t->bits_per_pel,
          {}};
      // The whole frequency over 1 is only the fallback. A matching listed mode supplies its exact
      // ratio, which a rounded frequency cannot express: 59 may stand for 60000/1001.
      wanted.refresh = {wanted.frequency, 1};
      for (const SimMode& listed : t->modes) {
        if (listed.width == wanted.width && listed.height == wanted.height &&
            listed.frequency == wanted.frequency && listed.orientation == wanted.orientation) {
          wanted.refresh = listed.refresh;
          break;
        }
      }
      if (t->behaviour) {
        // The caller has already been told of success; the output simply keeps its old mode.
        if (t->behaviour->mode_set == VirtualConnector::ModeSet::NeverShows) continue;
        if (t->behaviour->mode_set == VirtualConnector::ModeSet::ApplyLater) {
          t->pending_mode = wanted;
          // With 4 polls so far and a delay of 3, the mode is due from poll 7. A later request
          // overwrites one still pending.
          t->pending_from_poll = state_.polls + t->behaviour->apply_after_polls;
          continue;
        }
      }
      State::apply_listed(*t, wanted);
    }
  }

  // Copies the hook under the lock and calls the copy without it, so the hook can use the model,
  // or be replaced meanwhile, while this call still has a valid function.
  void after_apply() {
    std::function<void(DisplayModel&)> hook;
    {
      Lock held(state_.mutex);
      hook = state_.after_apply_hook;
    }
    if (hook) hook(model_);
  }

  // Both are held by reference and must outlive this object.
  State& state_;
  DisplayModel& model_;
};

}  // namespace

std::unique_ptr<DisplayConfig> make_sim_display_config(State& state, DisplayModel& model) {
  return std::make_unique<SimDisplayConfig>(state, model);
}
}  // namespace zavo::platform::sim
