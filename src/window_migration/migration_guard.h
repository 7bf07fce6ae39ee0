#pragma once
// One running migration of one mirror group: the windows it moved, its scanner, the target it
// moves them back to, and whether the first way back is still owed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "window_migration/window_migration.h"
#include "window_migration/window_scanner.h"

namespace zavo::window_migration {

inline constexpr std::size_t k_max_migration_warnings = 16;

struct MigrationGuardState {
  std::vector<std::string> warnings;  // distinct, at most k_max_migration_warnings
  std::shared_ptr<WindowList> window_list;
  std::shared_ptr<std::atomic<bool>> stop_flag;
  std::uint64_t migration_number = 0;
  std::unique_ptr<ScannerThread> scanner;  // none once stopped
  Rect target_rect;                        // the physical target display's desktop rectangle
  bool active = true;                      // until restore_windows has run
  bool parked = false;                     // the windows wait away from their missing target
  bool park_nowhere_logged = false;        // in this absence, that no display could take them
};

// Appends `text` unless it is there already or the list is full.
void push_migration_warning(std::vector<std::string>& warnings, std::string text);

// Sets the stop flag and joins the scanner: its warnings, none without a scanner.
std::vector<std::string> stop_window_scanner(MigrationGuardState& guard);
// The same, keeping the warnings in the guard.
void finish_window_scanner(MigrationGuardState& guard);

// The guard the mapping session holds. Releasing it while the first way back is still owed
// runs it, and reports a failure on standard error.
class WindowMigrationGuard final : public MigrationGuard {
 public:
  // `scanner` starts the scanners of the migration's re-aims.
  WindowMigrationGuard(platform::Platform& platform, WindowScanner& scanner,
                       MigrationGuardState state);
  WindowMigrationGuard(const WindowMigrationGuard&) = delete;
  WindowMigrationGuard& operator=(const WindowMigrationGuard&) = delete;
  ~WindowMigrationGuard() override;

  void finish_window_scanner() override;
  void drop_window_scanner() override;
  Status<std::string> park_windows(std::span<const display::DisplayInfo> shown) override;
  Status<std::string> return_parked_windows() override;
  Status<std::string> restore_windows() override;
  Status<std::string> reconcile_windows(const display::DisplayInfo* target) override;
  Status<std::string> update_migration_target(const display::DisplayInfo& target,
                                              const display::DisplayInfo& source) override;

  MigrationGuardState& state() { return state_; }

 private:
  platform::Platform& platform_;
  WindowScanner& scanner_;
  MigrationGuardState state_;
};

}  // namespace zavo::window_migration
