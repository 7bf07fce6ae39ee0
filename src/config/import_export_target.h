#pragma once
// Whether a file the user names may receive an exported configuration. The profile store and
// the display overrides file are never export targets, however their paths are spelled: the
// full paths are compared ignoring letter case, and when the target exists, the file identities
// (so a link or another name of the same file is caught too).
#include <string_view>

#include "base/result.h"
#include "config/store_paths.h"
#include "platform/platform.h"

namespace zavo::config {

// Refuses the store files always, and an existing target unless `force` is given.
Status<> check_export_target(platform::Platform& platform, const ConfigStorePaths& paths,
                             std::string_view target, bool force);

}  // namespace zavo::config
