/*
 * Supplies a migration that moves no window: its guards report success from each step they
 * override, and the base class's own defaults do nothing for the rest.
 */
#include "window_migration/window_migration.h"

namespace zavo::window_migration {
namespace {

class IdleGuard final : public MigrationGuard {
 public:
  void finish_window_scanner() override {}
  Status<std::string> restore_windows() override { return {}; }
  Status<std::string> reconcile_windows(const display::DisplayInfo*) override { return {}; }
};

class IdleWindowMigration final : public WindowMigration {
 public:
  Result<std::shared_ptr<MigrationGuard>, std::string> begin(const display::DisplayInfo&,
                                                             const display::DisplayInfo&) override {
    return std::make_shared<IdleGuard>();
  }
};

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
WindowMigration& idle_window_migration() {
  static IdleWindowMigration migration;
  return migration;
}

}  // namespace zavo::window_migration
