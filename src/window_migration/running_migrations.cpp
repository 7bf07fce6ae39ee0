/*
 * Maps each running migration's number to its window list and target, and hands a window from one
 * migration to another. A takeover finds the holder through the claims, looks up its list here,
 * then moves the claim and the record while that list stays locked. The locks nest in one order,
 * list before claims, and the registry's lock is released before the list's is taken.
 */
#include "window_migration/running_migrations.h"

#include <algorithm>
#include <map>

#include "base/guarded.h"

namespace zavo::window_migration {
namespace {

// The weak pointer keeps a registered list from outliving its owners; once they are gone, a
// takeover finds nothing to lock.
struct RunningMigration {
  std::weak_ptr<WindowList> windows;
  Rect target;
};

Guarded<std::map<std::uint64_t, RunningMigration>>& running_migrations() {
  static Guarded<std::map<std::uint64_t, RunningMigration>> running;
  return running;
}

// The migration holding the window's claim; none when nobody does.
std::optional<std::uint64_t> holder_of(const WindowIdentity& window) {
  // The lock ends with the return, so the answer can be out of date at once; take_over_window
  // checks the claim again before changing it.
  auto claims = window_claims().lock();
  for (const WindowClaim& claim : *claims) {
    if (claim.window == window) return claim.migration_number;
  }
  return std::nullopt;
}

}  // namespace

void register_running_migration(std::uint64_t migration_number,
                                const std::shared_ptr<WindowList>& windows, const Rect& target) {
  (*running_migrations().lock())[migration_number] = {windows, target};
}

void forget_running_migration(std::uint64_t migration_number) {
  running_migrations().lock()->erase(migration_number);
}

std::optional<TakenWindow> take_over_window(std::uint64_t migration_number,
                                            const WindowIdentity& window, const Rect& outer) {
  const auto holder = holder_of(window);
  if (!holder || *holder == migration_number) return std::nullopt;
  std::shared_ptr<WindowList> list;
  Rect holder_target;
  {
    auto running = running_migrations().lock();
    const auto found = running->find(*holder);
    if (found == running->end()) return std::nullopt;
    // The shared pointer keeps the list alive after the registry's lock is released.
    list = found->second.windows.lock();
    holder_target = found->second.target;
  }
  if (!list) return std::nullopt;

  // The holder's way back takes its list lock before it lets its claims go, so under that lock
  // the claim is still the holder's or the holder has finished with the window.
  auto records = list->lock();
  const auto record = std::find_if(records->begin(), records->end(), [&](const auto& r) {
    return r.moved && identity_of(r) == window;
  });
  if (record == records->end() || record->parked_at == outer) return std::nullopt;
  {
    // Every refusal comes before the first change, so a failed takeover leaves both claim and
    // record with the holder.
    auto claims = window_claims().lock();
    const auto claim = std::find_if(claims->begin(), claims->end(), [&](const WindowClaim& c) {
      return c.window == window && c.migration_number == *holder;
    });
    if (claim == claims->end()) return std::nullopt;
    claim->migration_number = migration_number;
  }
  // Moved out first, because erasing destroys the element the iterator points to.
  TakenWindow taken{std::move(*record), holder_target};
  records->erase(record);
  return taken;
}

}  // namespace zavo::window_migration
