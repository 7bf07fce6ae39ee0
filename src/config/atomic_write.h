#pragma once
// Writing a configuration file so that a reader sees either the old file or the new one, never
// a part: the document is rendered in memory, written to a new temporary file beside the target
// (".<name>.<process id>.<counter>.tmp"), flushed to the disk and moved over the target in one
// step. A failed write leaves the target as it was and removes its temporary file.
//
// Nothing here takes a lock or logs; callers that need one (the profile store) hold their own.
// Messages name files by their full native paths.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/model.h"
#include "json/record.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace zavo::config {

inline constexpr int k_temp_file_attempts = 32;

// Renders the document's text (without the final line feed), or gives an error text.
using DocumentRenderer = json::FunctionRef<Result<std::string>()>;

// Writes `render()`'s text and one line feed to `target`. `path_label` names the file in the
// message for a target without a folder ("config profiles path has no parent directory");
// `description` names it in the others ("could not write temporary config profiles …").
// With `replace` false an existing target makes the write fail and is left untouched.
Status<> write_file_atomically(platform::Platform& platform, std::string_view path_label,
                               std::string_view description, std::string_view target,
                               DocumentRenderer render, bool replace);

struct TempFile {
  std::string path;
  std::unique_ptr<platform::WritableFile> file;
};

// A new temporary sibling of `target` in `folder` ("" for the current folder), created with
// create-new semantics; up to 32 names are tried.
Result<TempFile> create_temp_config_file(platform::Platform& platform, std::string_view folder,
                                         std::string_view target);
// Removes the temporary siblings of `target` that writers left when they were killed half way:
// those whose process id is not this process's and names no running process. A writer names
// its file with its own id and lives while it writes, so no live write loses its file, with or
// without a lock around the writers.
void remove_stale_temp_files(platform::Platform& platform, std::string_view target);
// Puts the temporary file in place of the target (ReplaceFileW when the target exists, else
// MoveFileExW replacing).
Status<> replace_file_atomically(platform::Files& files, std::string_view temp_path,
                                 std::string_view target);
// Moves the temporary file to the target; fails when the target exists.
Status<> create_file_atomically(platform::Files& files, std::string_view temp_path,
                                std::string_view target);

// One AppConfig file, with the labels "config"; not validated.
Status<> write_app_config_file(platform::Platform& platform, std::string_view path,
                               const AppConfig& config, bool replace);
// Validates, then replaces any file at `path`.
Status<> write_config_file(platform::Platform& platform, std::string_view path,
                           const AppConfig& config);
// Validates, then creates `path`; an existing file there (even one created a moment ago) makes
// it fail and is left as it was.
Status<> write_config_file_exclusive(platform::Platform& platform, std::string_view path,
                                     const AppConfig& config);

}  // namespace zavo::config
