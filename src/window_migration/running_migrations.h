#pragma once
// The window lists of the migrations that run in the process, beside the claims: a window one
// migration moved that the user sends onto another migration's target (the keyboard's move to
// the next display) is taken over by that one, claim and first record, instead of being left
// under its mirror window until the stop.
#include <cstdint>
#include <memory>
#include <optional>

#include "window_migration/migrated_window.h"
#include "window_migration/window_claims.h"
#include "window_migration/window_scanner.h"

namespace zavo::window_migration {

// From its start until its first way back; registering again replaces the target.
void register_running_migration(std::uint64_t migration_number,
                                const std::shared_ptr<WindowList>& windows, const Rect& target);
void forget_running_migration(std::uint64_t migration_number);

// The record of a window another running migration holds, taken out of that migration's list
// with its claim moved to `migration_number`, together with that migration's target; none when
// the window is nobody else's, its holder is not running or keeps no record of it, or the window
// (its outer rectangle now `outer`) still stands where its holder put it to wait for a missing
// target. Takes the holder's list lock, so the caller holds no list lock of its own.
struct TakenWindow {
  MigratedWindow record;
  Rect holder_target;
};
std::optional<TakenWindow> take_over_window(std::uint64_t migration_number,
                                            const WindowIdentity& window, const Rect& outer);

}  // namespace zavo::window_migration
