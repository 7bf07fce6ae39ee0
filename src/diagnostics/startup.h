#pragma once
// Turning diagnostics on for a process: the log folder, the clean-up of log files left by
// earlier releases, the one writer of the process and its start record.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "diagnostics/writer.h"
#include "platform/platform.h"

namespace zavo::diagnostics {

// Installs the process's writer once and returns the log file's path; later calls return that
// path and do nothing else. On failure diagnostics stay off (errors reach standard error only)
// and a later call tries again, except when the log path is there but not a regular file: the
// writer is then installed keeping records in memory only, and this first call fails with the
// warning to show. `platform` must outlive the process's logging.
Result<std::string> init_diagnostics(platform::Platform& platform);

// The installed writer, or null before a successful `init_diagnostics`.
DiagnosticsWriter* installed_diagnostics_writer();

// --- the pieces of start-up, for tests --------------------------------------------------------

enum class LegacyRemoval { Keep, AtOnce, WhenThirtyDaysOld };
// What happens to a file of the log folder with this name.
LegacyRemoval legacy_log_removal(std::string_view name);

struct CleanupResult {
  std::uint64_t removed = 0;
  std::vector<std::string> failures;  // in the order they arose
};
// Removes the legacy files of `folder` as of the scan time `now` (a FILETIME). The caller
// holds the diagnostics lock.
CleanupResult clean_legacy_logs(platform::Platform& platform, std::string_view folder,
                                std::uint64_t now);

// Everything `init_diagnostics` does before installing: the path, the folder, the clean-up
// and its records on a new writer.
Result<std::unique_ptr<DiagnosticsWriter>> prepare_diagnostics_writer(platform::Platform& platform);

}  // namespace zavo::diagnostics
