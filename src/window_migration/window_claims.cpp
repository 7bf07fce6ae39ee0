/*
 * Keeps one locked list that pairs a window's identity with the migration holding it. Claiming
 * adds a pair, and releasing removes only pairs bearing the caller's number.
 */
#include "window_migration/window_claims.h"

#include <algorithm>

namespace zavo::window_migration {

WindowIdentity identity_of(const MigratedWindow& window) {
  return {window.class_name, window.hwnd, window.process_id, window.thread_id};
}

Guarded<std::vector<WindowClaim>>& window_claims() {
  static Guarded<std::vector<WindowClaim>> claims;
  return claims;
}

// Search and insertion share one lock, so two migrations cannot both win. If 7 holds a window, 7
// asking again gets true without a second entry, and 9 gets false.
bool claim_window(std::uint64_t migration_number, const WindowIdentity& window) {
  auto claims = window_claims().lock();
  for (const WindowClaim& claim : *claims) {
    if (claim.window == window) return claim.migration_number == migration_number;
  }
  claims->push_back({window, migration_number});
  return true;
}

// Matching the number too protects a window taken over meanwhile: its former holder's release
// leaves the new claim alone.
void release_window_claim(std::uint64_t migration_number, const WindowIdentity& window) {
  auto claims = window_claims().lock();
  std::erase_if(*claims, [&](const WindowClaim& claim) {
    return claim.migration_number == migration_number && claim.window == window;
  });
}

void release_migration_claims(std::uint64_t migration_number) {
  auto claims = window_claims().lock();
  std::erase_if(*claims, [&](const WindowClaim& claim) {
    return claim.migration_number == migration_number;
  });
}

}  // namespace zavo::window_migration
