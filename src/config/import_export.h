#pragma once
// Moving configurations between machines: a configuration file is imported into the profile
// store under a profile id, and a profile's configuration is exported to a file.
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/import_export_target.h"
#include "config/model.h"
#include "config/store_paths.h"
#include "platform/platform.h"

namespace zavo::config {

struct ImportedProfile {
  ConfigProfile profile;  // as it now stands in the store
  bool is_active = false;
};

// Reads and validates one AppConfig document. Takes no lock.
Result<AppConfig> read_config_for_import(platform::Platform& platform, std::string_view path);

Result<ImportedProfile> import_config_profile(platform::Platform& platform,
                                              const ConfigStorePaths& paths, std::string_view id,
                                              const AppConfig& config, bool replace, bool activate);

// Loads the profile `id` and writes its configuration to `target`: replacing an existing file
// with `force`, else only creating a new one. The store files themselves are always refused.
// Gives the exported profile.
Result<ConfigProfile> export_config_profile(platform::Platform& platform,
                                            const ConfigStorePaths& paths, std::string_view id,
                                            std::string_view target, bool force);

}  // namespace zavo::config
