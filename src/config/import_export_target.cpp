/*
 * Decides whether an export may write to a path. It resolves the target, compares it with each
 * protected file by final name and then by file identity, and only at the end looks at force. An
 * empty status means the write may go ahead, or that the write itself is left to report the
 * problem.
 */
#include "config/import_export_target.h"

#include <optional>
#include <string>

#include "base/text.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace zavo::config {
namespace {

ExportTargetError refused(std::string message) {
  return ExportTargetError{std::move(message), std::nullopt};
}

ExportTargetError unresolved(std::string_view path, platform::Win32Error code) {
  return ExportTargetError{
      "could not resolve " + std::string(path) + ": " + platform::win32_error_text(code), code};
}

}  // namespace

Status<ExportTargetError> check_export_target(platform::Platform& platform,
                                              const ConfigStorePaths& paths,
                                              std::string_view target, bool force) {
  platform::Files& files = *platform.files;
  // Exactly the path that will be written, as typed: the system resolves it through any link.
  auto target_identity = files.identity(target);
  if (!target_identity) return {};
  // The identity has three outcomes: an error, handled above, success with no file there, and
  // success with an identity.
  const bool target_exists = target_identity->has_value();
  auto target_final = files.final_path(target);
  if (!target_final) {
    // Nothing there and no name for it: the write cannot reach anything either.
    if (!target_exists) return {};
    return fail(unresolved(target, target_final.error()));
  }

  struct Protected {
    std::string path;
    const char* refusal;
  };
  std::optional<std::string> folder = files.parent(paths.profiles_path);
  const Protected protected_files[] = {
      {paths.profiles_path, "refusing to export over the config profile store"},
      {folder ? files.join(*folder, k_display_overrides_file_name) : std::string(),
       "refusing to export over the display overrides file"},
  };
  for (const Protected& file : protected_files) {
    // The overrides path is empty when the profiles path has no parent folder; there is then
    // nothing to compare.
    if (file.path.empty()) continue;
    auto final_name = files.final_path(file.path);
    if (!final_name) return fail(unresolved(file.path, final_name.error()));
    if (ascii_iequals(*final_name, *target_final)) return fail(refused(file.refusal));
    // A target that does not exist yet has no identity, so the name comparison alone decides.
    if (!target_exists) continue;
    auto identity = files.identity(file.path);
    if (!identity) return fail(unresolved(file.path, identity.error()));
    if (*identity && **identity == **target_identity) {
      return fail(refused(file.refusal));
    }
  }

  // Comes after the loop so that force can never lift the refusal of a protected file.
  if (target_exists && !force) {
    return fail(
        refused("refusing to overwrite " + std::string(target) + "; pass --force to replace it"));
  }
  return {};
}

}  // namespace zavo::config
