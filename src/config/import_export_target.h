#pragma once
// Whether a file the user names may receive an exported configuration. The profile store and
// the display overrides file are never export targets, however their paths are spelled: the
// final names the system opens (links followed) are compared ignoring letter case, and when
// the target exists, the file identities (so a hard link of the same file is caught too).
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/store_paths.h"
#include "platform/errors.h"
#include "platform/platform.h"

namespace zavo::config {

// A refusal, or the system's error for a path that could not be resolved (`io` then holds it
// and `message` says the same in words).
struct ExportTargetError {
  std::string message;
  std::optional<platform::Win32Error> io;
};

// Refuses the store files always, and an existing target unless `force` is given. A target
// that cannot be examined at all is left to the write, which reports its own error.
Status<ExportTargetError> check_export_target(platform::Platform& platform,
                                              const ConfigStorePaths& paths,
                                              std::string_view target, bool force);

}  // namespace zavo::config
