/*
 * Checks configurations and profile stores against the rules a stored one must keep, and builds
 * the default configuration. validate_config_profiles works from the outside in: store version and
 * counts, then each profile's id, revision and configuration through validate_app_config, which
 * passes each group to validate_group. The file-local checks look at one group on its own; rules
 * that compare groups or profiles sit in the loops of the two public functions. Nothing is
 * repaired, and the first broken rule ends the walk, so the order of the checks decides which
 * problem is reported.
 */
#include "config/model.h"

#include <cmath>

#include "base/text.h"

namespace zavo::config {

namespace {

std::string group_prefix(std::uint32_t id) {
  return "mapping group " + to_decimal(id);
}

// A diagonal in inches whose millimetre length is finite and within 10 to 10000 mm.
bool diagonal_in_range(double inches) {
  double mm = inches * 25.4;
  // Both bounds are inclusive: 27 inches gives 685.8 mm and passes, 0.3 inches gives 7.62 mm and
  // fails.
  return std::isfinite(mm) && mm >= 10.0 && mm <= 10000.0;
}

bool side_in_range(std::uint32_t side) {
  return side >= 1 && side <= k_max_stream_side;
}

Status<> validate_stream_screen(std::uint32_t id, const StoredStreamScreenConfig& screen) {
  if (!side_in_range(screen.width) || !side_in_range(screen.height)) {
    return fail(group_prefix(id) + " stream dimensions must be between 1 and 16384");
  }
  // Inclusive at both ends, 1 Hz to 1000 Hz; a 59.94 Hz screen is stored as 59940.
  if (screen.refresh_millihz < 1000 || screen.refresh_millihz > 1000000) {
    return fail(group_prefix(id) + " stream refresh must be between 1000 and 1000000 millihertz");
  }
  if (screen.aspect_ratio.width == 0 || screen.aspect_ratio.height == 0) {
    return fail(group_prefix(id) + " stream aspect ratio dimensions must be positive");
  }
  if (screen.diagonal_inches && !diagonal_in_range(*screen.diagonal_inches)) {
    return fail(group_prefix(id) + " stream diagonal must be between 10 and 10000 millimetres");
  }
  return {};
}

Status<> validate_group(const GroupConfig& group) {
  const std::uint32_t id = group.id;
  if (id > k_max_group_id) {
    return fail("mapping group id " + to_decimal(id) + " must be between 0 and 15");
  }
  if (const auto* mirror = group.route.mirror()) {
    // A missing target is valid, but one that is present and holds nothing except whitespace is
    // refused. Trimming serves this test alone; the stored id keeps its spaces.
    if (mirror->target_id && trim_unicode_whitespace(*mirror->target_id).empty()) {
      return fail(group_prefix(id) + " has an empty target id");
    }
  } else if (const auto* stream = group.route.stream_only()) {
    if (auto ok = validate_stream_screen(id, stream->screen); !ok) return ok;
  }
  if (group.reference_source) {
    if (const auto* display = group.reference_source->display()) {
      if (trim_unicode_whitespace(display->id).empty()) {
        return fail(group_prefix(id) + " has an empty reference display id");
      }
    }
  }
  if (group.sizing) {
    // The computed mode is dropped. Running the calculation itself finds a request it would refuse
    // and puts its own reason in the message.
    auto mode = virtual_display::compute_virtual_mode(*group.sizing);
    if (!mode) {
      return fail(group_prefix(id) + " has invalid sizing parameters: " + mode.error().message());
    }
  }
  // Checked whenever it is present, even when reference_source names a display or is unset.
  if (group.manual_reference) {
    const ManualReference& manual = *group.manual_reference;
    if (!side_in_range(manual.width) || !side_in_range(manual.height) ||
        !diagonal_in_range(manual.diagonal_inches)) {
      return fail("invalid manual reference measurements");
    }
  }
  return {};
}

}  // namespace

AppConfig default_app_config() {
  AppConfig config;
  config.version = k_app_config_version;
  GroupConfig group;
  group.id = 0;
  group.route.value = GroupRouteConfig::Mirror{};
  config.groups.push_back(std::move(group));
  config.selected_group_id = 0;
  return config;
}

Status<> validate_app_config(const AppConfig& config) {
  if (config.version != k_app_config_version) {
    return fail("refusing unsupported config version " + to_decimal(config.version));
  }
  if (config.groups.empty()) return fail("configuration must contain at least one mapping group");
  if (config.groups.size() > k_max_groups) {
    return fail("configuration may contain at most 16 mapping groups");
  }
  for (std::size_t i = 0; i < config.groups.size(); ++i) {
    const GroupConfig& group = config.groups[i];
    if (auto ok = validate_group(group); !ok) return ok;
    // Looking back over the earlier groups compares each pair once, at most 16 * 15 / 2 = 120
    // pairs after the size check above. Ids need not be sorted or consecutive: 3, 0, 7 passes.
    for (std::size_t j = 0; j < i; ++j) {
      if (config.groups[j].id == group.id) {
        return fail("mapping group id " + to_decimal(group.id) + " is duplicated");
      }
    }
    // Two groups may not mirror to the same display. Stream-only groups and mirrors without a
    // target are passed over, so several groups can be without a target at once.
    const auto* mirror = group.route.mirror();
    if (mirror && mirror->target_id) {
      for (std::size_t j = 0; j < i; ++j) {
        const auto* earlier = config.groups[j].route.mirror();
        if (earlier && earlier->target_id &&
            ascii_iequals(*earlier->target_id, *mirror->target_id)) {
          return fail("mirror target " + *mirror->target_id +
                      " belongs to more than one mapping group");
        }
      }
    }
  }
  // Having no selection is valid; a selection must name a group that exists.
  if (config.selected_group_id) {
    bool found = false;
    for (const GroupConfig& group : config.groups)
      found = found || group.id == *config.selected_group_id;
    if (!found) {
      return fail("selected mapping group id " + to_decimal(*config.selected_group_id) +
                  " does not exist");
    }
  }
  return {};
}

Status<> validate_profile_id(std::string_view id) {
  bool ok = !id.empty() && id.size() <= k_max_profile_id_length;
  for (char c : id) {
    // Explicit ASCII ranges keep the answer independent of the locale. The test is per byte, so a
    // letter outside ASCII fails in its UTF-8 form.
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-';
    ok = ok && allowed;
  }
  if (!ok) {
    return fail(
        "config profile id must contain 1-32 ASCII letters, digits, underscores, or hyphens");
  }
  return {};
}

Status<> validate_config_profiles(const ConfigProfiles& store) {
  if (store.version != k_config_profiles_version) {
    return fail("unsupported config profiles version " + to_decimal(store.version));
  }
  if (store.profiles.empty()) return fail("config profiles must contain at least one profile");
  if (store.profiles.size() > k_max_profiles) {
    return fail("config profiles may contain at most 3 profiles");
  }
  // An empty or malformed active id is reported here as a bad id, before the search at the end
  // could report it as not existing.
  if (auto ok = validate_profile_id(store.active_profile); !ok) return ok;
  for (std::size_t i = 0; i < store.profiles.size(); ++i) {
    const ConfigProfile& profile = store.profiles[i];
    if (auto ok = validate_profile_id(profile.id); !ok) return ok;
    if (profile.revision == 0) {
      return fail("config profile " + profile.id + " has an invalid zero revision");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (ascii_iequals(store.profiles[j].id, profile.id)) {
        return fail("config profile id " + profile.id + " is duplicated");
      }
    }
    if (auto ok = validate_app_config(profile.config); !ok) return ok;
  }
  // The ids are known to differ by more than letter case at this point, so at most one profile can
  // match: an active id of "work" selects "Work".
  for (const ConfigProfile& profile : store.profiles) {
    if (ascii_iequals(profile.id, store.active_profile)) return {};
  }
  return fail("active config profile " + store.active_profile + " does not exist");
}

}  // namespace zavo::config
