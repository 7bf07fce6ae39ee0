#pragma once
// The profile store "config-profiles-v1.json": loading it (created on the first run from the
// older single-configuration files or the defaults), saving it validated and atomically, and
// small helpers on a loaded store.
//
// Every read-modify-write runs under `acquire_config_profiles_lock`; the store keeps no state in
// memory between operations.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/model.h"
#include "config/store_paths.h"
#include "platform/platform.h"

namespace zavo::config {

struct ActiveProfileConfig {
  std::string id;  // as stored in the profile
  std::uint64_t revision = 0;
  AppConfig config;
};

// The caller holds the lock: a first run writes the new store.
Result<ConfigProfiles> load_config_profiles(platform::Platform& platform,
                                            const ConfigStorePaths& paths);
// Validates, then replaces the file atomically. The caller holds the lock.
Status<> save_config_profiles(platform::Platform& platform, const ConfigStorePaths& paths,
                              const ConfigProfiles& profiles);
// Takes and releases the lock itself.
Result<ActiveProfileConfig> load_active_profile_config(platform::Platform& platform,
                                                       const ConfigStorePaths& paths);

// The first profile whose id equals `id` ignoring ASCII case.
const ConfigProfile* find_config_profile(const ConfigProfiles& profiles, std::string_view id);
ConfigProfile* find_config_profile(ConfigProfiles& profiles, std::string_view id);
// The active profile of a validated store; a missing one is a broken invariant.
ConfigProfile& active_config_profile(ConfigProfiles& profiles);

ActiveProfileConfig to_active_profile_config(const ConfigProfile& profile);

// The store a first run starts from: one profile "default" at revision 1 holding `config`.
ConfigProfiles new_config_profiles(AppConfig config);

}  // namespace zavo::config
