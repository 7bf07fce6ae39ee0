#pragma once
// The named operations through which the profile store is read and changed. Each is one
// transaction: take the store lock, load and validate the whole store, change it in memory,
// raise revisions where a profile's configuration or id changes, write it back atomically and
// release the lock. None of them logs or signals.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/model.h"
#include "config/store.h"
#include "config/store_paths.h"
#include "platform/platform.h"

namespace zavo::config {

// The active profile's id and revision as the UI last loaded them.
struct ConfigProfileRevision {
  std::string id;
  std::uint64_t revision = 0;
};

struct ConfigProfileWithActive {
  ConfigProfile profile;
  bool is_active = false;
};

struct DeletedConfigProfile {
  ConfigProfile active;  // the active profile after the deletion
  bool was_active = false;
};

Result<ConfigProfile> load_config_profile(platform::Platform& platform,
                                          const ConfigStorePaths& paths, std::string_view id);
Result<ConfigProfiles> list_config_profiles(platform::Platform& platform,
                                            const ConfigStorePaths& paths);
// Stores the active profile's configuration under `id`.
Result<ConfigProfile> save_config_profile(platform::Platform& platform,
                                          const ConfigStorePaths& paths, std::string_view id);
Result<ConfigProfile> reset_active_config(platform::Platform& platform,
                                          const ConfigStorePaths& paths);
Status<> delete_config_profile(platform::Platform& platform, const ConfigStorePaths& paths,
                               std::string_view id);
Result<ConfigProfile> activate_config_profile(platform::Platform& platform,
                                              const ConfigStorePaths& paths, std::string_view id);
Result<ConfigProfile> set_saved_target(platform::Platform& platform, const ConfigStorePaths& paths,
                                       std::string display_id);
Result<ConfigProfile> clear_saved_target(platform::Platform& platform,
                                         const ConfigStorePaths& paths);
Result<ConfigProfileWithActive> create_config_profile(platform::Platform& platform,
                                                      const ConfigStorePaths& paths,
                                                      std::string_view id, bool activate);
Result<ConfigProfileWithActive> rename_config_profile(platform::Platform& platform,
                                                      const ConfigStorePaths& paths,
                                                      std::string_view current_id,
                                                      std::string_view new_id);
Result<DeletedConfigProfile> delete_config_profile_ui(platform::Platform& platform,
                                                      const ConfigStorePaths& paths,
                                                      std::string_view id);
// Saves over the state the UI loaded; another process's change in between fails with a text
// ending in "; reload before saving".
Result<ConfigProfile> save_active_config(platform::Platform& platform,
                                         const ConfigStorePaths& paths,
                                         const ConfigProfileRevision& expected, AppConfig config);
Status<> set_auto_map_on_login(platform::Platform& platform, const ConfigStorePaths& paths,
                               bool enabled);
Status<> set_launch_intro_disabled(platform::Platform& platform, const ConfigStorePaths& paths,
                                   bool disabled);

// "cannot create config profile <id>; the 3-profile limit is reached".
std::string profile_limit_message(std::string_view id);

}  // namespace zavo::config
