#pragma once
// What a mapping session needs of window migration: moving a mirror target's windows onto the
// group's virtual display at start, and putting them back at stop.
#include <memory>
#include <span>
#include <string>

#include "base/result.h"
#include "display/display_info.h"

namespace zavo::window_migration {

// One group's running migration. Releasing it (dropping the last reference) ends it.
//
// Threads: every call comes from the thread that owns the mapping session (the console's, or
// the controller's in the tray), one at a time. The scanner that follows new windows runs on a
// thread of its own, which `finish_window_scanner` and the release join.
class MigrationGuard {
 public:
  virtual ~MigrationGuard() = default;
  // Stops the scanner that follows new windows and waits for it.
  virtual void finish_window_scanner() = 0;
  // The same, dropping what the scanner gathered: a parked group's scanner watched a target
  // that shows nothing now, and its warnings say nothing about the way back.
  virtual void drop_window_scanner() { finish_window_scanner(); }
  // While the target is gone and nothing shows the virtual display, the moved windows wait on
  // one of `shown`, the physical displays no mirror covers: centred there the first time in an
  // absence, and later only those that are on none of them. Their saved places stay as they are
  // for the way back, and the migration keeps its claims.
  virtual Status<std::string> park_windows(std::span<const display::DisplayInfo> shown) {
    (void)shown;
    return {};
  }
  // The target is back and the migration re-aimed at it: the waiting windows go to their saved
  // places on it, where the scanner takes them again. The migration goes on running.
  virtual Status<std::string> return_parked_windows() { return {}; }
  // Puts the windows back where they were, while the virtual display still exists.
  virtual Status<std::string> restore_windows() = 0;
  // The final pass against the restored topology; `target` is absent when the group's target
  // could not be found in it.
  virtual Status<std::string> reconcile_windows(const display::DisplayInfo* target) = 0;
  // Re-aims the migration after the displays moved: the saved places of its windows follow the
  // target's new rectangle, and the scanner watches the new target and virtual display. A
  // migration that keeps no saved places has nothing to re-aim.
  virtual Status<std::string> update_migration_target(const display::DisplayInfo& target,
                                                      const display::DisplayInfo& source) {
    (void)target;
    (void)source;
    return {};
  }
};

// A start that failed: its text, and the migration of the windows its rollback could not bring
// back. That one has had its first way back and still owes them the final pass, once the
// virtual display is gone; none when every window came back.
struct MigrationStartError {
  std::string message;
  std::shared_ptr<MigrationGuard> unrestored;
};

class WindowMigration {
 public:
  virtual ~WindowMigration() = default;
  // Moves the target's windows onto the virtual source and keeps following new ones.
  virtual Result<std::shared_ptr<MigrationGuard>, MigrationStartError> begin(
      const display::DisplayInfo& target, const display::DisplayInfo& source) = 0;
};

}  // namespace zavo::window_migration
