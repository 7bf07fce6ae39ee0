/*
 * Carries the state of one migration and controls the end of its scanner. The guard's methods
 * forward to free functions that take the bare MigrationGuardState, so the same steps also work on
 * a state that no guard holds yet. A scanner's warnings come back when it is joined and are then
 * either merged into the state's bounded list or discarded.
 */
#include "window_migration/migration_guard.h"

#include <algorithm>

#include "window_migration/migration_target.h"
#include "window_migration/window_restore.h"

namespace zavo::window_migration {

// Once the list is full, new texts are dropped and the earliest ones stay.
void push_migration_warning(std::vector<std::string>& warnings, std::string text) {
  if (warnings.size() >= k_max_migration_warnings) return;
  if (std::find(warnings.begin(), warnings.end(), text) != warnings.end()) return;
  warnings.push_back(std::move(text));
}

std::vector<std::string> stop_window_scanner(MigrationGuardState& guard) {
  // The flag is set before the wake, so that a scanner woken by it already finds the request to
  // stop.
  if (guard.stop_flag) guard.stop_flag->store(true);
  // Moving the scanner out leaves null behind, so a second stop returns no warnings instead of
  // joining again.
  std::unique_ptr<ScannerThread> scanner = std::move(guard.scanner);
  if (!scanner) return {};
  scanner->wake();
  return scanner->join();
}

void finish_window_scanner(MigrationGuardState& guard) {
  for (std::string& warning : stop_window_scanner(guard)) {
    push_migration_warning(guard.warnings, std::move(warning));
  }
}

WindowMigrationGuard::WindowMigrationGuard(platform::Platform& platform, WindowScanner& scanner,
                                           MigrationGuardState state)
    : platform_(platform), scanner_(scanner), state_(std::move(state)) {}

WindowMigrationGuard::~WindowMigrationGuard() {
  // The platform is held by reference and used here, so it must outlive the guard.
  drop_migration_guard(platform_, state_);
}

void WindowMigrationGuard::finish_window_scanner() {
  // Without the namespace the name would find this method, which takes no argument.
  window_migration::finish_window_scanner(state_);
}

void WindowMigrationGuard::drop_window_scanner() {
  (void)window_migration::stop_window_scanner(state_);
}

Status<std::string> WindowMigrationGuard::park_windows(
    std::span<const display::DisplayInfo> shown) {
  return window_migration::park_windows(platform_, state_, shown);
}

Status<std::string> WindowMigrationGuard::return_parked_windows() {
  return window_migration::return_parked_windows(platform_, state_);
}

Status<std::string> WindowMigrationGuard::restore_windows() {
  return window_migration::restore_windows(platform_, state_);
}

Status<std::string> WindowMigrationGuard::reconcile_windows(const display::DisplayInfo* target) {
  return window_migration::reconcile_windows(platform_, state_, target);
}

Status<std::string> WindowMigrationGuard::update_migration_target(
    const display::DisplayInfo& target, const display::DisplayInfo& source) {
  return window_migration::update_migration_target(platform_, scanner_, state_, target, source);
}

}  // namespace zavo::window_migration
