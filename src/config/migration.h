#pragma once
// The older single-configuration files: "config-v2.json" (one AppConfig of version 2) and
// "config-v1.json" (one mirror target, no groups). They seed the first profile when no profile
// store exists. No older file is ever deleted, moved or changed; a "config-v1.json" that is
// migrated is first written out as "config-v2.json".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/model.h"
#include "platform/platform.h"
#include "virtual_display/geometry.h"

namespace zavo::config {

// The part of any configuration file that tells its format; other keys are skipped.
struct VersionHeader {
  std::uint32_t version = 0;
};

// "config-v1.json": one mirror target and the sizing question, no groups.
struct LegacyAppConfig {
  std::uint32_t version = 0;
  std::optional<std::string> target_id;
  std::optional<ReferenceSource> reference_source;
  std::optional<virtual_display::SizingRequest> sizing;
};

struct LegacyConfigPaths {
  std::string v2_path;
  std::optional<std::string> v1_path;  // when absent only "config-v2.json" is looked at
};

struct MigrationOutcome {
  AppConfig config;
  // Set when an older file exists but was left unchanged; `config` is then the default.
  std::optional<std::string> notice;
};

// Fails only when a file cannot be read (other than being absent) or "config-v2.json" cannot
// be written.
Result<MigrationOutcome> migrate_legacy_config(platform::Platform& platform,
                                               const LegacyConfigPaths& paths);

Result<VersionHeader> parse_version_header(std::string_view bytes);
Result<LegacyAppConfig> parse_legacy_app_config(std::string_view bytes);

AppConfig convert_legacy_config(const LegacyAppConfig& legacy);

MigrationOutcome invalid_file_outcome(const std::string& path, const std::string& error);

}  // namespace zavo::config
