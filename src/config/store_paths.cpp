/*
 * Builds the paths of the user's configuration files, guards the profile store with a named mutex
 * and reads files under a size cap. The path functions look only at the environment, so a returned
 * path doesn't tell whether the file exists. How long the lock is waited for is thread-local:
 * set_store_lock_wait changes it and acquire_config_profiles_lock reads it on the same thread.
 * read_config_file hands back a raw Win32 error, which config_read_error turns into text.
 */
#include "config/store_paths.h"

#include <limits>
#include <utility>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/kernel_objects.h"

namespace zavo::config {

Result<std::string> config_file_path(platform::Platform& platform, std::string_view name) {
  std::optional<std::string> base = platform.environment->variable("LOCALAPPDATA");
  if (!base || base->empty()) return fail("LOCALAPPDATA is not available");
  platform::Files& files = *platform.files;
  return files.join(files.join(*base, k_config_folder_name), name);
}

Result<ConfigStorePaths> config_store_paths(platform::Platform& platform) {
  auto profiles = config_file_path(platform, k_profiles_file_name);
  if (!profiles) return fail(profiles.error());
  auto legacy = config_file_path(platform, k_legacy_v2_file_name);
  if (!legacy) return fail(legacy.error());
  return ConfigStorePaths{std::move(*profiles), std::move(*legacy)};
}

namespace {
thread_local platform::Duration t_store_lock_wait = k_store_lock_wait;
}  // namespace

// Returning the replaced value lets waits nest: ScopedStoreLockWait keeps it and puts it back when
// it goes.
platform::Duration set_store_lock_wait(platform::Duration wait) {
  return std::exchange(t_store_lock_wait, wait);
}

Result<platform::NamedMutexGuard> acquire_config_profiles_lock(platform::Platform& platform) {
  auto created = platform.kernel->create_mutex(k_config_profiles_lock_name);
  if (!created) {
    return fail("could not create config profiles lock: " +
                platform::win32_error_text(created.error()));
  }
  std::unique_ptr<platform::NamedMutex> mutex = std::move(created->object);
  switch (mutex->wait(t_store_lock_wait)) {
    case platform::WaitResult::Signaled:
    // An abandoned wait gives this thread ownership too, so it needs the same guard as a normal
    // one.
    case platform::WaitResult::Abandoned:
      return platform::NamedMutexGuard(std::move(mutex));
    case platform::WaitResult::Failed:
      return fail("could not acquire config profiles lock: " +
                  platform::win32_error_text(mutex->last_error()));
    case platform::WaitResult::Timeout:
      break;
  }
  return fail(std::string(k_store_in_use_message));
}

Result<std::string, platform::Win32Error> read_config_file(platform::Platform& platform,
                                                           std::string_view path) {
  return platform.files->read_file_at_most(path, k_config_file_limit);
}

std::string config_read_error(std::string_view path, platform::Win32Error error) {
  if (error == platform::k_error_file_too_large) {
    // Shifting right by 20 bits turns bytes into MiB: 16777216 >> 20 is 16.
    return std::string(path) + " is larger than " + to_decimal(k_config_file_limit >> 20) +
           " MiB; ZAVO did not read it.";
  }
  return "could not read " + std::string(path) + ": " + platform::win32_error_text(error);
}

Result<std::uint64_t> next_profile_revision(std::uint64_t revision) {
  // Tested before the addition, because unsigned arithmetic would wrap to 0 without any sign of
  // failure.
  if (revision == std::numeric_limits<std::uint64_t>::max()) {
    return fail("config profile revision overflow");
  }
  return revision + 1;
}

}  // namespace zavo::config
