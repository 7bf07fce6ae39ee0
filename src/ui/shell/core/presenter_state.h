#pragma once
// What the shell knows beside the window: five records, each behind its own lock and shared
// between the handlers, the closures posted to the UI loop and the controller side, and the
// shared flags and counters next to them.
//
// Locks are taken on the UI thread only. Handlers that hold several take display metadata, then
// the display overrides, then the group drafts, then the active group (that last one only for a
// single read or write); none is taken twice. A lock taken against that order, or a second
// time, ends the process, so a test that does it fails.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "config/overrides_store.h"
#include "controller/status.h"
#include "ui/shell/core/group_draft.h"
#include "win32_flyout/tray_status.h"

namespace zavo::ui::shell {

using DisplayList = std::vector<controller::DisplayEntry>;

struct DisplayMetadata {
  DisplayList entries;
};
struct GroupDrafts {
  std::vector<GroupDraft> drafts;
};
struct ActiveGroup {
  std::size_t index = 0;
};
struct ConfigProfileRevision {
  std::string id = "default";
  std::uint64_t revision = 0;
};
struct DisplayOverridesState {
  config::DisplayOverrides overrides;
};

// The rank of each record in the lock order, lowest first. The profile revision is taken on its
// own and ranks last.
enum class PresenterLockRank : std::uint8_t {
  DisplayMetadata = 0,
  DisplayOverrides = 1,
  GroupDrafts = 2,
  ActiveGroup = 3,
  ConfigProfileRevision = 4,
};

// A held presenter lock; released when it leaves scope. A holder that fails (an exception leaves
// the scope) poisons the record.
template <class T>
class PresenterLock {
 public:
  PresenterLock(Guarded<T>& record, PresenterLockRank rank, std::string_view poisoned_message);
  ~PresenterLock();
  PresenterLock(const PresenterLock&) = delete;
  PresenterLock& operator=(const PresenterLock&) = delete;

  T& operator*() { return *lock_; }
  T* operator->() { return &*lock_; }

 private:
  PresenterLockRank rank_;
  typename Guarded<T>::Lock lock_;
};

// The cells are released in the reverse of their order here, the display overrides last.
struct PresenterState {
  std::shared_ptr<Guarded<DisplayOverridesState>> display_overrides =
      std::make_shared<Guarded<DisplayOverridesState>>();
  std::shared_ptr<Guarded<DisplayMetadata>> display_metadata =
      std::make_shared<Guarded<DisplayMetadata>>();
  std::shared_ptr<Guarded<GroupDrafts>> group_drafts = std::make_shared<Guarded<GroupDrafts>>();
  std::shared_ptr<Guarded<ActiveGroup>> active_group = std::make_shared<Guarded<ActiveGroup>>();
  std::shared_ptr<Guarded<ConfigProfileRevision>> config_profile_revision =
      std::make_shared<Guarded<ConfigProfileRevision>>();
};

PresenterLock<DisplayMetadata> lock_display_metadata(Guarded<DisplayMetadata>& record);
PresenterLock<GroupDrafts> lock_group_drafts(Guarded<GroupDrafts>& record);
PresenterLock<ActiveGroup> lock_active_group(Guarded<ActiveGroup>& record);
PresenterLock<ConfigProfileRevision> lock_config_profile_revision(
    Guarded<ConfigProfileRevision>& record);
PresenterLock<DisplayOverridesState> lock_display_overrides(Guarded<DisplayOverridesState>& record);

// The selected group's position in the drafts; takes the active-group lock for the read only.
inline std::size_t selected_position(const PresenterState& state) {
  return lock_active_group(*state.active_group)->index;
}

// A profile create, or a rename of the active profile, that went through on its worker: the
// revision the next save of the drafts must name. Its finishing task takes it on the loop; the
// shutdown save takes one whose result still waits in the loop when the loop ends.
struct FinishedProfileRevision {
  // The profile action's number.
  std::uint64_t action = 0;
  ConfigProfileRevision revision;
};

// The flags and counters shared by the UI loop and the controller side.
struct SharedValues {
  std::shared_ptr<std::atomic<bool>> login_auto_map_pending =
      std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> launch_intro_pending =
      std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<std::uint64_t>> error_generation =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<std::atomic<bool>> reload_pending = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> restart_after_reload =
      std::make_shared<std::atomic<bool>>(false);
  // The refused save of the groups or refused start plan that the error line shows, which the
  // next change of the drafts takes away. UI thread only; held alone and briefly.
  std::shared_ptr<Guarded<std::string>> draft_bound_error =
      std::make_shared<Guarded<std::string>>();
  // Written by a profile worker, taken on the UI thread; held alone and briefly.
  std::shared_ptr<Guarded<std::optional<FinishedProfileRevision>>> finished_profile_revision =
      std::make_shared<Guarded<std::optional<FinishedProfileRevision>>>();
};

// Reads and clears a flag in one step.
inline bool take_flag(std::atomic<bool>& flag) {
  return flag.exchange(false);
}

// Process-wide: delayed work acts only while no newer intro or profile action started.
extern std::atomic<std::uint64_t> launch_intro_generation;
extern std::atomic<std::uint64_t> profile_action_generation;

// The record the tray host shares with the meter feed and the status refresh.
using TrayStatusCell = win32_flyout::TrayStatusCell;

}  // namespace zavo::ui::shell
