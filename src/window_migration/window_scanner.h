#pragma once
// The window scanner: the background pass of a running migration that takes over the windows
// that turn up on the target after the start, four times a second, with the filter, claim and
// move of the start. A scanner gathers warnings instead of failing; they are handed over when it
// is joined. A stop request is seen between scans, while the scanner waits and between two
// windows of a scan; a move in progress always runs to its end.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "base/result.h"
#include "platform/platform.h"
#include "window_migration/migrated_window.h"

namespace zavo::window_migration {

// The windows a migration moved, in the order they were first taken; shared with its scanner.
using WindowList = Guarded<std::vector<MigratedWindow>>;

// What a scanner runs on: its own copies of the rectangles, the shared list and stop flag, and
// the GDI device names and display ids of the displays at the two rectangles when they were
// read (empty: not checked). Another monitor on the same output keeps the device name: only the
// display id tells it from the one the scanner was aimed at.
struct ScannerContext {
  std::uint64_t migration_number = 0;
  std::shared_ptr<WindowList> window_list;
  std::shared_ptr<std::atomic<bool>> stop_flag;
  Rect target;
  Rect source;
  std::string target_device = {};
  std::string source_device = {};
  std::string target_id = {};
  std::string source_id = {};
};

// One running scanner, joined by its migration.
class ScannerThread {
 public:
  virtual ~ScannerThread() = default;
  // Cuts the scanner's wait between two scans short; its stop flag is already set.
  virtual void wake() = 0;
  // Waits for the end of the scanner and returns its warnings.
  virtual std::vector<std::string> join() = 0;
};

class WindowScanner {
 public:
  virtual ~WindowScanner() = default;
  // A new scanner, or "failed to start window scanner: " and the reason.
  virtual Result<std::unique_ptr<ScannerThread>, std::string> start(platform::Platform& platform,
                                                                    ScannerContext context) = 0;
};

// A scanner that watches nothing: it ends when joined, without warnings.
WindowScanner& idle_window_scanner();

// The scanner of the machine's windows: a thread "zavo-window-scanner" per migration.
WindowScanner& desktop_window_scanner();

inline constexpr platform::Duration k_scan_interval = std::chrono::milliseconds(250);

// Starts a thread that scans until its stop flag is set; "failed to start window scanner: " and
// the system's reason when there is no thread.
Result<std::unique_ptr<ScannerThread>, std::string> start_window_scanner(
    platform::Platform& platform, ScannerContext context);

// One scan: the windows on the target that qualify, taken over or moved back again. A window the
// list knows keeps its first record. False when the scanner has to end (its list is unusable).
// A scan that finds another display at either rectangle (the target unplugged and a display
// laid out in its place) moves nothing; `mismatch_logged` keeps its WARN to one per run.
bool scan_target_windows(platform::Platform& platform, const ScannerContext& context,
                         std::vector<std::string>& warnings, bool& mismatch_logged);
inline bool scan_target_windows(platform::Platform& platform, const ScannerContext& context,
                                std::vector<std::string>& warnings) {
  bool mismatch_logged = false;
  return scan_target_windows(platform, context, warnings, mismatch_logged);
}

}  // namespace zavo::window_migration
