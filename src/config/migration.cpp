/*
 * Finds the configuration left by an older version and returns it in the current form. The version
 * 2 file is tried first, and the version 1 file is looked at only when that one is absent; a
 * converted version 1 file is written out as version 2 before it is returned. Unusable contents
 * give the default configuration with a notice, while read and write errors make the call fail.
 */
#include "config/migration.h"

#include <utility>

#include "base/text.h"
#include "config/atomic_write.h"
#include "config/document.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "virtual_display/geometry.h"

namespace zavo::config {
namespace {

MigrationOutcome unsupported_version(const std::string& path, std::uint32_t version) {
  return MigrationOutcome{
      default_app_config(),
      path + " uses unsupported config version " + to_decimal(version) + " and was left unchanged"};
}

// The version is read before the full parse, so a file of version 3 is reported as unsupported
// instead of failing on whatever its format changed.
MigrationOutcome from_v2_bytes(const std::string& path, const std::string& bytes) {
  auto header = parse_version_header(bytes);
  if (!header) return invalid_file_outcome(path, header.error());
  if (header->version != 2) return unsupported_version(path, header->version);
  auto config = parse_app_config(bytes);
  if (!config) return invalid_file_outcome(path, config.error());
  if (auto valid = validate_app_config(*config); !valid) {
    return invalid_file_outcome(path, valid.error());
  }
  return MigrationOutcome{std::move(*config), std::nullopt};
}

// The checks a legacy record must pass before it is converted; the first failure wins.
Status<> check_legacy_config(const LegacyAppConfig& legacy) {
  if (legacy.target_id && trim_unicode_whitespace(*legacy.target_id).empty()) {
    return fail("legacy target id cannot be empty");
  }
  if (legacy.reference_source) {
    if (const ReferenceSource::Display* display = legacy.reference_source->display()) {
      if (trim_unicode_whitespace(display->id).empty()) {
        return fail("legacy reference display id cannot be empty");
      }
    }
  }
  if (legacy.sizing) {
    // The computed mode itself is not kept; the call serves only to find out whether the sizing
    // parameters can give one.
    auto sized = virtual_display::compute_virtual_mode(*legacy.sizing);
    if (!sized) return fail("legacy sizing parameters are invalid: " + sized.error().message());
  }
  return {};
}

}  // namespace

MigrationOutcome invalid_file_outcome(const std::string& path, const std::string& error) {
  return MigrationOutcome{default_app_config(),
                          path + " is invalid and was left unchanged: " + error};
}

// Builds a single mirror group. The group id and selected_group_id must agree, and both are 0.
// Group fields with no counterpart in the older file, such as rendering, keep their defaults.
AppConfig convert_legacy_config(const LegacyAppConfig& legacy) {
  GroupConfig group;
  group.id = 0;
  group.route.value = GroupRouteConfig::Mirror{legacy.target_id};
  group.reference_source = legacy.reference_source;
  group.sizing = legacy.sizing;
  AppConfig config;
  config.version = 2;
  config.groups.push_back(std::move(group));
  config.selected_group_id = 0;
  return config;
}

Result<MigrationOutcome> migrate_legacy_config(platform::Platform& platform,
                                               const LegacyConfigPaths& paths) {
  platform::Files& files = *platform.files;
  auto v2 = files.read_file(paths.v2_path);
  // Once this file can be read it decides the outcome: even when its contents are invalid, the
  // version 1 file is not tried.
  if (v2) return from_v2_bytes(paths.v2_path, *v2);
  // Only an absent file leads on to version 1. Any other error, such as denied access, stops here,
  // since going on could write over a version 2 file that exists.
  if (!platform::is_not_found(v2.error())) {
    return fail("could not read " + paths.v2_path + ": " + platform::win32_error_text(v2.error()));
  }

  if (!paths.v1_path) return MigrationOutcome{default_app_config(), std::nullopt};
  const std::string& v1_path = *paths.v1_path;
  auto v1 = files.read_file(v1_path);
  if (!v1) {
    if (platform::is_not_found(v1.error()))
      return MigrationOutcome{default_app_config(), std::nullopt};
    return fail("could not read " + v1_path + ": " + platform::win32_error_text(v1.error()));
  }
  auto header = parse_version_header(*v1);
  if (!header) return invalid_file_outcome(v1_path, header.error());
  if (header->version != 1) return unsupported_version(v1_path, header->version);
  auto legacy = parse_legacy_app_config(*v1);
  if (!legacy) return invalid_file_outcome(v1_path, legacy.error());
  if (auto checked = check_legacy_config(*legacy); !checked) {
    return invalid_file_outcome(v1_path, checked.error());
  }
  AppConfig converted = convert_legacy_config(*legacy);
  remove_stale_temp_files(platform, paths.v2_path);
  // If the write fails the converted configuration is not returned. The version 1 file is still in
  // place, so a later call can try the migration again.
  if (auto written = write_config_file(platform, paths.v2_path, converted); !written) {
    return fail("could not migrate " + v1_path + " to " + paths.v2_path + ": " + written.error());
  }
  return MigrationOutcome{std::move(converted), std::nullopt};
}

}  // namespace zavo::config
