/*
 * Checks the lock order of the presenter records and takes their locks. Each thread keeps a list
 * of the ranks it holds; the lock's constructor adds its rank before it waits, and its destructor
 * takes the rank off again. The lock functions at the end tie each record to its rank.
 */
#include "ui/shell/core/presenter_state.h"

#include <algorithm>
#include <vector>

#include "base/fatal.h"

namespace zavo::ui::shell {

std::atomic<std::uint64_t> launch_intro_generation{0};
std::atomic<std::uint64_t> profile_action_generation{0};

namespace {

// The presenter locks this thread holds, in the order taken.
thread_local std::vector<PresenterLockRank> held_ranks;

void note_taken(PresenterLockRank rank) {
  if (std::find(held_ranks.begin(), held_ranks.end(), rank) != held_ranks.end()) {
    fatal("presenter lock taken twice");
  }
  // Accepted ranks always rise, so comparing with the last one is enough: holding 0 and 2, rank 3
  // passes and rank 1 ends the process.
  if (!held_ranks.empty() && held_ranks.back() > rank) fatal("presenter locks taken out of order");
  held_ranks.push_back(rank);
}

void note_released(PresenterLockRank rank) {
  // Locks may be released in any order, so the rank is searched for and not just popped. A reverse
  // iterator's base is one element further on, hence the step before it: with 0, 2, 3 held,
  // releasing 2 erases exactly the 2.
  auto found = std::find(held_ranks.rbegin(), held_ranks.rend(), rank);
  if (found != held_ranks.rend()) held_ranks.erase(std::next(found).base());
}

// Checks the order before the lock is taken, so an inversion is reported instead of waited on.
template <class T>
Guarded<T>& checked(Guarded<T>& record, PresenterLockRank rank) {
  note_taken(rank);
  return record;
}

}  // namespace

template <class T>
PresenterLock<T>::PresenterLock(Guarded<T>& record, PresenterLockRank rank,
                                std::string_view poisoned_message)
    : rank_(rank), lock_(checked(record, rank).lock_or_fatal(poisoned_message)) {}

template <class T>
PresenterLock<T>::~PresenterLock() {
  note_released(rank_);
}

// The member definitions are visible only here, so a further record type needs its own line.
template class PresenterLock<DisplayMetadata>;
template class PresenterLock<GroupDrafts>;
template class PresenterLock<ActiveGroup>;
template class PresenterLock<ConfigProfileRevision>;
template class PresenterLock<DisplayOverridesState>;

PresenterLock<DisplayMetadata> lock_display_metadata(Guarded<DisplayMetadata>& record) {
  return {record, PresenterLockRank::DisplayMetadata, "display metadata poisoned"};
}
PresenterLock<GroupDrafts> lock_group_drafts(Guarded<GroupDrafts>& record) {
  return {record, PresenterLockRank::GroupDrafts, "group drafts poisoned"};
}
PresenterLock<ActiveGroup> lock_active_group(Guarded<ActiveGroup>& record) {
  return {record, PresenterLockRank::ActiveGroup, "active group poisoned"};
}
PresenterLock<ConfigProfileRevision> lock_config_profile_revision(
    Guarded<ConfigProfileRevision>& record) {
  return {record, PresenterLockRank::ConfigProfileRevision, "config profile revision poisoned"};
}
PresenterLock<DisplayOverridesState> lock_display_overrides(
    Guarded<DisplayOverridesState>& record) {
  return {record, PresenterLockRank::DisplayOverrides, "display overrides poisoned"};
}

}  // namespace zavo::ui::shell
