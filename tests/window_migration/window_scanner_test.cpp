// The window scanner on the sim: what one scan takes over, leaves alone and warns about, and the
// thread that scans four times a second, is stopped at once and reports its end.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "migration_fixture.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "window_migration/window_restore.h"
#include "window_migration/window_scanner.h"

namespace zavo::window_migration {
namespace {

using namespace std::chrono_literals;
using platform::sim::SimForeignWindow;
namespace sim = platform::sim;
using testing::k_primary_rect;
using testing::k_source_rect;
using zavo::testing::eventually;

// Migration numbers of their own, far from the ones the process hands out.
std::uint64_t next_number() {
  static std::atomic<std::uint64_t> number{1'000'000};
  return number.fetch_add(1);
}

class Scanner : public ::testing::Test, public testing::MigrationFixture {
 protected:
  void SetUp() override { config::testing::start_logging(); }

  // A migration with no window yet and no scanner, aimed at the primary.
  MigrationGuardState running() {
    MigrationGuardState guard;
    guard.window_list = std::make_shared<WindowList>();
    guard.stop_flag = std::make_shared<std::atomic<bool>>(false);
    guard.migration_number = next_number();
    guard.target_rect = k_primary_rect;
    return guard;
  }
  static ScannerContext context_of(const MigrationGuardState& guard) {
    return {guard.migration_number, guard.window_list, guard.stop_flag, guard.target_rect,
            k_source_rect};
  }
  static std::vector<MigratedWindow> list(const MigrationGuardState& guard) {
    return *guard.window_list->lock();
  }
  bool on_source(platform::WindowHandle window) {
    return state(window).outer.left >= k_source_rect.left;
  }
};

TEST_F(Scanner, NewWindowIsTakenOnceAndOneDraggedBackKeepsItsFirstRecord) {
  MigrationGuardState guard = running();
  std::vector<std::string> warnings;
  const Rect first{100, 140, 900, 740};
  const auto window = add(first);
  ASSERT_TRUE(scan_target_windows(platform(), context_of(guard), warnings));
  EXPECT_TRUE(on_source(window));
  ASSERT_TRUE(scan_target_windows(platform(), context_of(guard), warnings));
  ASSERT_EQ(list(guard).size(), 1u);

  // Dragged back somewhere else on the target, and its record's flag cleared as a restore does.
  ASSERT_TRUE(platform().window_manager->set_window_pos(window, 0, 300, 300, 800, 600, 0));
  guard.window_list->lock()->front().moved = false;
  ASSERT_TRUE(scan_target_windows(platform(), context_of(guard), warnings));
  EXPECT_TRUE(on_source(window));
  const auto records = list(guard);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].saved_outer, first);
  EXPECT_EQ(records[0].saved_placement.normal_position, (Rect{100, 100, 900, 700}));
  EXPECT_TRUE(records[0].moved);
  EXPECT_TRUE(claimed(window));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(Scanner, WindowAnotherMigrationHoldsIsLeftAlone) {
  MigrationGuardState guard = running();
  const auto window = add({100, 140, 900, 740});
  const std::uint64_t other = next_number();
  ASSERT_TRUE(claim_window(other, {"SimDocument", window, 4000, 4004}));
  std::vector<std::string> warnings;
  ASSERT_TRUE(scan_target_windows(platform(), context_of(guard), warnings));
  EXPECT_FALSE(on_source(window));
  EXPECT_TRUE(list(guard).empty());
  release_migration_claims(other);
}

TEST_F(Scanner, WindowSentOntoAnotherMigrationsTargetIsTakenOverByIt) {
  const auto window = add({100, 140, 900, 740});
  auto first = begin();  // the primary's migration
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(on_source(window));
  // The user sends it onto the side display, which a second migration watches.
  ASSERT_TRUE(platform().window_manager->set_window_pos(window, 0, -1820, 140, 800, 600, 0));
  MigrationGuardState second = running();
  second.target_rect = testing::k_side_rect;
  std::vector<std::string> warnings;
  ASSERT_TRUE(scan_target_windows(platform(), context_of(second), warnings));
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(on_source(window));
  EXPECT_TRUE(records(**first).empty());
  ASSERT_EQ(list(second).size(), 1u);
  // Its first record, aimed at the side display: same offset from the target's corner.
  EXPECT_EQ(list(second)[0].saved_outer, (Rect{-1820, 140, -1020, 740}));
  EXPECT_EQ(list(second)[0].normal_anchor->display_id, testing::k_side_id);

  // At the stop it goes back onto the second migration's target; the first has nothing left.
  EXPECT_TRUE(restore_windows(platform(), second));
  EXPECT_EQ(state(window).outer, (Rect{-1820, 140, -1020, 740}));
  EXPECT_TRUE((*first)->restore_windows());
  EXPECT_EQ(state(window).outer, (Rect{-1820, 140, -1020, 740}));
}

TEST_F(Scanner, AWindowWaitingWhereItsMigrationParkedItIsNotTakenOverUntilTheUserMovesIt) {
  const auto window = add({-1800, 100, -1000, 700});
  auto first = begin(side_info);  // its target gone, the side display's windows wait on the primary
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE((*first)->park_windows(std::vector{primary_info}));
  const Rect parked = state(window).outer;
  MigrationGuardState second = running();  // a migration of the primary
  std::vector<std::string> warnings;
  ASSERT_TRUE(scan_target_windows(platform(), context_of(second), warnings));
  EXPECT_EQ(state(window).outer, parked);
  EXPECT_TRUE(list(second).empty());
  EXPECT_EQ(records(**first).size(), 1u);

  // Moved by the user, it is one sent onto that target like any other.
  ASSERT_TRUE(platform().window_manager->set_window_pos(window, 0, 100, 140, 800, 600, 0));
  ASSERT_TRUE(scan_target_windows(platform(), context_of(second), warnings));
  EXPECT_TRUE(on_source(window));
  EXPECT_EQ(list(second).size(), 1u);
  EXPECT_TRUE(records(**first).empty());
  EXPECT_TRUE(warnings.empty());
}

TEST_F(Scanner, AFaultThatRepeatsEveryScanIsOneWarningAndSkipsTheScan) {
  struct Case {
    std::string name;
    Rect target;
    Rect source;
    bool enumeration_fails;
    std::string warning;
  };
  const Rect nowhere{-9000, 0, -8000, 100};
  const std::vector<Case> cases = {
      {"target switched off", nowhere, k_source_rect, false,
       "scanner target rectangle is not attached to a monitor"},
      {"virtual display gone", k_primary_rect, nowhere, false,
       "scanner virtual source rectangle is not attached to a monitor"},
      {"enumeration fails", k_primary_rect, k_source_rect, true,
       "EnumWindows failed: Not enough memory resources are available to process this command. "
       "(0x80070008)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MigrationFixture f;
    const auto window = f.add({100, 140, 900, 740});
    if (c.enumeration_fails) f.machine.faults().fail_from(sim::k_fault_enum_windows, 1, 8);
    MigrationGuardState guard = running();
    ScannerContext context = context_of(guard);
    context.target = c.target;
    context.source = c.source;
    std::vector<std::string> warnings;
    for (int scan = 0; scan < 5; ++scan) {
      ASSERT_TRUE(scan_target_windows(f.platform(), context, warnings));
    }
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    EXPECT_EQ(f.state(window).outer, (Rect{100, 140, 900, 740}));
    EXPECT_TRUE(list(guard).empty());
  }
}

TEST_F(Scanner, AnotherDisplayLaidOutAtTheTargetsPlaceKeepsItsWindows) {
  MigrationGuardState guard = running();
  ScannerContext context = context_of(guard);
  context.target_device = primary_info.device;
  context.source_device = source_info.device;
  // The target unplugged, and the side display laid out where it was.
  displays.remove_output(0);
  displays.outputs()[1].position = {0, 0};
  const auto window = add({100, 140, 900, 740});
  const auto warned = [] { return config::testing::logged("windows", "scanner-target").size(); };
  const std::size_t before = warned();
  std::vector<std::string> warnings;
  bool logged = false;
  for (int scan = 0; scan < 3; ++scan) {
    ASSERT_TRUE(scan_target_windows(platform(), context, warnings, logged));
  }
  EXPECT_EQ(state(window).outer, (Rect{100, 140, 900, 740}));
  EXPECT_TRUE(list(guard).empty());
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(warned(), before + 1);
  const auto warned_records = config::testing::logged("windows", "scanner-target");
  ASSERT_FALSE(warned_records.empty());
  EXPECT_EQ(warned_records.back().message, "scanner target rectangle shows " + side_info.device +
                                               " instead of " + primary_info.device +
                                               "; no window is moved while it does");

  // Aimed at the display that is there now, the same scan takes the window.
  context.target_device = side_info.device;
  ASSERT_TRUE(scan_target_windows(platform(), context, warnings, logged));
  EXPECT_TRUE(on_source(window));
  release_migration_claims(guard.migration_number);
}

TEST_F(Scanner, AnotherMonitorOnTheTargetsOutputKeepsItsWindows) {
  MigrationGuardState guard = running();
  ScannerContext context = context_of(guard);
  context.target_device = primary_info.device;
  context.target_id = primary_info.id;
  context.source_device = source_info.device;
  context.source_id = source_info.id;
  // The same output, the same device name, another monitor plugged into it.
  displays.outputs()[0].monitor_path = "\\\\?\\DISPLAY#OTHER#9";
  const auto window = add({100, 140, 900, 740});
  std::vector<std::string> warnings;
  bool logged = false;
  ASSERT_TRUE(scan_target_windows(platform(), context, warnings, logged));
  EXPECT_EQ(state(window).outer, (Rect{100, 140, 900, 740}));
  EXPECT_TRUE(list(guard).empty());
  const auto warned_records = config::testing::logged("windows", "scanner-target");
  ASSERT_FALSE(warned_records.empty());
  EXPECT_EQ(warned_records.back().message,
            "scanner target rectangle shows \\\\?\\DISPLAY#OTHER#9 instead of " + primary_info.id +
                "; no window is moved while it does");

  // The display the scanner was aimed at, back on its output: its window is taken.
  displays.outputs()[0].monitor_path = primary_info.id;
  ASSERT_TRUE(scan_target_windows(platform(), context, warnings, logged));
  EXPECT_TRUE(on_source(window));
  EXPECT_TRUE(warnings.empty());
  release_migration_claims(guard.migration_number);
}

TEST_F(Scanner, PoisonedWindowListEndsTheScanner) {
  MigrationGuardState guard = running();
  const auto window = add({100, 140, 900, 740});
  guard.window_list->lock().poison();
  std::vector<std::string> warnings;
  EXPECT_FALSE(scan_target_windows(platform(), context_of(guard), warnings));
  EXPECT_EQ(warnings, std::vector<std::string>{"window migration state lock was poisoned"});
  EXPECT_FALSE(on_source(window));
}

TEST_F(Scanner, StopBetweenTwoWindowsFinishesTheMoveUnderWay) {
  MigrationGuardState guard = running();
  SimForeignWindow slow;
  slow.normal = {100, 140, 900, 740};
  slow.moves = {sim::SimMoveResponse::Kind::Apply, 100ms, {}};
  const auto first = sim().add_foreign_window(slow);
  const auto second = add({1000, 140, 1800, 740});
  // The stop comes while the first move waits for its window to land.
  auto armed = std::make_shared<std::atomic<bool>>(true);
  disarm.push_back(armed);
  machine.clock().on_advance([armed, flag = guard.stop_flag] {
    if (armed->load()) flag->store(true);
  });
  std::vector<std::string> warnings;
  ASSERT_TRUE(scan_target_windows(platform(), context_of(guard), warnings));
  EXPECT_TRUE(on_source(first));
  EXPECT_FALSE(on_source(second));
  EXPECT_EQ(list(guard).size(), 1u);
  EXPECT_FALSE(claimed(second));
  EXPECT_TRUE(warnings.empty());
}

// The thread, on a clock that only the test moves.
class ScannerThread : public Scanner {
 protected:
  ScannerThread() { machine.clock().set_auto_advance(false); }
  // Stops the scanner on another thread; its warnings, or nothing when it did not end soon.
  std::optional<std::vector<std::string>> stop(MigrationGuardState& guard) {
    auto stopped = std::async(std::launch::async, [&] { return stop_window_scanner(guard); });
    if (stopped.wait_for(10s) == std::future_status::ready) return stopped.get();
    machine.clock().set_auto_advance(true);  // let a scanner that missed its wake-up end
    machine.advance(1s);
    stopped.wait();
    return std::nullopt;
  }
};

TEST_F(ScannerThread, WindowOpenedOnTheTargetIsTakenAtTheNextScan) {
  MigrationGuardState guard = running();
  const auto before = machine.clock().now();
  auto scanner = start_window_scanner(platform(), context_of(guard));
  ASSERT_TRUE(scanner) << scanner.error();
  guard.scanner = std::move(*scanner);
  ASSERT_TRUE(eventually([&] { return machine.clock().timed_waiters() == 1; }));
  const auto window = add({100, 140, 900, 740});
  machine.advance(k_scan_interval);
  EXPECT_TRUE(eventually([&] { return on_source(window); }));
  const auto stopped = stop(guard);
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->empty());
  EXPECT_EQ(list(guard).size(), 1u);
  EXPECT_EQ(machine.clock().now() - before, k_scan_interval);
  EXPECT_EQ(guard.scanner, nullptr);
}

TEST_F(ScannerThread, StopEndsTheWaitAtOnceAndHandsOverTheWarnings) {
  const std::string warning =
      "EnumWindows failed: Not enough memory resources are available to process this command. "
      "(0x80070008)";
  machine.faults().fail_from(sim::k_fault_enum_windows, 1, 8);
  // Stopped while it waits after a scan, and stopped before it even began to wait.
  for (bool waiting : {true, false}) {
    SCOPED_TRACE(waiting);
    MigrationGuardState guard = running();
    const auto scans = machine.faults().calls(sim::k_fault_enum_windows);
    auto scanner = start_window_scanner(platform(), context_of(guard));
    ASSERT_TRUE(scanner) << scanner.error();
    guard.scanner = std::move(*scanner);
    const auto before = machine.clock().now();
    if (waiting) {
      ASSERT_TRUE(eventually([&] { return machine.clock().timed_waiters() == 1; }));
      machine.advance(k_scan_interval);
      // The scan has left the wait once it enumerates; then it waits again.
      ASSERT_TRUE(
          eventually([&] { return machine.faults().calls(sim::k_fault_enum_windows) > scans; }));
      ASSERT_TRUE(eventually([&] { return machine.clock().timed_waiters() == 1; }));
    }
    const auto stopped = stop(guard);
    ASSERT_TRUE(stopped) << "the stop waited out the scan interval";
    EXPECT_EQ(machine.clock().now() - before, waiting ? k_scan_interval : platform::Duration{});
    EXPECT_EQ(*stopped, waiting ? std::vector<std::string>{warning} : std::vector<std::string>{});
    EXPECT_TRUE(guard.stop_flag->load());
  }
}

// A clock whose every read throws, to end the scanner abnormally.
class BrokenClock final : public platform::Clock {
 public:
  platform::Instant now() override {
    ++reads;
    throw std::runtime_error("clock broke");
  }
  std::uint64_t system_time() override { return 0; }
  std::optional<platform::CalendarTime> to_local_time(std::uint64_t) override { return {}; }
  void sleep(platform::Duration) override {}
  std::atomic<int> reads{0};
};

TEST_F(ScannerThread, ScannerThatEndsByAnExceptionIsReportedAtTheStop) {
  BrokenClock broken;
  platform::Platform broken_platform = platform();
  broken_platform.clock = &broken;
  MigrationGuardState guard = running();
  auto scanner = start_window_scanner(broken_platform, context_of(guard));
  ASSERT_TRUE(scanner) << scanner.error();
  guard.scanner = std::move(*scanner);
  ASSERT_TRUE(eventually([&] { return broken.reads > 0; }));  // stopped after it broke
  const auto stopped = stop(guard);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, std::vector<std::string>{"window scanner thread panicked"});
}

TEST_F(ScannerThread, GuardWithoutScannerStopsToAnEmptyList) {
  MigrationGuardState guard = running();
  guard.warnings = {"kept"};
  const auto window = add({100, 140, 900, 740});
  EXPECT_TRUE(stop_window_scanner(guard).empty());
  finish_window_scanner(guard);
  EXPECT_EQ(guard.warnings, std::vector<std::string>{"kept"});
  EXPECT_TRUE(list(guard).empty());
  EXPECT_FALSE(on_source(window));
}

}  // namespace
}  // namespace zavo::window_migration
