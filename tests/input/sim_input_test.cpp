// The simulated desktop input that the input mapper's tests run on: hooks on their own threads,
// injection, the clip and the scripted faults.
#include "platform/sim/sim_input.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/local_event.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/window_manager.h"
#include "support/error_of.h"
#include "support/geometry_print.h"

namespace zavo::platform::sim {
namespace {

using namespace std::chrono_literals;

// A thread with a message loop on the window manager: it runs the tasks handed to it and, while
// it pumps, waits for input, which is where its hooks run. A thread that does not pump waits on
// something else.
class LoopThread {
 public:
  // The thread starts in the initialiser list, so loop() may already be running before the
  // constructor returns. A thread that does not pump still runs its tasks, which lets a test
  // install a hook on it that cannot be called yet.
  explicit LoopThread(Machine& machine, bool pumping = true)
      : windows_(*machine.platform().window_manager),
        wake_(machine.clock(), false, false),
        pumping_(pumping),
        thread_([this] { loop(); }) {}
  // The flag is set under the mutex and the poke then ends whichever wait the loop is in. Without
  // the poke, join() could block for good on an idle thread.
  ~LoopThread() {
    {
      std::lock_guard<std::mutex> held(mutex_);
      stop_ = true;
    }
    poke();
    thread_.join();
  }

  // Runs `task` on the loop thread and returns once it has finished, so the task may refer to the
  // caller's locals. Calling this from a task on the same thread would deadlock, as the loop would
  // be waiting for itself.
  void run(std::function<void()> task) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool done = false;
    // The wrapper is called without the mutex, so it can take it here to publish `done`. Capturing
    // the local `done` by reference works because run() does not return before it is set.
    tasks_.push_back([&] {
      task();
      std::lock_guard<std::mutex> held(mutex_);
      done = true;
      changed_.notify_all();
    });
    // poke() takes the same mutex, which is not recursive, so it has to be released first.
    lock.unlock();
    poke();
    lock.lock();
    // The task may be finished before the lock is taken again; the predicate then returns at once
    // instead of waiting for a notification that has passed.
    changed_.wait(lock, [&] { return done; });
  }
  // The poke makes the loop leave its present wait and read the new value; the flag alone would go
  // unnoticed until something else woke the thread.
  void set_pumping(bool pumping) {
    {
      std::lock_guard<std::mutex> held(mutex_);
      pumping_ = pumping;
    }
    poke();
  }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  // Wakes the loop from either wait: the counter and the condition variable reach a thread that
  // does not pump, and the event reaches one that waits for input.
  void poke() {
    {
      std::lock_guard<std::mutex> held(mutex_);
      ++pokes_;
      changed_.notify_all();
    }
    (void)wake_.set();
  }
  // Called with the mutex held and returns with it held. It is dropped around each task so that
  // the task, or another thread, can take it; the task is moved out of the queue first, so new
  // ones can be added meanwhile.
  void run_tasks(std::unique_lock<std::mutex>& lock) {
    while (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      run_tasks(lock);
      if (!pumping_) {
        // The mutex stays held from the last look at the empty queue until the wait releases it,
        // so no poke can slip in between. Comparing the count also sends a spurious wakeup back to
        // waiting.
        const std::uint64_t seen = pokes_;
        changed_.wait(lock, [&] { return stop_ || pokes_ != seen; });
        continue;
      }
      // The mutex must be free during the wait and the dispatch: hooks and window procedures run
      // there, and run() and poke() on other threads need it to hand over work.
      lock.unlock();
      Event* events[] = {&wake_};
      (void)windows_.wait_for_events_or_input(events, std::nullopt, k_qs_allinput, 0);
      // Takes everything that is queued before going back to the tasks. Window procedures run
      // inside dispatch_message, on this thread.
      while (auto message = windows_.peek_message(0, 0, 0, k_pm_remove))
        windows_.dispatch_message(*message);
      lock.lock();
    }
  }

  WindowManager& windows_;
  LocalEvent wake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // A count rather than a flag, so the waiting loop never has to reset it and only compares it
  // with the value it saw last.
  std::uint64_t pokes_ = 0;
  bool pumping_;
  bool stop_ = false;
  std::deque<std::function<void()>> tasks_;
  // Has to stay the last member: the thread starts as soon as this is constructed and uses every
  // member above it.
  std::thread thread_;
};

// A missing time or raw record is passed on as missing, so a test names only what it checks.
PhysicalMouse moved(ScreenPoint point, std::optional<std::uint32_t> time = std::nullopt,
                    std::optional<RawMouseRecord> raw = std::nullopt) {
  PhysicalMouse event;
  event.point = point;
  event.time = time;
  event.raw = raw;
  return event;
}

// No point is set, so the button acts where the cursor is at that moment.
PhysicalMouse button(std::uint32_t message) {
  PhysicalMouse event;
  event.message = message;
  return event;
}

struct HookCall {
  std::string hook;
  std::thread::id thread;
  MouseHookEvent event;
};

class SimInputTest : public ::testing::Test {
 protected:
  SimInputTest() { attach_displays(machine).load_default(); }  // (0, 0, 4480, 1440)

  // Installs a mouse hook on `thread` that records its calls and answers `answer`.
  HookHandle hook_on(LoopThread& thread, std::string name, HookAnswer answer = HookAnswer::Pass) {
    HookHandle handle = 0;
    // A hook runs on the thread that installed it, so the installation itself has to happen on the
    // loop thread. If it fails, the assertion leaves only the lambda and the returned handle stays
    // 0.
    thread.run([&] {
      auto installed = input.install_mouse_hook(
          [this, name, answer](const MouseHookEvent& event) {
            // Hooks on different loop threads write to the same list, and the test thread reads
            // it.
            std::lock_guard<std::mutex> held(calls_mutex);
            calls.push_back({name, std::this_thread::get_id(), event});
            return answer;
          },
          0);
      ASSERT_TRUE(installed.has_value());
      handle = *installed;
    });
    return handle;
  }

  // Empties the record as it returns it, so the next check sees only calls made since.
  std::vector<HookCall> taken_calls() {
    std::lock_guard<std::mutex> held(calls_mutex);
    return std::exchange(calls, {});
  }

  // The loop threads are locals of the tests and are joined before these members go, so a hook's
  // captured `this` stays valid for as long as the hook can run.
  Machine machine;
  SimInput& input = attach_input(machine);
  std::mutex calls_mutex;
  std::vector<HookCall> calls;
};

TEST_F(SimInputTest, EachHookRunsOnItsOwnThreadLastInstalledFirst) {
  LoopThread first(machine);
  LoopThread second(machine);
  hook_on(first, "first");
  hook_on(second, "second");

  // Two events through two hooks make four calls. The first event passes the whole chain before
  // the second one starts, hence the order second, first, second, first.
  input.mouse(moved({100, 200}, 77));
  input.mouse(button(k_wm_lbutton_down));
  ASSERT_TRUE(input.settle());

  const auto seen = taken_calls();
  ASSERT_EQ(seen.size(), 4u);
  const char* order[] = {"second", "first", "second", "first"};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].hook, order[i]);
    EXPECT_EQ(seen[i].thread, seen[i].hook == "first" ? first.id() : second.id());
    EXPECT_FALSE(seen[i].event.injected);
  }
  EXPECT_EQ(seen[0].event.point, (ScreenPoint{100, 200}));
  EXPECT_EQ(seen[0].event.time, 77u);
  EXPECT_EQ(seen[2].event.message, k_wm_lbutton_down);
  EXPECT_EQ(seen[2].event.point, (ScreenPoint{100, 200}));  // a click where the cursor is
  EXPECT_EQ(input.cursor(), (ScreenPoint{100, 200}));
}

TEST_F(SimInputTest, AHookWaitsUntilItsThreadPumps) {
  LoopThread pumping(machine);
  LoopThread idle(machine, false);
  hook_on(pumping, "pumping");
  hook_on(idle, "idle");

  input.mouse(moved({10, 10}));
  // The event is still stuck in the idle thread's hook, so settling runs out of time. The cursor
  // moves only after the whole chain has let the event pass.
  EXPECT_FALSE(input.settle(50ms));
  EXPECT_TRUE(taken_calls().empty());  // the idle thread's hook comes first and holds the chain
  EXPECT_EQ(input.cursor(), (ScreenPoint{0, 0}));

  idle.set_pumping(true);
  ASSERT_TRUE(input.settle());
  const auto seen = taken_calls();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].thread, idle.id());
  EXPECT_EQ(seen[1].thread, pumping.id());
  EXPECT_EQ(input.cursor(), (ScreenPoint{10, 10}));
}

TEST_F(SimInputTest, AThreadThatEndsTakesItsHooksAlong) {
  LoopThread pumping(machine);
  hook_on(pumping, "pumping");
  {
    // This thread never waits for input, so the event is caught in its hook when the scope ends.
    // The destructor then ends the thread, its hook leaves the chain, and the event goes on to the
    // remaining one.
    LoopThread leaving(machine, false);
    hook_on(leaving, "leaving");
    input.mouse(moved({20, 20}));
    EXPECT_FALSE(input.settle(20ms));
  }
  ASSERT_TRUE(input.settle());
  EXPECT_EQ(input.hooks_installed(), 1u);
  const auto seen = taken_calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].hook, "pumping");
  EXPECT_EQ(input.cursor(), (ScreenPoint{20, 20}));
}

TEST_F(SimInputTest, ASwallowEndsTheEvent) {
  LoopThread first(machine);
  LoopThread second(machine);
  hook_on(first, "first");
  // Installed last and so asked first: the other hook never sees the event and the cursor stays at
  // the origin.
  const HookHandle swallower = hook_on(second, "swallower", HookAnswer::Swallow);

  input.mouse(moved({300, 300}));
  ASSERT_TRUE(input.settle());
  auto seen = taken_calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].hook, "swallower");
  EXPECT_EQ(input.cursor(), (ScreenPoint{0, 0}));

  // Once removed, events reach the rest of the chain and the cursor again.
  second.run([&] { ASSERT_TRUE(input.remove_hook(swallower).has_value()); });
  // The handle is dead after the first removal, and a second one reports that instead of
  // succeeding quietly.
  EXPECT_EQ(error_of(input.remove_hook(swallower)), k_error_invalid_hook_handle);
  input.mouse(moved({300, 300}));
  ASSERT_TRUE(input.settle());
  seen = taken_calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].hook, "first");
  EXPECT_EQ(input.cursor(), (ScreenPoint{300, 300}));
}

TEST_F(SimInputTest, InjectedInputComesBackFlaggedWithItsExtraInformation) {
  LoopThread thread(machine);
  hook_on(thread, "hook");
  constexpr std::uint32_t k_absolute = k_mouseeventf_absolute | k_mouseeventf_virtualdesk;
  // (x - left) * 65535 / (width - 1) for x = 2000 of 4480 and y = 700 of 1440.
  const MouseInput move{29263, 31879, 0, k_absolute | k_mouseeventf_move, 0x5A564F3112345678};
  ASSERT_TRUE(input.send_mouse_input(move).has_value());
  // The button number 2 goes in as plain data and reaches the hook in the high word of mouse_data,
  // as 2 << 16.
  ASSERT_TRUE(input.send_mouse_input({0, 0, 2, k_absolute | k_mouseeventf_xdown, 7}).has_value());
  // Its relative distance is zero, so the cursor is still at (2000, 700) afterwards.
  input.inject_foreign({0, 0, 0, k_mouseeventf_move, 0x1234});  // relative, another program's
  ASSERT_TRUE(input.settle());

  const auto seen = taken_calls();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].event.injected);
  EXPECT_EQ(seen[0].event.extra_information, 0x5A564F3112345678u);
  EXPECT_EQ(seen[0].event.point, (ScreenPoint{2000, 700}));
  EXPECT_EQ(seen[1].event.message, k_wm_xbutton_down);
  EXPECT_EQ(seen[1].event.mouse_data, 2u << 16);
  EXPECT_EQ(seen[1].event.extra_information, 7u);
  EXPECT_EQ(seen[2].event.extra_information, 0x1234u);
  EXPECT_EQ(input.cursor(), (ScreenPoint{2000, 700}));

  // Refused injection (UIPI): nothing reaches the hooks or the cursor.
  machine.faults().fail(k_input_send_mouse_input, 1, k_error_access_denied);
  EXPECT_EQ(error_of(input.send_mouse_input({0, 0, 0, k_absolute | k_mouseeventf_move, 1})),
            k_error_access_denied);
  ASSERT_TRUE(input.settle());
  EXPECT_TRUE(taken_calls().empty());
  EXPECT_EQ(input.cursor(), (ScreenPoint{2000, 700}));
}

TEST_F(SimInputTest, TheCursorStaysInsideTheClipAndTheScreen) {
  // With no clip set, the read returns the whole screen, whereas clip() tells the two apart and
  // gives nullopt.
  EXPECT_EQ(input.clip_cursor_rect().value(), (ScreenRect{0, 0, 4480, 1440}));
  // Right and bottom edges are exclusive: x = 9000 is held at 4479 and y = -50 at 0.
  input.mouse(moved({9000, -50}));
  ASSERT_TRUE(input.settle());
  EXPECT_EQ(input.cursor(), (ScreenPoint{4479, 0}));

  ASSERT_TRUE(input.clip_cursor(ScreenRect{2560, 0, 4480, 1080}).has_value());
  EXPECT_EQ(input.cursor(), (ScreenPoint{4479, 0}));
  // Both axes are held to the clip separately: x = 100 becomes 2560 and y = 2000 becomes 1079.
  input.mouse(moved({100, 2000}));
  ASSERT_TRUE(input.settle());
  EXPECT_EQ(input.cursor(), (ScreenPoint{2560, 1079}));
  ASSERT_TRUE(input.set_cursor_position({0, 0}).has_value());
  EXPECT_EQ(input.cursor(), (ScreenPoint{2560, 0}));

  // Another program's clip is what the next read sees; ClipCursor(NULL) lifts any clip.
  input.clip_by_other_program(ScreenRect{0, 0, 100, 100});
  EXPECT_EQ(input.clip_cursor_rect().value(), (ScreenRect{0, 0, 100, 100}));
  // A new clip moves a cursor that lies outside it at once: (2560, 0) becomes (99, 0) without any
  // mouse event.
  EXPECT_EQ(input.cursor(), (ScreenPoint{99, 0}));
  ASSERT_TRUE(input.clip_cursor(std::nullopt).has_value());
  EXPECT_EQ(input.clip(), std::nullopt);
  EXPECT_EQ(input.clip_cursor_rect().value(), (ScreenRect{0, 0, 4480, 1440}));
}

TEST_F(SimInputTest, TheCursorRestsOnAMonitorNeverBetweenThem) {
  // The 2560x1440 desk and the 1920x1080 display right of it leave a gap below the second.
  const struct {
    const char* name;
    ScreenPoint from;
    ScreenPoint to;
    bool set;  // SetCursorPos rather than a move
    ScreenPoint rests;
  } cases[] = {
      {"down from the second display stops at its edge",
       {3000, 1000},
       {3000, 1300},
       false,
       {3000, 1079}},
      {"right from the desk stops at its edge", {2000, 1300}, {3000, 1300}, false, {2559, 1300}},
      {"a diagonal into the gap keeps the display it came from",
       {2500, 1000},
       {2700, 1200},
       false,
       {2559, 1200}},
      {"from one display onto the other", {2000, 500}, {3000, 600}, false, {3000, 600}},
      {"a point set in the gap goes onto the nearest display",
       {0, 0},
       {4000, 1300},
       true,
       {4000, 1079}},
  };
  // The diagonal ends at y = 1200, below the second display's last row of 1079, so it stays on the
  // desk: x is held at 2559 and y is kept. The point set at (4000, 1300) has no display to stay
  // on; it is 221 rows below the second display but 1441 columns right of the desk, so it goes up
  // to y = 1079.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    input.set_cursor(c.from);
    if (c.set) {
      ASSERT_TRUE(input.set_cursor_position(c.to).has_value());
    } else {
      input.mouse(moved(c.to));
      ASSERT_TRUE(input.settle());
    }
    EXPECT_EQ(input.cursor(), c.rests);
  }

  // A display added below the second one is reached: the geometry follows the layout.
  attach_displays(machine).add_physical({.name = "Below", .device_path = "", .x = 2560, .y = 1080});
  // This is the move from the first case, which stopped at 1079. The new display begins at y =
  // 1080, directly below, so the cursor now passes through.
  input.set_cursor({3000, 1000});
  input.mouse(moved({3000, 1300}));
  ASSERT_TRUE(input.settle());
  EXPECT_EQ(input.cursor(), (ScreenPoint{3000, 1300}));
}

TEST_F(SimInputTest, RawInputReachesTheRegisteredWindowWhateverTheHooksDo) {
  LoopThread thread(machine);
  hook_on(thread, "swallower", HookAnswer::Swallow);
  WindowManager& windows = *machine.platform().window_manager;
  std::mutex mutex;
  std::vector<std::pair<RawMouseRead, std::int32_t>> reads;  // with the message time
  WindowHandle window = 0;
  // The window is created on the loop thread, because its messages are dispatched only by the
  // thread that owns it.
  thread.run([&] {
    WindowClass window_class;
    window_class.name = "RawInputProbe";
    window_class.procedure = [&](WindowHandle, std::uint32_t message, std::uintptr_t,
                                 std::intptr_t lparam) -> std::intptr_t {
      if (message != k_wm_input) return 0;
      // The lparam and the message time belong to the message being dispatched, so both are read
      // inside the procedure and stored for the test thread.
      const RawMouseRead read = input.read_raw_mouse(lparam);
      std::lock_guard<std::mutex> held(mutex);
      reads.emplace_back(read, input.message_time());
      return 0;
    };
    ASSERT_TRUE(windows.register_class(window_class).has_value());
    WindowCreation creation;
    creation.class_name = "RawInputProbe";
    // A failed creation becomes 0 and is caught by the assertion after run(), which can end the
    // test; one in here would leave only the lambda.
    window = windows.create_window(creation).value_or(0);
  });
  ASSERT_NE(window, 0u);

  // Nothing settles before the registration, so the count of two below relies on this record being
  // dropped when it is handed in, not delivered late.
  input.mouse(moved({5, 5}, std::nullopt, RawMouseRecord{3, -4}));  // not registered yet
  ASSERT_TRUE(input.register_raw_mouse(window, k_ridev_inputsink).has_value());
  input.mouse(moved({5, 5}, 900, RawMouseRecord{3, -4}));
  input.mouse(moved({5, 5}, 901, RawMouseRecord{40000, 20000, true, 0x0001}));
  ASSERT_TRUE(input.settle());
  thread.run([] {});  // one more turn of the loop: the posted messages are dispatched
  {
    std::lock_guard<std::mutex> held(mutex);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].first, (RawMouseRead{48, k_rim_type_mouse, false, 3, -4, 0}));
    EXPECT_EQ(reads[0].second, 900);
    EXPECT_EQ(reads[1].first, (RawMouseRead{48, k_rim_type_mouse, true, 40000, 20000, 0x0001}));
  }
  EXPECT_EQ(input.cursor(), (ScreenPoint{0, 0}));  // the hook swallowed the moves themselves

  // A shortened read shows up only in its byte count, and an lparam that names no raw input gives
  // the error value. Callers have to check `bytes` before using the rest.
  machine.faults().short_write(k_input_read_raw_mouse, 1, 24);
  EXPECT_EQ(input.read_raw_mouse(0).bytes, 24u);
  EXPECT_EQ(input.read_raw_mouse(12345).bytes, k_raw_input_error);

  // Removal takes no window; the input sink needs one.
  EXPECT_EQ(error_of(input.register_raw_mouse(window, k_ridev_remove)), k_error_invalid_parameter);
  EXPECT_EQ(error_of(input.register_raw_mouse(0, k_ridev_inputsink)), k_error_invalid_parameter);
  ASSERT_TRUE(input.register_raw_mouse(0, k_ridev_remove).has_value());
  EXPECT_EQ(input.raw_registration(), std::nullopt);
  // Only the owning thread may destroy a window. It has to go before the test returns, as its
  // procedure refers to the locals `mutex` and `reads`, which are gone before `thread` is joined.
  thread.run([&] { (void)windows.destroy_window(window); });
}

TEST_F(SimInputTest, ScriptedFaultsFailTheirCalls) {
  const auto first = input.random_bytes();
  const auto second = input.random_bytes();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);

  auto& faults = machine.faults();
  // Each fault is set just before the call it is meant for, and the scripted code comes back
  // unchanged.
  faults.fail(k_input_random_bytes, 1, 0xC0000001);
  EXPECT_EQ(error_of(input.random_bytes()), 0xC0000001u);
  faults.fail(k_input_install_keyboard_hook, 1, k_error_not_enough_memory);
  EXPECT_EQ(error_of(input.install_keyboard_hook(
                [](const KeyboardHookEvent&) { return HookAnswer::Pass; }, 0)),
            k_error_not_enough_memory);
  // A refused call must leave no trace: no hook is counted here, and below neither a clip is set
  // nor the cursor moved.
  EXPECT_EQ(input.hooks_installed(), 0u);
  faults.fail(k_input_clip_cursor, 1, k_error_access_denied);
  EXPECT_EQ(error_of(input.clip_cursor(ScreenRect{0, 0, 10, 10})), k_error_access_denied);
  EXPECT_EQ(input.clip(), std::nullopt);
  faults.fail(k_input_set_cursor_position, 1, k_error_access_denied);
  EXPECT_FALSE(input.set_cursor_position({50, 50}).has_value());
  faults.fail(k_input_cursor_position, 1, k_error_access_denied);
  EXPECT_FALSE(input.cursor_position().has_value());
  // cursor() looks at the simulated state directly, so it still answers where cursor_position()
  // was made to fail.
  EXPECT_EQ(input.cursor(), (ScreenPoint{0, 0}));
}

}  // namespace
}  // namespace zavo::platform::sim
