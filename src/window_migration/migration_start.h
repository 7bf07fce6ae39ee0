#pragma once
// The start of one mirror group's migration: the target's windows are taken, moved onto the
// virtual display and followed by a scanner; a failed start puts back what it moved.
#include <memory>
#include <string>

#include "base/result.h"
#include "display/display_info.h"
#include "platform/platform.h"
#include "window_migration/migration_guard.h"
#include "window_migration/window_migration.h"
#include "window_migration/window_scanner.h"

namespace zavo::window_migration {

// Only the desktop rectangles and device names of the two displays are used. When the rollback
// of a failed start leaves windows away, their migration goes to `unrestored` (when given).
Result<std::unique_ptr<WindowMigrationGuard>, std::string> begin_window_migration(
    platform::Platform& platform, WindowScanner& scanner, const display::DisplayInfo& target,
    const display::DisplayInfo& source,
    std::unique_ptr<WindowMigrationGuard>* unrestored = nullptr);

// The migration of the machine's own windows.
class DesktopWindowMigration final : public WindowMigration {
 public:
  DesktopWindowMigration(platform::Platform& platform, WindowScanner& scanner)
      : platform_(platform), scanner_(scanner) {}
  Result<std::shared_ptr<MigrationGuard>, MigrationStartError> begin(
      const display::DisplayInfo& target, const display::DisplayInfo& source) override;

 private:
  platform::Platform& platform_;
  WindowScanner& scanner_;
};

}  // namespace zavo::window_migration
