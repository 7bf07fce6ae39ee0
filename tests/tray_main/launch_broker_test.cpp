/*
 * Tests how a starting process decides between becoming the tray host, handing its request to a
 * running one, and running the scheduled task that starts an elevated one. The first two tests
 * cover the token and marker reads that this decision rests on. The others call the broker on a
 * simulated machine, where foreign windows, token elevation, scripted programs and injected faults
 * set the scene, and returned outcomes, posted messages, log lines and open handle counts show
 * what it did. Most waits run on virtual time, while the last test drives two real threads.
 */
#include "ui/shell/tray/launch_broker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "config/signals.h"
#include "platform/errors.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_kernel.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_security.h"
#include "platform/sim/sim_window_manager.h"
#include "support/error_of.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "win32_flyout/tray_host.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;
using config::testing::logged;
using config::testing::mark_logged;
using config::testing::start_logging;
using platform::sim::Machine;
using platform::sim::SimSecurity;
using platform::sim::SimWindowManager;

std::string denied() {
  return platform::win32_error_text(platform::k_error_access_denied);
}

// The first fault stops the token from being opened, the second strikes once it is open. The
// closing count of zero therefore also covers the path where a read fails with a token in hand.
TEST(TokenElevation, ReadsTheTokenAndClosesItOnEveryWay) {
  Machine machine;
  auto& security = machine.extension<SimSecurity>();
  auto self = machine.platform().security->current_process();
  EXPECT_EQ(query_token_elevation(*self), true);
  security.set_elevated(platform::sim::k_main_process_id, false);
  EXPECT_EQ(query_token_elevation(*self), false);

  machine.faults().fail(platform::sim::k_security_open_process_token, 1, 5);
  EXPECT_EQ(query_token_elevation(*self),
            Result<bool>(fail("Could not inspect the ZAVO process token: " + denied())));
  machine.faults().fail(platform::sim::k_security_get_token_information, 1, 5);
  EXPECT_EQ(query_token_elevation(*self),
            Result<bool>(fail("Could not read the ZAVO elevation state: " + denied())));
  EXPECT_EQ(security.open_tokens(), 0u);
}

// The second argument is the open request. With it the answer is false whatever the marker says;
// without it the answer depends on whether the named mutex exists.
TEST(LaunchMarker, QuietOnlyWithoutOpenAndWithoutALauncherHoldingIt) {
  Machine machine;
  auto& kernel = *machine.platform().kernel;
  EXPECT_EQ(read_launch_marker(kernel, true), false);
  EXPECT_EQ(read_launch_marker(kernel, false), true);

  auto& launcher = machine.start_process();
  auto marker = launcher.platform().kernel->create_mutex(k_launch_marker_name);
  ASSERT_TRUE(marker.has_value());
  // Counted before the read, so that a handle left open by a successful lookup shows up as a
  // difference.
  const std::size_t handles = machine.main_process().kernel().open_handle_count();
  EXPECT_EQ(read_launch_marker(kernel, false), false);
  EXPECT_EQ(machine.main_process().kernel().open_handle_count(), handles);  // closed again

  machine.faults().fail(platform::sim::k_kernel_open_mutex, 1, 5);
  EXPECT_EQ(read_launch_marker(kernel, false),
            Result<bool>(fail("Could not read launch broker marker: " + denied())));
  // Dropping the launcher's handle makes the name disappear, which turns the answer back to quiet.
  marker->object.reset();
  EXPECT_EQ(read_launch_marker(kernel, false), true);
}

// The broker against the sim machine's windows, token and programs, on virtual time.
class Broker : public ::testing::Test {
 protected:
  void SetUp() override {
    start_logging();
    // Log lines from before this mark are left out, so the counts in a test cover its own launches
    // only.
    since_ = mark_logged();
  }

  // A host window of another process.
  platform::WindowHandle add_host(std::uint32_t process_id) {
    platform::sim::SimForeignWindow host;
    host.process_id = process_id;
    // Gives the window a thread id different from its process id, 4004 for process 4000, so that
    // mixing up the two would be noticed.
    host.thread_id = process_id + 4;
    host.class_name = u"ZavoTrayHostWindow";
    return windows_.add_foreign_window(host);
  }
  Result<LaunchOutcome> launch(bool open) { return launch_broker(machine_.platform(), open); }
  static bool handed_over(const Result<LaunchOutcome>& outcome) {
    // The outcome is tested first because a failed launch holds no variant to look into; it simply
    // counts as not handed over.
    return outcome && std::holds_alternative<HandedOver>(*outcome);
  }
  std::size_t logged_count(std::string_view stage) {
    return logged("launch", stage, since_).size();
  }
  void set_not_elevated() { security_.set_elevated(platform::sim::k_main_process_id, false); }
  void script_task(std::uint32_t exit_code) {
    platform::sim::ScriptedRun run;
    run.output.exit_code = exit_code;
    machine_.programs().script(k_schtasks, run);
  }
  // Runs `act` once virtual time has reached `at`.
  void at(platform::Duration at, std::function<void()> act) {
    // The callback stays registered after it has fired, so this shared flag limits it to one run.
    // The due time is fixed here: at(3s) called at 2 s fires on the first advance that reaches 5
    // s. Whatever the action captures by reference must live until then.
    auto done = std::make_shared<bool>(false);
    const platform::Instant when = machine_.clock().now() + at;
    machine_.clock().on_advance([this, done, when, act = std::move(act)] {
      // The flag is set before the action runs, so an action that itself moves the clock cannot
      // start a second run.
      if (*done || machine_.clock().now() < when) return;
      *done = true;
      act();
    });
  }

  // The path the broker builds when SystemRoot is C:\Windows; a test that changes the variable has
  // to script another path.
  static constexpr const char* k_schtasks = "C:\\Windows\\System32\\schtasks.exe";
  // Declared ahead of the references below, which are bound to it during construction.
  Machine machine_;
  SimSecurity& security_ = machine_.extension<SimSecurity>();
  SimWindowManager& windows_ = platform::sim::attach_window_manager(machine_);
  std::string since_;
};

TEST_F(Broker, ElevatedHostGetsTheOpenRequestOrIsOnlyFound) {
  const auto host = add_host(4000);
  EXPECT_TRUE(handed_over(launch(true)));
  // Registering the same name again yields the same number, which is how the test learns the
  // message the broker posted.
  const std::uint32_t open_message = *windows_.register_window_message("ZAVO.Tray.Open.v1");
  const std::vector<platform::WindowMessage> posted = {{host, open_message, 0, 0}};
  EXPECT_EQ(windows_.foreign_posts(host), posted);

  EXPECT_TRUE(handed_over(launch(false)));
  EXPECT_EQ(windows_.foreign_posts(host), posted);  // nothing more
  EXPECT_TRUE(windows_.windows().empty());
  EXPECT_EQ(security_.open_processes(), 0u);
  EXPECT_EQ(security_.open_tokens(), 0u);
}

// The host's elevation decides, not the caller's: the first launch comes from an elevated process
// with an open request, the second from a non-elevated one without.
TEST_F(Broker, NonElevatedHostIsRefusedWhateverThisProcessIs) {
  const auto host = add_host(4000);
  security_.set_elevated(4000, false);
  const std::string refused =
      "A non-elevated ZAVO tray is already running. Exit it from the tray menu, then open ZAVO "
      "again.";
  EXPECT_EQ(error_of(launch(true)), refused);
  set_not_elevated();
  EXPECT_EQ(error_of(launch(false)), refused);
  EXPECT_TRUE(windows_.foreign_posts(host).empty());
}

TEST_F(Broker, HandOverFailuresNameTheirStep) {
  const auto host = add_host(4000);
  // Each fault hits a single call. The first stops the launch at the host's process, before any
  // post; the second launch passes that check and fails at the post itself.
  machine_.faults().fail(platform::sim::k_security_open_process, 1, 5);
  EXPECT_EQ(error_of(launch(true)), "Could not inspect the running ZAVO tray: " + denied());
  machine_.faults().fail(platform::sim::k_fault_post_message, 1, 5);
  EXPECT_EQ(error_of(launch(true)), "Could not open the running ZAVO tray: " + denied());
  EXPECT_TRUE(windows_.foreign_posts(host).empty());
  // A window whose process cannot be told.
  windows_.vanish(host);
  // The earlier host has vanished by now, so a lookup by class can find only this window.
  platform::sim::SimForeignWindow orphan;
  orphan.process_id = 0;
  orphan.class_name = u"ZavoTrayHostWindow";
  windows_.add_foreign_window(orphan);
  EXPECT_EQ(error_of(launch(true)), "Could not identify the running ZAVO tray process.");
}

TEST_F(Broker, ElevatedWithoutHostClaimsTheLock) {
  auto outcome = launch(true);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  // Points into the outcome, which owns the lock, so the outcome has to outlive these checks.
  auto* host = std::get_if<BecomeHost>(&*outcome);
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->lock.held());
  EXPECT_EQ(logged_count("route"), 1u);
  EXPECT_EQ(logged_count("task-handoff"), 0u);
  EXPECT_TRUE(machine_.programs().requests().empty());
}

TEST_F(Broker, LockOwnerThatNeverShowsAWindowTimesOutAtTenSeconds) {
  auto& other = machine_.start_process();
  auto claimed = config::claim_tray_host_lock(*other.platform().kernel);
  // The first test asks whether the call worked, the second whether it obtained the lock. The
  // variable keeps the lock taken for the rest of the test.
  ASSERT_TRUE(claimed && *claimed);
  const platform::Instant start = machine_.clock().now();
  EXPECT_EQ(error_of(launch(true)),
            "Another elevated ZAVO tray owns the host lock but did not become ready. Repair or "
            "reinstall ZAVO, then try again.");
  // Exact equality is possible because the waiting happens on the simulated clock; no real ten
  // seconds pass.
  EXPECT_EQ(machine_.clock().now() - start, 10s);
}

TEST_F(Broker, LockOwnerWhoseWindowAppearsGetsTheRequest) {
  auto& other = machine_.start_process();
  auto claimed = config::claim_tray_host_lock(*other.platform().kernel);
  ASSERT_TRUE(claimed && *claimed);
  platform::WindowHandle host = 0;
  // Three seconds is a whole number of the broker's 100 ms steps, thirty of them, so the window is
  // found at exactly that moment.
  at(3s, [&] { host = add_host(other.id()); });
  const platform::Instant start = machine_.clock().now();
  EXPECT_TRUE(handed_over(launch(true)));
  EXPECT_EQ(machine_.clock().now() - start, 3s);
  EXPECT_EQ(windows_.foreign_posts(host).size(), 1u);
}

TEST_F(Broker, NotElevatedRunsTheTaskAndHandsToTheTrayItStarts) {
  set_not_elevated();
  // A root with a space shows that the path follows the variable and reaches the run request
  // without quotes.
  machine_.set_variable("SystemRoot", "C:\\Win dows");
  platform::WindowHandle host = 0;
  machine_.programs().script(
      "C:\\Win dows\\System32\\schtasks.exe", [&](const platform::RunRequest&) {
        // The tray the task starts sees the launcher's marker.
        EXPECT_EQ(read_launch_marker(*machine_.platform().kernel, false), false);
        // The window comes only after the task has returned, so the broker has to wait for it
        // rather than find it at once.
        at(1500ms, [&] { host = add_host(4000); });
        return Result<platform::sim::ScriptedRun, platform::Win32Error>(
            platform::sim::ScriptedRun{});
      });
  EXPECT_TRUE(handed_over(launch(true)));
  EXPECT_EQ(windows_.foreign_posts(host).size(), 1u);
  const auto runs = machine_.programs().requests();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].request.program, "C:\\Win dows\\System32\\schtasks.exe");
  const std::vector<std::string> arguments = {"/Run", "/TN",
                                              "\\ZAVO\\Tray-7EB4D7A8-16A9-4B6F-82E3-31A77BC81B6A"};
  EXPECT_EQ(runs[0].request.arguments, arguments);
  EXPECT_TRUE(runs[0].request.hide_window);
  EXPECT_EQ(logged_count("task-handoff"), 1u);
  EXPECT_EQ(read_launch_marker(*machine_.platform().kernel, false), true);  // closed
}

TEST_F(Broker, NotElevatedFailuresCloseTheMarker) {
  set_not_elevated();
  struct Case {
    std::function<void()> set_up;
    std::string error;
  };
  // The exit code is reported as a signed number: 0xC0000005 is 3221225477, and less 4294967296
  // that gives -1073741819. Exit code 0 is a failure too when no host window follows.
  const std::vector<Case> cases = {
      {[&] { script_task(1); },
       "The registered ZAVO startup task failed with exit code 1. Repair or reinstall ZAVO."},
      {[&] { script_task(0xC0000005u); },
       "The registered ZAVO startup task failed with exit code -1073741819. Repair or reinstall "
       "ZAVO."},
      {[&] { script_task(0); },
       "The elevated ZAVO tray did not become ready. Repair or reinstall ZAVO, then try again."},
      {[&] { machine_.programs().forget(k_schtasks); },
       "Could not start the registered ZAVO task at C:\\Windows\\System32\\schtasks.exe: " +
           platform::win32_error_text(platform::k_error_file_not_found)},
      {[&] { machine_.set_variable("SystemRoot", ""); },
       "Windows did not provide the SystemRoot path."},
      {[&] { machine_.set_variable("SystemRoot", std::nullopt); },
       "Windows did not provide the SystemRoot path."},
      {[&] { machine_.faults().fail(platform::sim::k_kernel_create_mutex, 1, 5); },
       "Could not acquire launch broker marker: " + denied()},
  };
  for (const auto& c : cases) {
    // Restored for each case, since earlier ones may have emptied or removed it.
    machine_.set_variable("SystemRoot", "C:\\Windows");
    c.set_up();
    const platform::Instant start = machine_.clock().now();
    EXPECT_EQ(error_of(launch(true)), c.error);
    // Picks out the case whose task succeeds without a tray appearing, the one that has to use up
    // the whole wait.
    if (c.error.starts_with("The elevated")) {
      EXPECT_EQ(machine_.clock().now() - start, 10s);
    }
    // True here means that no marker is left, so a later quiet start would not take itself for one
    // begun by a launcher.
    EXPECT_EQ(read_launch_marker(*machine_.platform().kernel, false), true) << c.error;
  }
}

// Two elevated processes of one machine start at the same moment, on a clock that moves only
// when the test moves it. The test's own process is not elevated, so a start that read its token
// or the host window's process as the main process's would go the wrong way.
TEST_F(Broker, TwoElevatedStartsAtOnceOneHostsAndTheOtherHandsItTheRequest) {
  set_not_elevated();
  machine_.clock().set_auto_advance(false);
  const std::uint32_t open_message =
      *windows_.register_window_message(win32_flyout::k_tray_open_message);
  // The class must exist before either start can host, because the host names it when it creates
  // its window.
  ASSERT_TRUE(windows_
                  .register_class({win32_flyout::k_tray_host_class, 0,
                                   [](platform::WindowHandle, std::uint32_t, std::uintptr_t,
                                      std::intptr_t) { return std::intptr_t{0}; },
                                   platform::sim::k_sim_module})
                  .has_value());
  // A baseline for counting lock attempts by both starts: from 5, a count of 7 means that both
  // have tried.
  const std::uint64_t claims_before = machine_.faults().calls(platform::sim::k_kernel_create_mutex);
  const platform::Instant start = machine_.clock().now();

  // Each thread writes only its own record. The plain fields are read by the test after the joins;
  // the done flag is read while the threads run and is therefore atomic.
  struct Start {
    explicit Start(platform::sim::VirtualProcess& started) : process(started) {}
    platform::sim::VirtualProcess& process;
    std::string error;
    bool hosted = false;
    bool handed_over = false;
    platform::Instant ended{};
    // What the host saw once its open request came.
    platform::WindowHandle window = 0;
    std::uint32_t window_process = 0;
    std::size_t windows_then = 0;
    std::vector<platform::WindowMessage> received;
    std::atomic<bool> done{false};
  };
  Start first(machine_.start_process());
  Start second(machine_.start_process());

  std::latch ready(2);
  auto run = [&](Start& self, const Start& other) {
    // Comes before any broker call, so that the work on this thread belongs to the started
    // process; the test later expects the host's window to carry that process's id.
    const platform::sim::ProcessThread thread(self.process);
    platform::Platform& platform = self.process.platform();
    platform::WindowManager& windows = *platform.window_manager;
    ready.arrive_and_wait();
    auto outcome = launch_broker(platform, true);
    // Taken before the hosting part below, whose waiting would otherwise be added to the time.
    self.ended = platform.clock->now();
    if (!outcome) self.error = outcome.error();
    self.handed_over = handed_over(outcome);
    self.hosted = outcome && std::holds_alternative<BecomeHost>(*outcome);
    // A window made too early could be found by the other start before it tried the lock, and the
    // contention under test would not happen.
    if (self.hosted) {
      // The host makes its window only once the other start found the lock taken, then takes
      // its messages until the open request comes.
      (void)zavo::testing::eventually([&] {
        return other.done ||
               machine_.faults().calls(platform::sim::k_kernel_create_mutex) >= claims_before + 2;
      });
      auto window = windows.create_window(
          {0, win32_flyout::k_tray_host_class, "", platform::k_ws_popup, 0, 0, 0, 0, 0, 0});
      if (window) {
        self.window = *window;
        // A limit in virtual time, so this loop ends only if the test thread keeps moving the
        // clock.
        const platform::Instant until = platform.clock->now() + 20s;
        while (platform.clock->now() < until && self.received.empty()) {
          (void)windows.wait_for_events_or_input({}, 100ms, platform::k_qs_allinput, 0);
          while (auto message = windows.peek_message(0, 0, 0, platform::k_pm_remove)) {
            self.received.push_back(*message);
          }
        }
        self.window_process = windows.window_thread_process_id(self.window).process_id;
        self.windows_then = windows_.windows().size();
      }
    }
    // Set last, so whoever sees it also sees a finished record.
    self.done = true;
  };
  // The records are passed by reference because a thread copies its arguments, and a record with
  // an atomic member cannot be copied.
  std::thread first_thread(run, std::ref(first), std::cref(second));
  std::thread second_thread(run, std::ref(second), std::cref(first));

  // Time moves in the brokers' 100 ms steps once the host's window is there, so the other start
  // cannot see its 10 s pass before the host had its chance in real time.
  EXPECT_TRUE(zavo::testing::eventually([&] {
    return windows_.find_window(win32_flyout::k_tray_host_class) != 0 ||
           (first.done && second.done);
  }));
  // At most 110 steps of 100 ms make 11 s, just past the broker's 10 s limit, so a failed
  // hand-over ends as its time-out error.
  for (int step = 0; step < 110 && !(first.done && second.done); ++step) {
    machine_.advance(100ms);
    (void)zavo::testing::eventually([&] { return first.done && second.done; }, 50ms);
  }
  machine_.clock().set_auto_advance(true);  // lets a host that never heard from the other end
  // Even if the loop above moved the clock by nothing, 30 s exceeds the host's 20 s limit, so the
  // joins can return.
  machine_.advance(30s);
  first_thread.join();
  second_thread.join();

  // Fails when both hosted and also when neither did; the errors printed tell these apart.
  ASSERT_NE(first.hosted, second.hosted) << first.error << " / " << second.error;
  const Start& host = first.hosted ? first : second;
  const Start& other = first.hosted ? second : first;
  EXPECT_TRUE(other.handed_over) << other.error;
  // One 100 ms step is the least a start can wait after losing the lock, so a smaller value would
  // mean it found the window straight away.
  EXPECT_GE(other.ended - start, 100ms);  // it was refused the lock and waited
  EXPECT_LE(other.ended - start, 10s);
  // Comparing the whole list also catches a second request or a message for another window.
  const std::vector<platform::WindowMessage> open_request = {{host.window, open_message, 0, 0}};
  EXPECT_EQ(host.received, open_request);
  EXPECT_EQ(host.window_process, host.process.id());
  EXPECT_EQ(host.windows_then, 1u);      // the other start made none
  EXPECT_EQ(logged_count("route"), 1u);  // and never claimed the lock
  EXPECT_EQ(logged_count("task-handoff"), 0u);
  EXPECT_EQ(security_.open_processes(), 0u);
  EXPECT_EQ(security_.open_tokens(), 0u);
}

}  // namespace
}  // namespace zavo::ui::shell
