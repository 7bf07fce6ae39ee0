/*
 * Turns the profile store file into a validated value in memory and back. A load parses and checks
 * the existing file or, when there is none, migrates the older configuration and saves the result
 * before returning it. Saving checks the store again, so an edit that breaks its rules is refused
 * before the disk is touched. Only load_active_profile_config takes the store lock here; loading
 * and saving rely on their caller for it.
 */
#include "config/store.h"

#include <utility>

#include "base/fatal.h"
#include "base/text.h"
#include "config/atomic_write.h"
#include "config/document.h"
#include "config/migration.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace zavo::config {

ConfigProfiles new_config_profiles(AppConfig config) {
  ConfigProfiles profiles;
  profiles.version = 1;
  profiles.active_profile = "default";
  profiles.launch_intro_disabled = false;
  profiles.auto_map_on_login = false;
  profiles.profiles.push_back(ConfigProfile{"default", 1, std::move(config)});
  return profiles;
}

Result<ConfigProfiles> load_config_profiles(platform::Platform& platform,
                                            const ConfigStorePaths& paths) {
  platform::Files& files = *platform.files;
  auto bytes = read_config_file(platform, paths.profiles_path);
  if (!bytes) {
    // Only a missing file counts as a first run. After any other read error, carrying on would
    // replace an existing store with migrated settings.
    if (!platform::is_not_found(bytes.error())) {
      return fail(config_read_error(paths.profiles_path, bytes.error()));
    }
    std::optional<std::string> folder = files.parent(paths.legacy_path);
    LegacyConfigPaths legacy{
        paths.legacy_path, files.join(folder ? *folder : std::string("."), k_legacy_v1_file_name)};
    auto outcome = migrate_legacy_config(platform, legacy);
    if (!outcome) return fail(outcome.error());
    // A migration notice ends the load before the new store is written, so the next load finds no
    // store and migrates again.
    if (outcome->notice) return fail("cannot initialize config profiles: " + *outcome->notice);
    ConfigProfiles created = new_config_profiles(std::move(outcome->config));
    if (auto saved = save_config_profiles(platform, paths, created); !saved) {
      return fail(saved.error());
    }
    return created;
  }
  auto parsed = parse_config_profiles(*bytes);
  if (!parsed) {
    return fail(paths.profiles_path +
                " is not a valid ZAVO config profile store: " + parsed.error());
  }
  if (auto valid = validate_config_profiles(*parsed); !valid) return fail(valid.error());
  return std::move(*parsed);
}

Status<> save_config_profiles(platform::Platform& platform, const ConfigStorePaths& paths,
                              const ConfigProfiles& profiles) {
  if (auto valid = validate_config_profiles(profiles); !valid) return fail(valid.error());
  // Every save holds the store lock, so a temporary file of a process that is gone is garbage.
  remove_stale_temp_files(platform, paths.profiles_path);
  return write_file_atomically(
      platform, "config profiles", "config profiles", paths.profiles_path,
      [&profiles]() -> Result<std::string> { return render_config_profiles(profiles); }, true);
}

Result<ActiveProfileConfig> load_active_profile_config(platform::Platform& platform,
                                                       const ConfigStorePaths& paths) {
  auto lock = acquire_config_profiles_lock(platform);
  if (!lock) return fail(lock.error());
  auto profiles = load_config_profiles(platform, paths);
  if (!profiles) return fail(profiles.error());
  // Copies id, revision and configuration out, so the result does not refer to the local store.
  ActiveProfileConfig active = to_active_profile_config(active_config_profile(*profiles));
  lock->release();
  return active;
}

const ConfigProfile* find_config_profile(const ConfigProfiles& profiles, std::string_view id) {
  // A lookup of "DEFAULT" finds "default". The pointer leads into the profiles vector, so adding
  // or erasing a profile can leave it dangling.
  for (const ConfigProfile& profile : profiles.profiles) {
    if (ascii_iequals(profile.id, id)) return &profile;
  }
  return nullptr;
}

ConfigProfile* find_config_profile(ConfigProfiles& profiles, std::string_view id) {
  // The const_cast only removes the const added by the static_cast; the caller's store is mutable.
  return const_cast<ConfigProfile*>(
      find_config_profile(static_cast<const ConfigProfiles&>(profiles), id));
}

ConfigProfile& active_config_profile(ConfigProfiles& profiles) {
  // Relies on validation, so a caller that changes active_profile or removes profiles must keep
  // the two in step before calling this.
  ConfigProfile* active = find_config_profile(profiles, profiles.active_profile);
  if (active == nullptr) fatal("validated config profiles contain the active profile");
  return *active;
}

ActiveProfileConfig to_active_profile_config(const ConfigProfile& profile) {
  return ActiveProfileConfig{profile.id, profile.revision, profile.config};
}

}  // namespace zavo::config
