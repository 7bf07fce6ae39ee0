#include "window_migration/window_scanner.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/log.h"
#include "display/enumerate.h"
#include "display/identity.h"
#include "platform/threads.h"
#include "window_migration/migration_guard.h"
#include "window_migration/placement_anchors.h"
#include "window_migration/placement_operations.h"
#include "window_migration/running_migrations.h"
#include "window_migration/window_claims.h"
#include "window_migration/window_move.h"
#include "window_migration/window_snapshot.h"

namespace zavo::window_migration {
namespace {

class IdleScannerThread final : public ScannerThread {
 public:
  void wake() override {}
  std::vector<std::string> join() override { return {}; }
};

class IdleWindowScanner final : public WindowScanner {
 public:
  Result<std::unique_ptr<ScannerThread>, std::string> start(platform::Platform&,
                                                            ScannerContext) override {
    return std::make_unique<IdleScannerThread>();
  }
};

// The wake-up of a waiting scanner. One that comes before the wait ends the next wait at once.
struct Wakeup {
  std::mutex mutex;
  std::condition_variable changed;
  bool woken = false;
};

// The scanner's pause between two scans, cut short by a wake-up.
void pause(platform::Clock& clock, Wakeup& wakeup) {
  std::unique_lock<std::mutex> lock(wakeup.mutex);
  clock.wait_until(lock, wakeup.changed, clock.now() + k_scan_interval,
                   [&] { return wakeup.woken; });
  wakeup.woken = false;
}

bool stop_requested(const ScannerContext& context) {
  return context.stop_flag->load();
}

// The displays as one scan finds them, listed once, when a display id is first checked.
class ScanDisplays {
 public:
  explicit ScanDisplays(platform::Platform& platform) : platform_(platform) {}
  // The id of the listed display whose source is GDI device `device`; empty when none is, or
  // when the displays cannot be listed.
  std::string id_of(const std::string& device) {
    if (!listed_) {
      auto displays = display::enumerate_displays(platform_, false);
      listed_ = displays ? std::move(*displays) : std::vector<display::DisplayInfo>{};
    }
    std::string id;
    for (const display::DisplayInfo& d : *listed_) {
      if (d.device == device) id = d.id;
    }
    return id;
  }

 private:
  platform::Platform& platform_;
  std::optional<std::vector<display::DisplayInfo>> listed_;
};

// Why the monitor at a scanner rectangle is not the display the scanner was aimed at; none when
// it is, or when that display's name was not recorded. The device name is the output's; the
// display id, when recorded, tells another monitor on the same output.
std::optional<std::string> foreign_display(platform::Platform& platform, ScanDisplays& displays,
                                           platform::MonitorHandle monitor,
                                           const std::string& expected,
                                           const std::string& expected_id, std::string_view which) {
  if (expected.empty()) return std::nullopt;
  auto info = platform.window_manager->monitor_info(monitor, platform::k_monitor_info_ex_size);
  const std::string found = info ? info->device : std::string();
  const auto shows = [&](const std::string& other, const std::string& wanted) {
    return "scanner " + std::string(which) + " rectangle shows " +
           (other.empty() ? std::string("an unknown display") : other) + " instead of " + wanted +
           "; no window is moved while it does";
  };
  if (found != expected) return shows(found, expected);
  if (expected_id.empty()) return std::nullopt;
  const std::string found_id = displays.id_of(found);
  if (display::display_ids_equal(found_id, expected_id)) return std::nullopt;
  return shows(found_id, expected_id);
}

// The first record of a window taken over from another migration, aimed at this scanner's
// target: its outer rectangle keeps its offset from the target's corner and its normal rectangle
// is anchored on the target's display, so that the stop returns it there. Left as it was when
// either target's display cannot be found.
MigratedWindow aimed_at(platform::Platform& platform, TakenWindow taken, const Rect& target) {
  MigratedWindow& record = taken.record;
  auto areas = read_work_areas(platform);
  if (!areas) return std::move(record);
  const auto on = [&](const Rect& rect) -> const DisplayWorkArea* {
    for (const DisplayWorkArea& area : *areas) {
      if (area.monitor == rect) return &area;
    }
    return nullptr;
  };
  const DisplayWorkArea* from = on(taken.holder_target);
  const DisplayWorkArea* to = on(target);
  if (from == nullptr || to == nullptr) return std::move(record);
  const Point origin_from = anchor_origin(*from, record.tool_window);
  const Point origin_to = anchor_origin(*to, record.tool_window);
  const auto dx = checked_difference(target.left, taken.holder_target.left);
  const auto dy = checked_difference(target.top, taken.holder_target.top);
  const auto nx = checked_difference(origin_to.x, origin_from.x);
  const auto ny = checked_difference(origin_to.y, origin_from.y);
  if (!dx || !dy || !nx || !ny) return std::move(record);
  auto outer = offset_window_rect(record.saved_outer, *dx, *dy);
  auto normal = offset_window_rect(record.saved_placement.normal_position, *nx, *ny);
  if (!outer || !normal) return std::move(record);
  record.saved_outer = *outer;
  record.saved_placement.normal_position = *normal;
  record.normal_anchor = NormalAnchor{to->display_id, origin_to, false};
  record.default_monitor.reset();
  return std::move(record);
}

MigratedWindow* known_window(std::vector<MigratedWindow>& list, const WindowIdentity& identity) {
  for (MigratedWindow& window : list) {
    if (identity_of(window) == identity) return &window;
  }
  return nullptr;
}

class DesktopScannerThread final : public ScannerThread {
 public:
  DesktopScannerThread(platform::NamedThread thread, std::shared_ptr<Wakeup> wakeup,
                       std::shared_ptr<std::vector<std::string>> result,
                       std::shared_ptr<std::atomic<bool>> stop_flag)
      : thread_(std::move(thread)),
        wakeup_(std::move(wakeup)),
        result_(std::move(result)),
        stop_flag_(std::move(stop_flag)) {}
  // A scanner nobody stopped is stopped here, so that its release never waits for ever.
  ~DesktopScannerThread() override {
    if (!thread_.joinable()) return;
    stop_flag_->store(true);
    wake();
  }

  void wake() override {
    std::lock_guard<std::mutex> held(wakeup_->mutex);
    wakeup_->woken = true;
    wakeup_->changed.notify_all();
  }

  std::vector<std::string> join() override {
    if (!thread_.join()) return {"window scanner thread panicked"};
    return std::move(*result_);
  }

 private:
  platform::NamedThread thread_;
  std::shared_ptr<Wakeup> wakeup_;
  std::shared_ptr<std::vector<std::string>> result_;  // written by the thread before it ends
  std::shared_ptr<std::atomic<bool>> stop_flag_;
};

class DesktopWindowScanner final : public WindowScanner {
 public:
  Result<std::unique_ptr<ScannerThread>, std::string> start(platform::Platform& platform,
                                                            ScannerContext context) override {
    return start_window_scanner(platform, std::move(context));
  }
};

}  // namespace

WindowScanner& idle_window_scanner() {
  static IdleWindowScanner scanner;
  return scanner;
}

WindowScanner& desktop_window_scanner() {
  static DesktopWindowScanner scanner;
  return scanner;
}

bool scan_target_windows(platform::Platform& platform, const ScannerContext& context,
                         std::vector<std::string>& warnings, bool& mismatch_logged) {
  platform::WindowManager& windows = *platform.window_manager;
  const platform::MonitorHandle target_monitor =
      windows.monitor_from_rect(context.target, platform::k_monitor_defaulttonull);
  if (target_monitor == 0) {
    push_migration_warning(warnings, "scanner target rectangle is not attached to a monitor");
    return true;
  }
  const platform::MonitorHandle source_monitor =
      windows.monitor_from_rect(context.source, platform::k_monitor_defaulttonull);
  if (source_monitor == 0) {
    push_migration_warning(warnings,
                           "scanner virtual source rectangle is not attached to a monitor");
    return true;
  }
  ScanDisplays displays(platform);
  auto mismatch = foreign_display(platform, displays, target_monitor, context.target_device,
                                  context.target_id, "target");
  if (!mismatch) {
    mismatch = foreign_display(platform, displays, source_monitor, context.source_device,
                               context.source_id, "virtual source");
  }
  if (mismatch) {
    if (!std::exchange(mismatch_logged, true)) {
      diagnostics::log_event_string(diagnostics::Level::Warn, "windows", "scanner-target",
                                    std::nullopt, std::move(*mismatch));
    }
    return true;
  }
  auto snapshots = enumerate_migratable_windows(platform, target_monitor);
  if (!snapshots) {
    push_migration_warning(warnings, std::move(snapshots.error()));
    return true;
  }

  // Windows another running migration moved and the user sent onto this target: their claims
  // and first records come over, before this list is locked (a holder's list is locked alone).
  std::vector<MigratedWindow> taken;
  for (const MigratedWindow& snapshot : *snapshots) {
    if (stop_requested(context)) break;
    if (auto over = take_over_window(context.migration_number, identity_of(snapshot),
                                     snapshot.saved_outer)) {
      taken.push_back(aimed_at(platform, std::move(*over), context.target));
    }
  }

  auto list = context.window_list->lock();
  if (list.was_poisoned()) {
    push_migration_warning(warnings, "window migration state lock was poisoned");
    return false;
  }
  for (MigratedWindow& snapshot : *snapshots) {
    if (stop_requested(context)) break;
    const WindowIdentity identity = identity_of(snapshot);
    if (!claim_window(context.migration_number, identity)) continue;  // another migration's
    MigratedWindow* known = known_window(*list, identity);
    MigratedWindow* first = known_window(taken, identity);  // taken over from another
    if (known == nullptr && first == nullptr) {
      log_window_state(platform, "snapshot", snapshot, context.target);
    }
    auto moved = move_window_to_virtual(platform, snapshot, context.target, context.source);
    if (!snapshot.moved) {
      release_window_claim(context.migration_number, identity);
    } else if (known != nullptr) {
      // Dragged back: it keeps its first record, so that the stop returns it to where it was
      // before it was first taken.
      known->moved = true;
    } else if (first != nullptr) {
      first->moved = true;
      list->push_back(std::move(*first));
    } else {
      list->push_back(std::move(snapshot));
    }
    if (!moved) push_migration_warning(warnings, std::move(moved.error()));
  }
  return true;
}

Result<std::unique_ptr<ScannerThread>, std::string> start_window_scanner(
    platform::Platform& platform, ScannerContext context) {
  auto wakeup = std::make_shared<Wakeup>();
  auto result = std::make_shared<std::vector<std::string>>();
  auto stop_flag = context.stop_flag;
  auto thread = platform::NamedThread::spawn(
      "zavo-window-scanner", [&platform, context = std::move(context), wakeup, result] {
        std::vector<std::string> warnings;
        bool mismatch_logged = false;
        while (!stop_requested(context)) {
          pause(*platform.clock, *wakeup);
          if (stop_requested(context)) break;
          if (!scan_target_windows(platform, context, warnings, mismatch_logged)) break;
        }
        *result = std::move(warnings);
      });
  if (!thread) return fail("failed to start window scanner: " + thread.error());
  return std::make_unique<DesktopScannerThread>(std::move(*thread), std::move(wakeup),
                                                std::move(result), std::move(stop_flag));
}

}  // namespace zavo::window_migration
