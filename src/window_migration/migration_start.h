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

// Only the desktop rectangles of the two displays are used.
Result<std::unique_ptr<WindowMigrationGuard>, std::string> begin_window_migration(
    platform::Platform& platform, WindowScanner& scanner, const display::DisplayInfo& target,
    const display::DisplayInfo& source);

// The migration of the machine's own windows.
class DesktopWindowMigration final : public WindowMigration {
 public:
  DesktopWindowMigration(platform::Platform& platform, WindowScanner& scanner)
      : platform_(platform), scanner_(scanner) {}
  Result<std::shared_ptr<MigrationGuard>, std::string> begin(
      const display::DisplayInfo& target, const display::DisplayInfo& source) override;

 private:
  platform::Platform& platform_;
  WindowScanner& scanner_;
};

}  // namespace zavo::window_migration
