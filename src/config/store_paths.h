#pragma once
// Where the current user's configuration files live, and the lock that every read-modify-write
// of the profile store holds.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/named_mutex_guard.h"
#include "platform/platform.h"

namespace zavo::config {

inline constexpr std::string_view k_config_folder_name = "ZAVO";
inline constexpr std::string_view k_profiles_file_name = "config-profiles-v1.json";
inline constexpr std::string_view k_legacy_v2_file_name = "config-v2.json";
inline constexpr std::string_view k_legacy_v1_file_name = "config-v1.json";
inline constexpr std::string_view k_display_overrides_file_name = "display-overrides-v1.json";
inline constexpr std::string_view k_config_profiles_lock_name = "Local\\ZAVOConfigProfiles-v1";

struct ConfigStorePaths {
  std::string profiles_path;  // "config-profiles-v1.json"
  std::string legacy_path;    // "config-v2.json"
  friend bool operator==(const ConfigStorePaths&, const ConfigStorePaths&) = default;
};

// %LOCALAPPDATA%\ZAVO\<name>. The folder is not created here.
Result<std::string> config_file_path(platform::Platform& platform, std::string_view name);
Result<ConfigStorePaths> config_store_paths(platform::Platform& platform);

// Waits without limit until the calling thread owns the store lock. A lock whose holder died
// is taken over.
Result<platform::NamedMutexGuard> acquire_config_profiles_lock(platform::Platform& platform);

// revision + 1, or "config profile revision overflow" at the largest value.
Result<std::uint64_t> next_profile_revision(std::uint64_t revision);

}  // namespace zavo::config
