/*
 * Moves configurations between single files and the profile store. An import takes two calls: the
 * file is read and checked first, without the lock, and the result is then stored under the lock.
 * An export loads one profile, has the target path checked and then writes the file. Each step
 * returns its error at once, so a failed check leaves both store and target unwritten.
 */
#include "config/import_export.h"

#include <utility>

#include "base/text.h"
#include "config/atomic_write.h"
#include "config/document.h"
#include "config/profile_operations.h"
#include "config/store.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace zavo::config {

Result<AppConfig> read_config_for_import(platform::Platform& platform, std::string_view path) {
  auto bytes = platform.files->read_file(path);
  if (!bytes) {
    return fail("could not read " + std::string(path) + ": " +
                platform::win32_error_text(bytes.error()));
  }
  auto config = parse_app_config(*bytes);
  if (!config) {
    return fail(std::string(path) + " is not a valid ZAVO configuration: " + config.error());
  }
  if (auto valid = validate_app_config(*config); !valid) return fail(valid.error());
  return std::move(*config);
}

Result<ImportedProfile> import_config_profile(platform::Platform& platform,
                                              const ConfigStorePaths& paths, std::string_view id,
                                              const AppConfig& config, bool replace,
                                              bool activate) {
  // The configuration is checked again here because the caller may pass one that did not come from
  // read_config_for_import.
  if (auto valid = validate_profile_id(id); !valid) return fail(valid.error());
  if (auto valid = validate_app_config(config); !valid) return fail(valid.error());
  // Taken before the load and held until return, so another holder of this lock cannot save
  // between this load and save and have its change overwritten.
  auto lock = acquire_config_profiles_lock(platform);
  if (!lock) return fail(lock.error());
  auto profiles = load_config_profiles(platform, paths);
  if (!profiles) return fail(profiles.error());

  ConfigProfile* profile = find_config_profile(*profiles, id);
  if (profile != nullptr) {
    if (!replace) {
      return fail("config profile " + profile->id +
                  " already exists; use --replace to overwrite it");
    }
    auto next = next_profile_revision(profile->revision);
    if (!next) return fail(next.error());
    profile->revision = *next;
    profile->config = config;
  } else {
    // The limit applies only to new profiles, so replacing one still works when the store is full.
    // A new profile starts at revision 1; a replaced one takes the next revision.
    if (profiles->profiles.size() >= k_max_profiles) return fail(profile_limit_message(id));
    profiles->profiles.push_back(ConfigProfile{std::string(id), 1, config});
    profile = &profiles->profiles.back();
  }
  if (activate) profiles->active_profile = profile->id;
  // Taken after the activation, so is_active is also true when an already active profile was
  // replaced without activate. Ids are compared ignoring letter case.
  ImportedProfile imported{*profile, ascii_iequals(profiles->active_profile, profile->id)};
  if (auto saved = save_config_profiles(platform, paths, *profiles); !saved) {
    return fail(saved.error());
  }
  return imported;
}

Result<ConfigProfile> export_config_profile(platform::Platform& platform,
                                            const ConfigStorePaths& paths, std::string_view id,
                                            std::string_view target, bool force) {
  auto profile = load_config_profile(platform, paths, id);
  if (!profile) return fail(profile.error());
  if (auto allowed = check_export_target(platform, paths, target, force); !allowed) {
    return fail(std::move(allowed.error().message));
  }
  // Without force the exclusive write still refuses a file that appeared after the target check.
  auto written = force ? write_config_file(platform, target, profile->config)
                       : write_config_file_exclusive(platform, target, profile->config);
  if (!written) return fail(written.error());
  return std::move(*profile);
}

}  // namespace zavo::config
