#pragma once
// The process-wide list of windows that running migrations hold, so that two mirror groups never
// take the same window. Its lock is held only inside these calls, never across a window call.
#include <cstdint>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "window_migration/migrated_window.h"

namespace zavo::window_migration {

// Two records name the same window when all four are equal; class names compare byte for byte.
struct WindowIdentity {
  std::string class_name;
  platform::WindowHandle hwnd = 0;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  friend bool operator==(const WindowIdentity&, const WindowIdentity&) = default;
};

struct WindowClaim {
  WindowIdentity window;
  std::uint64_t migration_number = 0;
  friend bool operator==(const WindowClaim&, const WindowClaim&) = default;
};

WindowIdentity identity_of(const MigratedWindow& window);

// The one list of the process. A poisoned lock is used with whatever the list holds.
Guarded<std::vector<WindowClaim>>& window_claims();

// True when the window is now, or already was, this migration's; false when another holds it.
bool claim_window(std::uint64_t migration_number, const WindowIdentity& window);
void release_window_claim(std::uint64_t migration_number, const WindowIdentity& window);
// Every claim of the migration.
void release_migration_claims(std::uint64_t migration_number);

}  // namespace zavo::window_migration
