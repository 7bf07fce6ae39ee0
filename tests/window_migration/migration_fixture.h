#pragma once
// Three 1920x1080 displays in a row: a side display at (-1920, 0), the primary at the origin
// with a 40-pixel taskbar along its top edge (so its workspace and screen coordinates differ),
// and at (1920, 0) the display that stands for the virtual one. Migrations start on the primary
// unless a test says otherwise, and run with a scanner that only records what it is given.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/enumerate.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_window_manager.h"
#include "window_migration/migration_start.h"
#include "window_migration/window_claims.h"
#include "window_migration/window_scanner.h"

namespace zavo::window_migration::testing {

inline constexpr const char* k_side_id = "\\\\?\\DISPLAY#SIM0003#3";
inline constexpr const char* k_primary_id = "\\\\?\\DISPLAY#SIM0001#1";
inline constexpr const char* k_source_id = "\\\\?\\DISPLAY#SIM0002#2";
inline constexpr Rect k_primary_rect{0, 0, 1920, 1080};
inline constexpr Rect k_source_rect{1920, 0, 3840, 1080};
inline constexpr Rect k_side_rect{-1920, 0, 0, 1080};

class RecordingScanner final : public WindowScanner {
 public:
  Result<std::unique_ptr<ScannerThread>, std::string> start(platform::Platform&,
                                                            ScannerContext context) override {
    if (failure) return fail(*failure);
    started.push_back(std::move(context));
    return std::make_unique<Thread>(*this);
  }

  std::optional<std::string> failure;
  std::vector<std::string> warnings;  // what every scanner hands over when joined
  std::vector<ScannerContext> started;
  int joined = 0;

 private:
  class Thread final : public ScannerThread {
   public:
    explicit Thread(RecordingScanner& owner) : owner_(owner) {}
    void wake() override {}
    std::vector<std::string> join() override {
      ++owner_.joined;
      return owner_.warnings;
    }

   private:
    RecordingScanner& owner_;
  };
};

class MigrationFixture {
 public:
  MigrationFixture() {
    displays.add_physical({.name = "Primary", .device_path = k_primary_id, .x = 0, .y = 0});
    displays.add_physical({.name = "Source", .device_path = k_source_id, .x = 1920, .y = 0});
    displays.add_physical({.name = "Side", .device_path = k_side_id, .x = -1920, .y = 0});
    sim().set_work_area_insets(k_primary_id, {0, 40, 0, 0});
    sim().set_work_area_insets(k_source_id, {0, 0, 0, 0});
    sim().set_work_area_insets(k_side_id, {0, 0, 0, 0});
    primary_info = display(k_primary_id);
    source_info = display(k_source_id);
    side_info = display(k_side_id);
  }

  platform::sim::SimWindowManager& sim() { return platform::sim::attach_window_manager(machine); }
  platform::Platform& platform() { return machine.platform(); }
  platform::Duration elapsed() { return machine.platform().clock->now() - start_time; }

  // A window of another process, restored at `normal` on screen.
  platform::WindowHandle add(const Rect& normal, bool maximized = false) {
    platform::sim::SimForeignWindow described;
    described.normal = normal;
    described.maximized = maximized;
    return sim().add_foreign_window(described);
  }
  platform::sim::SimForeignState state(platform::WindowHandle window) {
    return *sim().foreign_window(window);
  }

  display::DisplayInfo display(const std::string& id) {
    auto displays = display::enumerate_displays(platform(), false);
    for (auto& info : *displays) {
      if (info.id == id) return info;
    }
    return {};
  }
  // Read once, before any test changes the displays.
  Result<std::unique_ptr<WindowMigrationGuard>, std::string> begin() { return begin(primary_info); }
  Result<std::unique_ptr<WindowMigrationGuard>, std::string> begin(
      const display::DisplayInfo& target) {
    start_time = machine.platform().clock->now();
    return begin_window_migration(platform(), scanner, target, source_info);
  }
  static std::vector<MigratedWindow> records(WindowMigrationGuard& guard) {
    return *guard.state().window_list->lock();
  }
  static std::vector<platform::WindowHandle> handles(WindowMigrationGuard& guard) {
    std::vector<platform::WindowHandle> out;
    for (const auto& record : records(guard)) out.push_back(record.hwnd);
    return out;
  }
  static bool claimed(platform::WindowHandle window) {
    auto claims = window_claims().lock();
    for (const auto& claim : *claims) {
      if (claim.window.hwnd == window) return true;
    }
    return false;
  }

  // `window` closes the next time virtual time moves.
  void close_when_time_moves(platform::WindowHandle window) {
    auto armed = std::make_shared<std::atomic<bool>>(true);
    disarm.push_back(armed);
    machine.clock().on_advance([this, window, armed] {
      if (armed->exchange(false)) sim().vanish(window);
    });
  }

  // Claims are the process's, and the next machine hands out the same window handles: whatever a
  // test left claimed (a migration state it built by hand, a guard it kept) goes with it.
  ~MigrationFixture() {
    for (auto& armed : disarm) armed->store(false);
    window_claims().lock()->clear();
  }

  platform::sim::Machine machine;
  platform::sim::DisplayModel& displays = platform::sim::attach_displays(machine);
  RecordingScanner scanner;
  display::DisplayInfo primary_info;
  display::DisplayInfo source_info;
  display::DisplayInfo side_info;
  platform::Instant start_time{};
  std::vector<std::shared_ptr<std::atomic<bool>>> disarm;
};

}  // namespace zavo::window_migration::testing
