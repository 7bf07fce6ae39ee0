#pragma once
// Where the current user's configuration files live, and the lock that every read-modify-write
// of the profile store holds.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/clock.h"
#include "platform/named_mutex_guard.h"
#include "platform/platform.h"

namespace zavo::config {

inline constexpr std::string_view k_config_folder_name = "ZAVO";
inline constexpr std::string_view k_profiles_file_name = "config-profiles-v1.json";
inline constexpr std::string_view k_legacy_v2_file_name = "config-v2.json";
inline constexpr std::string_view k_legacy_v1_file_name = "config-v1.json";
inline constexpr std::string_view k_display_overrides_file_name = "display-overrides-v1.json";
inline constexpr std::string_view k_config_profiles_lock_name = "Local\\ZAVOConfigProfiles-v1";
// The largest profile store or display overrides file read, in whole MiB; a real one holds a
// few KiB.
inline constexpr std::uint64_t k_config_file_limit = 16u * 1024 * 1024;
static_assert(k_config_file_limit % (1024 * 1024) == 0);

struct ConfigStorePaths {
  std::string profiles_path;  // "config-profiles-v1.json"
  std::string legacy_path;    // "config-v2.json"
  friend bool operator==(const ConfigStorePaths&, const ConfigStorePaths&) = default;
};

// %LOCALAPPDATA%\ZAVO\<name>. The folder is not created here.
Result<std::string> config_file_path(platform::Platform& platform, std::string_view name);
Result<ConfigStorePaths> config_store_paths(platform::Platform& platform);

// How long a thread waits for the store lock before its store operation fails with
// k_store_in_use_message: another process that holds it may be stopped or hung.
inline constexpr platform::Duration k_store_lock_wait = std::chrono::seconds(10);
// The window's UI thread waits less: the window answers again soon after.
inline constexpr platform::Duration k_ui_store_lock_wait = std::chrono::seconds(2);
inline constexpr std::string_view k_store_in_use_message =
    "The ZAVO profile store is in use by another ZAVO process; try again.";

// Sets how long the calling thread's store operations wait for the store lock from now on, and
// returns what was set before; a thread that sets nothing waits k_store_lock_wait.
platform::Duration set_store_lock_wait(platform::Duration wait);
// The calling thread waits at most `wait` for the store lock while this lives.
class ScopedStoreLockWait {
 public:
  explicit ScopedStoreLockWait(platform::Duration wait) : previous_(set_store_lock_wait(wait)) {}
  ~ScopedStoreLockWait() { set_store_lock_wait(previous_); }
  ScopedStoreLockWait(const ScopedStoreLockWait&) = delete;
  ScopedStoreLockWait& operator=(const ScopedStoreLockWait&) = delete;

 private:
  platform::Duration previous_;
};

// Waits until the calling thread owns the store lock, at most as long as set for the thread. A
// lock whose holder died is taken over at once.
Result<platform::NamedMutexGuard> acquire_config_profiles_lock(platform::Platform& platform);

// A configuration file's bytes; one above k_config_file_limit is refused unread with
// k_error_file_too_large.
Result<std::string, platform::Win32Error> read_config_file(platform::Platform& platform,
                                                           std::string_view path);
// The failure of that read: "<path> is larger than 16 MiB; ZAVO did not read it." for a file
// too large, else "could not read <path>: <system error>".
std::string config_read_error(std::string_view path, platform::Win32Error error);

// revision + 1, or "config profile revision overflow" at the largest value.
Result<std::uint64_t> next_profile_revision(std::uint64_t revision);

}  // namespace zavo::config
