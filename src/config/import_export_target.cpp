#include "config/import_export_target.h"

#include <optional>
#include <string>

#include "base/text.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace zavo::config {
namespace {

Result<std::string> resolve(platform::Files& files, std::string_view path) {
  auto full = files.full_path(path);
  if (!full) {
    return fail("could not resolve " + std::string(path) + ": " +
                platform::win32_error_text(full.error()));
  }
  return std::move(*full);
}

Result<std::optional<platform::FileIdentity>> identity_of(platform::Files& files,
                                                          std::string_view path) {
  auto id = files.identity(path);
  if (!id) {
    return fail("could not read " + std::string(path) + ": " +
                platform::win32_error_text(id.error()));
  }
  return std::move(*id);
}

}  // namespace

Status<> check_export_target(platform::Platform& platform, const ConfigStorePaths& paths,
                             std::string_view target, bool force) {
  platform::Files& files = *platform.files;
  auto target_full = resolve(files, target);
  if (!target_full) return fail(target_full.error());
  auto target_identity = identity_of(files, *target_full);
  if (!target_identity) return fail(target_identity.error());

  struct Protected {
    std::string path;
    const char* refusal;
  };
  std::optional<std::string> folder = files.parent(paths.profiles_path);
  Protected protected_files[] = {
      {paths.profiles_path, "refusing to export over the config profile store"},
      {folder ? files.join(*folder, k_display_overrides_file_name) : std::string(),
       "refusing to export over the display overrides file"},
  };
  for (const Protected& file : protected_files) {
    if (file.path.empty()) continue;
    auto full = resolve(files, file.path);
    if (!full) return fail(full.error());
    if (ascii_iequals(*full, *target_full)) return fail(file.refusal);
    if (!*target_identity) continue;
    auto identity = identity_of(files, *full);
    if (!identity) return fail(identity.error());
    if (*identity && **identity == **target_identity) return fail(file.refusal);
  }

  if (*target_identity && !force) {
    return fail("refusing to overwrite " + std::string(target) + "; pass --force to replace it");
  }
  return {};
}

}  // namespace zavo::config
