// What `map` settles before a session starts: its options, the target, and the group's mode
// from the saved active configuration.
#include <limits>

#include "base/text.h"
#include "config/store.h"
#include "config/store_paths.h"
#include "display/mode.h"
#include "main/map_commands.h"
#include "virtual_display/geometry.h"

namespace zavo::cli {
namespace {

using diagnostics::Level;

// These names do double duty: they prefix the display text, and map_preflight logs a failure under
// them as the event name.
constexpr std::string_view k_stage_config = "config";
constexpr std::string_view k_stage_target = "target";
constexpr std::string_view k_stage_geometry = "geometry";
constexpr std::string_view k_stage_mode = "mode";

MapPreflightError preflight_error(std::string_view stage, std::string message) {
  return MapPreflightError{std::string(stage), std::move(message)};
}

// What settings_for collects for the plan request. The defaults are real results, not
// placeholders: a target without a saved group runs with id 0, no rotation and the default mode.
struct MapSettings {
  std::uint32_t id = 0;
  config::RenderingOptions rendering;
  mapping::Rotation rotation = mapping::Rotation::Deg0;
  // The saved group without sizing asks for the default mode.
  mapping::VirtualMode mode = virtual_display::k_default_virtual_mode;
};

// The target a run without --target maps onto: the first group's saved one.
Result<std::string, MapPreflightError> first_group_target(const config::AppConfig& config) {
  // The order of the checks matters: front() needs a non-empty list, and target_id can be read
  // only once the route is known to be a mirror. Later groups are not tried when the first one is
  // unsuitable.
  if (config.groups.empty()) {
    return fail(
        preflight_error(k_stage_config, "Output 1 is not present in the saved configuration"));
  }
  const auto* mirror = config.groups.front().route.mirror();
  if (mirror == nullptr) {
    return fail(preflight_error(
        k_stage_config, "Output 1 is stream-only; use `zavo plan run` or provide --target"));
  }
  if (!mirror->target_id) {
    return fail(preflight_error(k_stage_config, "Output 1 has no saved target display"));
  }
  return *mirror->target_id;
}

// Returns the first group whose saved target equals the given one, ignoring ASCII case. Null is an
// ordinary answer meaning no saved settings, not a failure. The pointer refers into config, so it
// must not outlive it.
const config::GroupConfig* group_for_target(const config::AppConfig& config,
                                            std::string_view target) {
  for (const auto& group : config.groups) {
    const auto* mirror = group.route.mirror();
    if (mirror != nullptr && mirror->target_id && ascii_iequals(*mirror->target_id, target)) {
      return &group;
    }
  }
  return nullptr;
}

Result<MapSettings, MapPreflightError> settings_for(platform::Platform& platform,
                                                    const config::GroupConfig* group,
                                                    std::string_view target) {
  MapSettings settings;
  // Without a saved group the target is not looked at here: the session start finds it.
  if (group == nullptr) return settings;
  // Id and rendering are taken before the sizing check, so a group without sizing still keeps them
  // and only rotation and mode stay at their defaults.
  settings.id = group->id;
  settings.rendering = group->rendering;
  if (!group->sizing) return settings;

  const auto& sizing = *group->sizing;
  settings.rotation = sizing.target.rotation;
  auto sized = virtual_display::compute_virtual_mode(sizing);
  if (!sized) return fail(preflight_error(k_stage_geometry, sized.error().message()));

  std::uint32_t refresh_millihz = 0;
  // A preferred refresh in the sizing wins, and the displays are then not read at all. A target
  // that cannot be found therefore fails here only when the refresh has to be measured.
  if (sized->preferred_refresh_millihz) {
    refresh_millihz = *sized->preferred_refresh_millihz;
  } else {
    auto measured = target_refresh_millihz(platform, target);
    if (!measured) return fail(std::move(measured.error()));
    refresh_millihz = *measured;
  }
  auto mode =
      virtual_display::virtual_mode_from_millihz(sized->width, sized->height, refresh_millihz);
  if (!mode) return fail(map_preflight_error(k_stage_mode, mode.error()));
  settings.mode = *mode;
  return settings;
}

Result<mapping::MappingPlan, MapPreflightError> checked_preflight(
    platform::Platform& platform, const std::optional<std::string>& given_target) {
  auto paths = config::config_store_paths(platform);
  if (!paths) return fail(map_preflight_error(k_stage_config, paths.error()));
  // Both the config reference and the group pointer below refer into active, so it has to stay
  // alive until settings_for has returned. The configuration is loaded even when a target is
  // given, so a load failure stops that run too.
  auto active = config::load_active_profile_config(platform, *paths);
  if (!active) return fail(map_preflight_error(k_stage_config, active.error()));
  const config::AppConfig& config = active->config;

  std::string target;
  const config::GroupConfig* group = nullptr;
  if (given_target) {
    target = *given_target;
    // May be null, in which case the given target is mapped with default settings.
    group = group_for_target(config, target);
  } else {
    auto saved = first_group_target(config);
    if (!saved) return fail(std::move(saved.error()));
    target = std::move(*saved);
    // The list has a first element here, because first_group_target fails on an empty one.
    group = &config.groups.front();
  }

  // Must come before the target is moved into the route, since settings_for reads it through a
  // view.
  auto settings = settings_for(platform, group, target);
  if (!settings) return fail(std::move(settings.error()));

  mapping::MappingGroupRequest request;
  request.id = settings->id;
  request.rendering = settings->rendering;
  request.mode = settings->mode;
  request.rotation = settings->rotation;
  request.route = mapping::MirrorRoute{std::move(target)};
  std::vector<mapping::MappingGroupRequest> groups;
  groups.push_back(std::move(request));
  auto plan = new_mapping_plan(std::move(groups));
  // The plan check's own stage is passed on unchanged, so the log names the check that failed.
  if (!plan) return fail(preflight_error(plan.error().stage, std::move(plan.error().message)));
  return std::move(*plan);
}

}  // namespace

std::string MapPreflightError::display() const {
  return stage + ": " + message;
}

std::string MapPreflightError::debug() const {
  return "MapPreflightError { stage: " + debug_quoted(stage) +
         ", message: " + debug_quoted(message) + " }";
}

ConsoleError MapPreflightError::to_console_error() const {
  return ConsoleError(display(), debug());
}

MapPreflightError map_preflight_error(std::string_view stage, std::string_view error_text) {
  return MapPreflightError{std::string(stage), std::string(error_text)};
}

ConsoleError mapping_console_error(const mapping::MappingError& error) {
  return ConsoleError(error.display(), error.debug());
}

Result<std::uint64_t, ParseIntKind> parse_hold_ms(std::string_view text) {
  // Empty input and a lone "+" are told apart: "" gives Empty and "+" gives InvalidDigit. A minus
  // sign is not skipped, so "-5" fails as an invalid digit.
  if (text.empty()) return fail(ParseIntKind::Empty);
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return fail(ParseIntKind::InvalidDigit);
  std::uint64_t value = 0;
  bool overflow = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return fail(ParseIntKind::InvalidDigit);
    // The limit below is rearranged so that the test itself cannot wrap. With value
    // 1844674407370955161, digit 5 still fits and gives the largest value, while digit 6 lowers
    // the limit to 1844674407370955160 and sets overflow. From then on value is no longer updated.
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Every digit is checked even after an overflow: a bad character still wins.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  if (overflow) return fail(ParseIntKind::PosOverflow);
  return value;
}

Result<MapOptions, ConsoleError> read_map_options(Arguments arguments) {
  MapOptions options;
  // Words are read left to right and the first problem ends the reading. In "--target --hold-ms 5"
  // the target becomes "--hold-ms", and the leftover 5 is then a usage error.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--target") {
      // Repetition is tested before the value is looked for, so a second --target at the very end
      // is a usage error rather than a missing value.
      if (options.target) return fail(ConsoleError::usage());
      // The value is taken whatever it looks like, even when it starts with "--".
      if (i + 1 >= arguments.size()) {
        return fail(ConsoleError::message("--target requires a display id"));
      }
      // The extra step over the value keeps the loop from reading it as an option.
      options.target = arguments[++i];
    } else if (word == "--hold-ms") {
      if (options.hold_ms) return fail(ConsoleError::usage());
      if (i + 1 >= arguments.size()) {
        return fail(ConsoleError::message("--hold-ms requires a value"));
      }
      auto hold = parse_hold_ms(arguments[++i]);
      if (!hold) return fail(ConsoleError::parse_int(hold.error()));
      options.hold_ms = *hold;
    } else {
      return fail(ConsoleError::usage());
    }
  }
  return options;
}

Result<std::uint32_t, MapPreflightError> target_refresh_millihz(platform::Platform& platform,
                                                                std::string_view target) {
  auto displays = display::list_displays(platform);
  if (!displays) return fail(map_preflight_error(k_stage_target, displays.error().message()));
  auto found = display::find_physical_output(*displays, target);
  if (!found) return fail(map_preflight_error(k_stage_target, found.error().message()));
  const std::uint64_t numerator = found->refresh_numerator;
  const std::uint64_t denominator = found->refresh_denominator;
  // Has to precede the division below. A zero numerator is refused here as well, with the message
  // for an invalid rate.
  if (numerator == 0 || denominator == 0) {
    return fail(preflight_error(k_stage_mode, "target display reported an invalid refresh rate"));
  }
  // Multiplying first keeps the fraction that dividing first would lose: 60000/1001 gives 59940,
  // not 59000. The remainder is dropped, so a rate such as 1/2000 becomes 0 and is refused next,
  // as is one too large for the 32-bit result.
  const std::uint64_t millihz = numerator * 1000 / denominator;
  if (millihz == 0 || millihz > std::numeric_limits<std::uint32_t>::max()) {
    return fail(
        preflight_error(k_stage_mode, "target refresh rate is outside the supported range"));
  }
  return static_cast<std::uint32_t>(millihz);
}

Result<mapping::MappingPlan, mapping::MappingError> new_mapping_plan(
    std::vector<mapping::MappingGroupRequest> groups) {
  // The groups are checked while still in place and moved into the plan only after they pass.
  if (auto valid = mapping::validate_plan(groups); !valid) return fail(std::move(valid.error()));
  return mapping::MappingPlan{std::move(groups)};
}

Result<mapping::MappingPlan, MapPreflightError> map_preflight(
    platform::Platform& platform, const std::optional<std::string>& target,
    const diagnostics::MappingSessionId& session) {
  // Logged before any check, so a failed run shows its start and its error under the same session
  // id.
  diagnostics::log_event(Level::Info, "mapping", "start", session, "starting mapping");
  auto plan = checked_preflight(platform, target);
  if (!plan) {
    const MapPreflightError& error = plan.error();
    diagnostics::log_event(Level::Error, "mapping", error.stage, session, error.display());
  }
  return plan;
}

mapping::MappingError log_mapping_error(const diagnostics::MappingSessionId& session,
                                        mapping::MappingError error) {
  // Logs while the error is still held here, then returns it, so a caller can log and pass on a
  // failure in one expression.
  diagnostics::log_event(Level::Error, "mapping", error.stage, session, error.display());
  return error;
}

}  // namespace zavo::cli
