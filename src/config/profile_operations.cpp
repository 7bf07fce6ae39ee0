/*
 * Carries out the operations on the profile store as locked read-change-write steps. Most go
 * through transact, which takes the lock, loads the store, lets a callback edit it and saves the
 * result; reset_active_config spells out the same steps because it must not load a store that is
 * absent. Ids are checked before the lock is taken, and then matched ignoring letter case.
 * Replacing a profile's configuration or renaming it raises its revision, which save_active_config
 * uses to refuse a save based on an outdated copy.
 */
#include "config/profile_operations.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/text.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace zavo::config {
namespace {

// One locked read-change-write. `change` edits the loaded store and says through `write`
// whether the store must be saved; a failure of `change` writes nothing.
template <class Change>
auto transact(platform::Platform& platform, const ConfigStorePaths& paths, Change&& change)
    -> decltype(change(std::declval<ConfigProfiles&>(), std::declval<bool&>())) {
  // Held in a local until the function returns, so it covers the load, the change and the save.
  // Were it released earlier, another process could save in between and have its change
  // overwritten.
  auto lock = acquire_config_profiles_lock(platform);
  if (!lock) return fail(lock.error());
  auto profiles = load_config_profiles(platform, paths);
  if (!profiles) return fail(profiles.error());
  // Saving is the default; a callback that only reads, or finds nothing to do, has to clear the
  // flag itself.
  bool write = true;
  auto result = change(*profiles, write);
  // The callback may already have edited the store when it fails. Those edits exist only in this
  // local copy and are dropped with it.
  if (!result) return result;
  if (write) {
    // The callback's result is ready by now, but a failed save replaces it with the error, so
    // callers never see a success that did not reach the file.
    if (auto saved = save_config_profiles(platform, paths, *profiles); !saved) {
      return fail(saved.error());
    }
  }
  return result;
}

Status<> raise_revision(ConfigProfile& profile) {
  // When no further revision can be given, the error is passed on and the profile keeps its
  // number. Callers raise the revision before replacing the configuration, so such a failure
  // leaves both as they were.
  auto next = next_profile_revision(profile.revision);
  if (!next) return fail(next.error());
  profile.revision = *next;
  return {};
}

std::string does_not_exist(std::string_view id) {
  return "config profile " + std::string(id) + " does not exist";
}

std::string already_exists(std::string_view id) {
  return "config profile " + std::string(id) + " already exists";
}

using Profiles = std::vector<ConfigProfile>;

Profiles::iterator find_position(ConfigProfiles& profiles, std::string_view id) {
  return std::find_if(profiles.profiles.begin(), profiles.profiles.end(),
                      [id](const ConfigProfile& profile) { return ascii_iequals(profile.id, id); });
}

// Points the first group at `target` (a mirror group, whatever it was before).
Result<ConfigProfile> change_saved_target(platform::Platform& platform,
                                          const ConfigStorePaths& paths,
                                          std::optional<std::string> target) {
  return transact(platform, paths, [&](ConfigProfiles& profiles, bool&) -> Result<ConfigProfile> {
    ConfigProfile& active = active_config_profile(profiles);
    if (active.config.groups.empty()) {
      return fail("Output 1 is not present in the saved configuration");
    }
    // The edit is made and validated on a copy. If another group already mirrors to the target,
    // validation refuses the copy and the profile stays untouched.
    AppConfig changed = active.config;
    // Replaces the whole route, so the screen of a former stream-only group is lost. The group's
    // rendering, sizing and reference settings stay.
    changed.groups.front().route.value = GroupRouteConfig::Mirror{std::move(target)};
    if (auto valid = validate_app_config(changed); !valid) {
      return fail(valid.error());
    }
    if (auto raised = raise_revision(active); !raised) return fail(raised.error());
    active.config = std::move(changed);
    return active;
  });
}

}  // namespace

std::string profile_limit_message(std::string_view id) {
  return "cannot create config profile " + std::string(id) + "; the " +
         to_decimal(static_cast<std::uint64_t>(k_max_profiles)) + "-profile limit is reached";
}

Result<ConfigProfile> load_config_profile(platform::Platform& platform,
                                          const ConfigStorePaths& paths, std::string_view id) {
  if (auto valid = validate_profile_id(id); !valid) return fail(valid.error());
  return transact(platform, paths,
                  [&](ConfigProfiles& profiles, bool& write) -> Result<ConfigProfile> {
                    write = false;
                    // The profile is returned as a copy, which stays usable once the store and the
                    // lock are gone.
                    const ConfigProfile* profile = find_config_profile(profiles, id);
                    if (profile == nullptr) return fail(does_not_exist(id));
                    return *profile;
                  });
}

Result<ConfigProfiles> list_config_profiles(platform::Platform& platform,
                                            const ConfigStorePaths& paths) {
  return transact(platform, paths,
                  [](ConfigProfiles& profiles, bool& write) -> Result<ConfigProfiles> {
                    write = false;
                    return profiles;
                  });
}

Result<ConfigProfile> save_config_profile(platform::Platform& platform,
                                          const ConfigStorePaths& paths, std::string_view id) {
  if (auto valid = validate_profile_id(id); !valid) return fail(valid.error());
  return transact(platform, paths,
                  [&](ConfigProfiles& profiles, bool& write) -> Result<ConfigProfile> {
                    const ConfigProfile& active = active_config_profile(profiles);
                    // The active profile already holds this configuration, so there is nothing to
                    // copy. Its revision stays the same and the file is not written.
                    if (ascii_iequals(active.id, id)) {
                      write = false;
                      return active;
                    }
                    AppConfig copy = active.config;
                    // An existing profile is overwritten and keeps its own spelling: saving to
                    // "WORK" changes the profile "Work" and leaves its id alone.
                    if (ConfigProfile* target = find_config_profile(profiles, id)) {
                      if (auto raised = raise_revision(*target); !raised)
                        return fail(raised.error());
                      target->config = std::move(copy);
                      return *target;
                    }
                    // Reached for a new id alone, so a full store still allows existing profiles
                    // to be overwritten.
                    if (profiles.profiles.size() >= k_max_profiles)
                      return fail(profile_limit_message(id));
                    profiles.profiles.push_back(ConfigProfile{std::string(id), 1, std::move(copy)});
                    return profiles.profiles.back();
                  });
}

Result<ConfigProfile> reset_active_config(platform::Platform& platform,
                                          const ConfigStorePaths& paths) {
  auto lock = acquire_config_profiles_lock(platform);
  if (!lock) return fail(lock.error());
  // Without a store file the reset starts from a new store, so no older file is migrated. A
  // store that exists but cannot be inspected is reported, never replaced.
  auto identity = platform.files->identity(paths.profiles_path);
  // Two levels of result: a failure here means the file could not be inspected, while a success
  // holding no identity means there is no file.
  if (!identity) {
    return fail("could not read " + paths.profiles_path + ": " +
                platform::win32_error_text(identity.error()));
  }
  ConfigProfiles profiles;
  if (*identity) {
    auto loaded = load_config_profiles(platform, paths);
    if (!loaded) return fail(loaded.error());
    profiles = std::move(*loaded);
  } else {
    profiles = new_config_profiles(default_app_config());
  }
  ConfigProfile& active = active_config_profile(profiles);
  // The revision goes up although the contents return to the defaults. An editor still holding the
  // old revision is then refused by save_active_config instead of undoing the reset.
  if (auto raised = raise_revision(active); !raised) return fail(raised.error());
  active.config = default_app_config();
  if (auto saved = save_config_profiles(platform, paths, profiles); !saved) {
    return fail(saved.error());
  }
  return active;
}

Status<> delete_config_profile(platform::Platform& platform, const ConfigStorePaths& paths,
                               std::string_view id) {
  if (auto valid = validate_profile_id(id); !valid) return fail(valid.error());
  return transact(platform, paths, [&](ConfigProfiles& profiles, bool&) -> Status<> {
    const ConfigProfile& active = active_config_profile(profiles);
    // In a valid store the sole profile is also the active one, so this check keeps the last
    // profile from being deleted too. delete_config_profile_ui takes the other course and picks a
    // successor.
    if (ascii_iequals(active.id, id))
      return fail("cannot delete active config profile " + active.id);
    auto position = find_position(profiles, id);
    if (position == profiles.profiles.end()) return fail(does_not_exist(id));
    profiles.profiles.erase(position);
    return {};
  });
}

Result<ConfigProfile> activate_config_profile(platform::Platform& platform,
                                              const ConfigStorePaths& paths, std::string_view id) {
  if (auto valid = validate_profile_id(id); !valid) return fail(valid.error());
  return transact(platform, paths, [&](ConfigProfiles& profiles, bool&) -> Result<ConfigProfile> {
    const ConfigProfile* profile = find_config_profile(profiles, id);
    if (profile == nullptr) return fail(does_not_exist(id));
    // Stores the profile's own spelling, not the caller's. The profile's contents do not change,
    // so its revision is not raised.
    profiles.active_profile = profile->id;
    return *profile;
  });
}

// A blank id is refused by the validation inside change_saved_target, before anything is written.
Result<ConfigProfile> set_saved_target(platform::Platform& platform, const ConfigStorePaths& paths,
                                       std::string display_id) {
  return change_saved_target(platform, paths, std::move(display_id));
}

Result<ConfigProfile> clear_saved_target(platform::Platform& platform,
                                         const ConfigStorePaths& paths) {
  return change_saved_target(platform, paths, std::nullopt);
}

Result<ConfigProfileWithActive> create_config_profile(platform::Platform& platform,
                                                      const ConfigStorePaths& paths,
                                                      std::string_view id, bool activate) {
  if (auto valid = validate_profile_id(id); !valid) return fail(valid.error());
  return transact(platform, paths,
                  [&](ConfigProfiles& profiles, bool&) -> Result<ConfigProfileWithActive> {
                    // Tested before the limit, so an id that is taken is reported as such even
                    // when the store is full. Unlike save_config_profile, an existing profile is
                    // not overwritten.
                    if (find_config_profile(profiles, id) != nullptr) {
                      return fail(already_exists(id));
                    }
                    if (profiles.profiles.size() >= k_max_profiles) {
                      return fail(profile_limit_message(id));
                    }
                    // Copied out before the push_back below, which may move the profiles to new
                    // storage and leave a reference into the list dangling.
                    AppConfig copy = active_config_profile(profiles).config;
                    profiles.profiles.push_back(ConfigProfile{std::string(id), 1, std::move(copy)});
                    if (activate) profiles.active_profile = std::string(id);
                    return ConfigProfileWithActive{profiles.profiles.back(), activate};
                  });
}

Result<ConfigProfileWithActive> rename_config_profile(platform::Platform& platform,
                                                      const ConfigStorePaths& paths,
                                                      std::string_view current_id,
                                                      std::string_view new_id) {
  if (auto valid = validate_profile_id(current_id); !valid) return fail(valid.error());
  if (auto valid = validate_profile_id(new_id); !valid) return fail(valid.error());
  return transact(platform, paths,
                  [&](ConfigProfiles& profiles, bool& write) -> Result<ConfigProfileWithActive> {
                    auto position = find_position(profiles, current_id);
                    if (position == profiles.profiles.end())
                      return fail(does_not_exist(current_id));
                    for (auto other = profiles.profiles.begin(); other != profiles.profiles.end();
                         ++other) {
                      // Skipping the profile itself allows a rename that changes letter case
                      // alone, such as "work" to "Work".
                      if (other != position && ascii_iequals(other->id, new_id)) {
                        return fail(already_exists(new_id));
                      }
                    }
                    // Worked out before the id changes; afterwards active_profile would still hold
                    // the old name and no longer match.
                    bool is_active = ascii_iequals(profiles.active_profile, position->id);
                    // An exact comparison, unlike the others: the same spelling is a no-op without
                    // a write, while a change of letter case goes on to be saved.
                    if (position->id == new_id) {
                      write = false;
                      return ConfigProfileWithActive{*position, is_active};
                    }
                    if (auto raised = raise_revision(*position); !raised)
                      return fail(raised.error());
                    position->id = std::string(new_id);
                    // The active id has to follow the rename, or the store would name a profile
                    // that does not exist and fail its validation.
                    if (is_active) profiles.active_profile = std::string(new_id);
                    return ConfigProfileWithActive{*position, is_active};
                  });
}

Result<DeletedConfigProfile> delete_config_profile_ui(platform::Platform& platform,
                                                      const ConfigStorePaths& paths,
                                                      std::string_view id) {
  if (auto valid = validate_profile_id(id); !valid) return fail(valid.error());
  return transact(
      platform, paths, [&](ConfigProfiles& profiles, bool&) -> Result<DeletedConfigProfile> {
        auto position = find_position(profiles, id);
        if (position == profiles.profiles.end()) return fail(does_not_exist(id));
        // A store must keep at least one profile, and without this check there would be no
        // successor to activate.
        if (profiles.profiles.size() == 1) return fail("cannot delete the last config profile");
        // Both this flag and the index must be taken before the erase, which invalidates
        // `position`.
        bool was_active = ascii_iequals(profiles.active_profile, position->id);
        std::size_t index = static_cast<std::size_t>(position - profiles.profiles.begin());
        profiles.profiles.erase(position);
        if (was_active) {
          // The predecessor takes over; when the first profile went, the new first one.
          std::size_t next = index == 0 ? 0 : index - 1;
          // With A, B, C and C active, deleting C (index 2) activates B at index 1. With A active,
          // deleting A leaves B, C, and index 0 is B.
          profiles.active_profile = profiles.profiles[next].id;
        }
        // Returns the profile that is active after the deletion; when another one was deleted,
        // that is the same profile as before.
        return DeletedConfigProfile{active_config_profile(profiles), was_active};
      });
}

Result<ConfigProfile> save_active_config(platform::Platform& platform,
                                         const ConfigStorePaths& paths,
                                         const ConfigProfileRevision& expected, AppConfig config) {
  // The configuration does not depend on the store, so an invalid one is refused without taking
  // the lock.
  if (auto valid = validate_app_config(config); !valid) return fail(valid.error());
  return transact(platform, paths, [&](ConfigProfiles& profiles, bool&) -> Result<ConfigProfile> {
    // Guards against saving an edit into a different profile when the active one was switched
    // after the caller loaded it.
    if (!ascii_iequals(profiles.active_profile, expected.id)) {
      return fail("active config profile changed from " + expected.id + " to " +
                  profiles.active_profile + "; reload before saving");
    }
    ConfigProfile& active = active_config_profile(profiles);
    // Refuses to overwrite a newer change. If the caller loaded revision 5 and another save has
    // since made it 6, the message reads "changed from revision 5 to 6". A rename raises the
    // revision as well, so one that changes just letter case and passes the id test is caught
    // here.
    if (active.revision != expected.revision) {
      return fail("config profile " + active.id + " changed from revision " +
                  to_decimal(expected.revision) + " to " + to_decimal(active.revision) +
                  "; reload before saving");
    }
    if (auto raised = raise_revision(active); !raised) return fail(raised.error());
    // The returned copy carries the raised revision, which the caller needs as its expected one
    // for the next save.
    active.config = std::move(config);
    return active;
  });
}

Status<> set_auto_map_on_login(platform::Platform& platform, const ConfigStorePaths& paths,
                               bool enabled) {
  return transact(platform, paths, [&](ConfigProfiles& profiles, bool&) -> Status<> {
    // The flag belongs to the store, not to a profile, so no revision is raised and an edit in
    // progress elsewhere can still be saved.
    profiles.auto_map_on_login = enabled;
    return {};
  });
}

Status<> set_launch_intro_disabled(platform::Platform& platform, const ConfigStorePaths& paths,
                                   bool disabled) {
  return transact(platform, paths, [&](ConfigProfiles& profiles, bool&) -> Status<> {
    // Store-wide as well, so the profiles and their revisions stay as they are. The store is saved
    // even if the flag already had this value.
    profiles.launch_intro_disabled = disabled;
    return {};
  });
}

}  // namespace zavo::config
