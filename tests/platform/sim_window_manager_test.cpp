// The simulated window manager as the message loops of the programs see it: classes refused
// twice, windows owned by their thread, messages delivered in Windows' order, DestroyWindow
// running WM_DESTROY at once, timers on virtual time, and waits woken by an event from another
// thread or by queue input without polling.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "platform/kernel_objects.h"
#include "platform/posix/posix_clock.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_window_manager.h"
#include "platform/window_manager.h"
#include "support/error_of.h"
#include "support/eventually.h"

namespace zavo::platform::sim {
namespace {

using namespace std::chrono_literals;

// Fixture for the tests. The thread that runs a test owns every window it opens here. Two records
// must be kept apart: `pump` returns what was taken from the queue, while `seen` holds what
// reached the window procedure. Sent messages such as WM_CREATE or WM_DESTROY show up only in
// `seen`.
class SimWindows : public ::testing::Test {
 protected:
  WindowManager& wm() { return *machine.platform().window_manager; }
  // Attaches anew on each use, so the tests rely on getting the same simulator back every time: a
  // move response set through one call must govern windows added through another.
  SimWindowManager& sim() { return attach_window_manager(machine); }

  // Registers `name` with a procedure that records every message, then creates its window.
  WindowHandle open(const std::string& name, WindowProcedure extra = {}) {
    // The procedure captures `this` and its own copy of `extra`, so it may run long after `open`
    // has returned, but only while the fixture lives.
    WindowClass window_class{name, k_cs_hredraw | k_cs_vredraw,
                             [this, extra](WindowHandle window, std::uint32_t message,
                                           std::uintptr_t wparam, std::intptr_t lparam) {
                               // Recorded before `extra` is asked, so a message counts as
                               // delivered whoever answers it.
                               seen.push_back({window, message, wparam, lparam});
                               // `extra` replaces everything below, the quit on WM_DESTROY
                               // included. A test that passes one and needs its loop to end must
                               // post the quit itself.
                               if (extra) return extra(window, message, wparam, lparam);
                               if (message == k_wm_destroy) wm().post_quit_message(7);
                               return wm().default_window_procedure(window, message, wparam,
                                                                    lparam);
                             },
                             k_sim_module};
    // EXPECT and not ASSERT, because ASSERT returns without a value and `open` has to return a
    // handle.
    EXPECT_TRUE(wm().register_class(window_class));
    auto window = wm().create_window(
        {k_ws_ex_topmost, name, "ZAVO", k_ws_popup, 1920, 0, 2560, 1440, 0, k_sim_module});
    EXPECT_TRUE(window);
    // A failed creation gives 0; callers that depend on the window compare against it.
    return window.value_or(0);
  }

  // Retrieves and dispatches until the queue is empty; returns what was retrieved.
  std::vector<std::uint32_t> pump() {
    std::vector<std::uint32_t> taken;
    // Peeking also runs calls and messages sent to this thread. Those do their work inside the
    // peek and are not returned, so an empty result does not mean that nothing ran.
    while (auto message = wm().peek_message(0, 0, 0, k_pm_remove)) {
      taken.push_back(message->message);
      // WM_QUIT belongs to no window, so it is recorded but not dispatched. Anything still queued
      // behind it stays there for the next pump.
      if (message->message == k_wm_quit) break;
      wm().translate_message(*message);
      wm().dispatch_message(*message);
    }
    return taken;
  }

  Machine machine;
  // Has no lock: it may be touched only by the thread that owns the windows, or after that thread
  // has been joined.
  std::vector<WindowMessage> seen;
};

TEST_F(SimWindows, ClassRegistryRefusesDuplicatesAndClassesInUse) {
  WindowHandle window = open("ZAVOMirrorWindow-1000-1");
  ASSERT_NE(window, 0u);
  auto procedure = [](WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return std::intptr_t{0};
  };
  // Differs from the registered name only in case and is still a duplicate, since class names
  // compare without regard to case.
  EXPECT_EQ(error_of(wm().register_class({"zavomirrorwindow-1000-1", 0, procedure, k_sim_module})),
            k_error_class_already_exists);
  EXPECT_EQ(error_of(wm().create_window({0, "nothing", "", 0, 0, 0, 1, 1, 0, k_sim_module})),
            k_error_cannot_find_wnd_class);
  // A class with a living window cannot go; the same call succeeds below once the window is
  // destroyed.
  EXPECT_EQ(error_of(wm().unregister_class("ZAVOMirrorWindow-1000-1", k_sim_module)),
            k_error_class_has_windows);
  ASSERT_TRUE(wm().destroy_window(window));
  ASSERT_TRUE(wm().unregister_class("ZAVOMirrorWindow-1000-1", k_sim_module));
  EXPECT_TRUE(sim().class_names().empty());
  EXPECT_EQ(error_of(wm().unregister_class("ZAVOMirrorWindow-1000-1", k_sim_module)),
            k_error_class_does_not_exist);

  // Arms one failure: the next creation fails with error 8, although its class is registered by
  // then. The module handle fault is spent the same way, so its first call gives 126 and its
  // second succeeds.
  machine.faults().fail(k_fault_create_window, 1, 8);
  machine.faults().fail(k_fault_get_module_handle, 1, 126);
  ASSERT_TRUE(wm().register_class({"Other", 0, procedure, k_sim_module}));
  EXPECT_EQ(error_of(wm().create_window({0, "Other", "", 0, 0, 0, 1, 1, 0, k_sim_module})), 8u);
  EXPECT_EQ(error_of(wm().module_handle()), 126u);
  EXPECT_EQ(wm().module_handle().value(), k_sim_module);
}

TEST_F(SimWindows, WindowKeepsWhatItWasCreatedWith) {
  WindowHandle window = open("Mirror");
  // The result is the visibility before the call, not success: false for the fresh window, true
  // the second time.
  EXPECT_FALSE(wm().show_window(window, k_sw_show));
  EXPECT_TRUE(wm().show_window(window, k_sw_show));
  auto info = sim().window(window);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->class_name, "Mirror");
  EXPECT_EQ(info->title, "ZAVO");
  EXPECT_EQ(info->ex_style, k_ws_ex_topmost);
  EXPECT_EQ(info->style, k_ws_popup);
  EXPECT_EQ((std::vector{info->x, info->y, info->width, info->height}),
            (std::vector{1920, 0, 2560, 1440}));
  EXPECT_TRUE(info->visible);
  // Creation delivers WM_CREATE alone, and neither of the two show calls adds a message.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, k_wm_create);
}

TEST_F(SimWindows, CloseDestroysAtOnceAndQuitComesAfterPostedMessages) {
  WindowHandle window = open("Mirror");
  // Drops the WM_CREATE from `open`, so that `seen` starts with what this test causes.
  seen.clear();
  // Queued first and still delivered after the display change, because a sent message overtakes
  // posted ones.
  ASSERT_TRUE(wm().post_message(window, k_wm_user, 1, 2));
  ASSERT_TRUE(sim().inject_close(window));
  sim().broadcast_display_change(32, 1920, 1080);
  // The sent WM_DISPLAYCHANGE runs first; WM_CLOSE destroys the window and its WM_DESTROY posts
  // the quit, which comes last.
  EXPECT_EQ(pump(), (std::vector{k_wm_user, k_wm_close, k_wm_quit}));
  std::vector<std::uint32_t> delivered;
  for (const auto& message : seen) delivered.push_back(message.message);
  EXPECT_EQ(delivered,
            (std::vector{k_wm_displaychange, k_wm_user, k_wm_close, k_wm_destroy, k_wm_ncdestroy}));
  // The new size is packed into one value, width in the low 16 bits and height in the high 16:
  // 1920 + 1080 * 65536 = 70780800.
  EXPECT_EQ(seen[0].lparam, 1920 | (1080 << 16));
  EXPECT_FALSE(sim().window(window));
  // The handle is dead as soon as the close has been dispatched, so posting to it fails rather
  // than queueing a message nobody would get.
  EXPECT_EQ(error_of(wm().post_message(window, k_wm_user, 0, 0)), k_error_invalid_window_handle);
  EXPECT_EQ(wm().peek_message(0, 0, 0, k_pm_remove), std::nullopt);
}

TEST_F(SimWindows, OnlyTheOwningThreadDestroysAndEachThreadHasItsQueue) {
  WindowHandle window = open("Mirror");
  // Joined at once, so the checks below run after the post and the two threads do not overlap.
  std::thread([&] {
    EXPECT_EQ(error_of(wm().destroy_window(window)), k_error_access_denied);
    // Posting from another thread lands in the owner's queue, not this one's.
    EXPECT_TRUE(wm().post_message(window, k_wm_user, 0, 0));
    EXPECT_EQ(wm().peek_message(0, 0, 0, k_pm_remove), std::nullopt);
  }).join();
  // Filters by window and by a range of one message, and leaves the message queued. The unfiltered
  // peek below therefore takes this same message, and the one after it finds nothing.
  auto message = wm().peek_message(window, k_wm_user, k_wm_user, k_pm_noremove);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->window, window);
  EXPECT_TRUE(wm().peek_message(0, 0, 0, k_pm_remove));
  EXPECT_FALSE(wm().peek_message(0, 0, 0, k_pm_remove));
}

TEST_F(SimWindows, TimersFireOnVirtualTimeUntilKilled) {
  WindowHandle window = open("Mirror");
  ASSERT_EQ(wm().set_timer(window, 42, 500).value(), 42u);
  // Setting a timer queues nothing by itself; the first message is due a full period later.
  EXPECT_FALSE(wm().peek_message(0, 0, 0, k_pm_remove));
  // The wait sleeps until the timer is due; the clock jumps there.
  const Instant start = machine.clock().now();
  // No events and no time limit, so the timer alone can end this wait.
  auto woke = wm().wait_for_events_or_input({}, std::nullopt, k_qs_allinput, 0);
  ASSERT_TRUE(woke);
  EXPECT_EQ(woke->kind, MessageWait::Kind::Input);
  EXPECT_EQ(machine.clock().now() - start, 500ms);
  auto timer = wm().peek_message(0, 0, 0, k_pm_remove);
  ASSERT_TRUE(timer);
  EXPECT_EQ(*timer, (WindowMessage{window, k_wm_timer, 42, 0}));
  // One elapsed period yields one message. The next is due at 1000 ms, which the advance below
  // reaches.
  EXPECT_FALSE(wm().peek_message(0, 0, 0, k_pm_remove));
  machine.advance(500ms);
  EXPECT_TRUE(wm().peek_message(0, 0, 0, k_pm_remove));
  // On a manual clock the waiting thread wakes when another one moves time to the timer.
  machine.clock().set_auto_advance(false);
  std::thread mover([&] {
    EXPECT_TRUE(sim().settle());  // the window's thread in its wait
    machine.advance(500ms);
  });
  EXPECT_EQ(wm().wait_for_events_or_input({}, std::nullopt, k_qs_allinput, 0)->kind,
            MessageWait::Kind::Input);
  mover.join();
  EXPECT_TRUE(wm().peek_message(0, 0, 0, k_pm_remove));
  ASSERT_TRUE(wm().kill_timer(window, 42));
  // Ten periods of the killed timer pass without a message.
  machine.advance(5s);
  EXPECT_FALSE(wm().peek_message(0, 0, 0, k_pm_remove));
  EXPECT_EQ(error_of(wm().kill_timer(window, 42)), k_error_invalid_parameter);
}

TEST_F(SimWindows, WaitWakesForAnEventOrInputAndTimesOut) {
  // The first false makes the event auto-reset and the second leaves it unset, which is why the
  // first wait below can only time out.
  auto event = machine.platform().kernel->create_unnamed_event(false, false);
  ASSERT_TRUE(event);
  Event* events[] = {event->get()};
  // The two seconds are virtual: the clock is on automatic advance and jumps to the limit.
  EXPECT_EQ(wm().wait_for_events_or_input(events, 2s, k_qs_allinput, 0).value(),
            (MessageWait{MessageWait::Kind::Timeout, 0}));

  ASSERT_TRUE((*event)->set());
  // With a limit of zero the wait only tests the state. The 0 in the result is the index of the
  // event in the array.
  EXPECT_EQ(wm().wait_for_events_or_input(events, 0ms, k_qs_allinput, 0).value(),
            (MessageWait{MessageWait::Kind::Object, 0}));
  // Auto-reset: the wait took it.
  EXPECT_EQ(wm().wait_for_events_or_input(events, 0ms, k_qs_allinput, 0)->kind,
            MessageWait::Kind::Timeout);

  // Queued input wakes a wait once; only with MWMO_INPUTAVAILABLE after the queue was looked at.
  ASSERT_TRUE(wm().post_message(0, k_wm_user, 0, 0));
  EXPECT_EQ(wm().wait_for_events_or_input(events, 0ms, k_qs_allinput, 0)->kind,
            MessageWait::Kind::Input);
  // The filter matches nothing, so the posted message stays queued, yet the peek counts as a look
  // at the queue. From here on the message is old input, which the next wait passes over.
  EXPECT_FALSE(wm().peek_message(0, k_wm_timer, k_wm_timer, k_pm_remove));
  EXPECT_EQ(wm().wait_for_events_or_input(events, 0ms, k_qs_allinput, 0)->kind,
            MessageWait::Kind::Timeout);
  EXPECT_EQ(wm().wait_for_events_or_input(events, 0ms, k_qs_allinput, k_mwmo_inputavailable)->kind,
            MessageWait::Kind::Input);
  // The posted message is still there, but the mask asks for timers only, so even the flag that
  // accepts old input does not report it.
  EXPECT_EQ(wm().wait_for_events_or_input(events, 0ms, k_qs_timer, k_mwmo_inputavailable)->kind,
            MessageWait::Kind::Timeout);

  machine.faults().fail(k_fault_wait, 1, 6);
  EXPECT_EQ(error_of(wm().wait_for_events_or_input(events, 0ms, k_qs_allinput, 0)), 6u);
}

TEST_F(SimWindows, AnotherThreadWakesAnUnboundedWaitWithoutTimeMoving) {
  // Time stands still, so the unbounded waits below can end only through what the other thread
  // does.
  machine.clock().set_auto_advance(false);
  auto event = machine.platform().kernel->create_unnamed_event(false, false);
  ASSERT_TRUE(event);
  WindowHandle window = open("Mirror");
  Event* events[] = {event->get()};
  // The first round wakes by the event, the second by a posted message. The event is auto-reset
  // and the first wait consumes it, so it cannot end the second one as well.
  for (int round = 0; round < 2; ++round) {
    std::thread waker([&] {
      // Without this the event or message could arrive before the wait begins, and the test would
      // pass without waking anything.
      EXPECT_TRUE(sim().settle());  // the window's thread in its wait
      if (round == 0) {
        ASSERT_TRUE((*event)->set());
      } else {
        ASSERT_TRUE(wm().post_message(window, k_wm_user, 0, 0));
      }
    });
    auto woke = wm().wait_for_events_or_input(events, std::nullopt, k_qs_allinput, 0);
    waker.join();
    ASSERT_TRUE(woke);
    EXPECT_EQ(woke->kind, round == 0 ? MessageWait::Kind::Object : MessageWait::Kind::Input);
  }
  // One return for each round: a wait that polled, or woke without cause, would raise the count.
  EXPECT_EQ(sim().wait_returns(), 2u);
}

TEST_F(SimWindows, SettleWaitsForEveryWindowThreadToEmptyItsQueueAndWait) {
  machine.clock().set_auto_advance(false);
  // Atomic because the loop's thread and the test's thread both use these while the loop runs.
  std::atomic<WindowHandle> window{0};
  std::atomic<bool> hold{false};
  std::atomic<int> users{0}, timers{0};
  std::thread loop([&] {
    // Opened on the loop's thread to make that thread the owner, so its queue receives the
    // messages and `seen` is written there alone.
    window = open("Mirror",
                  [&](WindowHandle handle, std::uint32_t message, std::uintptr_t wparam,
                      std::intptr_t lparam) -> std::intptr_t {
                    if (message == k_wm_user) {
                      while (hold) std::this_thread::sleep_for(1ms);
                      ++users;
                    }
                    // A timer is the window's own thread's to set.
                    if (message == k_wm_user + 1) {
                      EXPECT_TRUE(wm().set_timer(handle, 5, 100));
                    }
                    if (message == k_wm_timer) ++timers;
                    // Passing an own handler switches off the fixture's quit on WM_DESTROY, so the
                    // loop would not end without this one.
                    if (message == k_wm_destroy) wm().post_quit_message(0);
                    return wm().default_window_procedure(handle, message, wparam, lparam);
                  });
    for (bool quit = false; !quit;) {
      // The flag lets input that was already looked at end the wait too, so the loop cannot go to
      // sleep on messages left in its queue.
      ASSERT_TRUE(
          wm().wait_for_events_or_input({}, std::nullopt, k_qs_allinput, k_mwmo_inputavailable));
      for (std::uint32_t message : pump()) quit = quit || message == k_wm_quit;
    }
  });
  // The handle is published only after `open` returns on the other thread; posting before that
  // would go to window 0.
  ASSERT_TRUE(zavo::testing::eventually([&] { return window.load() != 0; }));

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(wm().post_message(window, k_wm_user, 0, 0));
  // Returns only after all three messages have been handled, not merely taken, which is why the
  // count can be read right away.
  EXPECT_TRUE(sim().settle());
  EXPECT_EQ(users.load(), 3);
  // A timer come due is input to take.
  ASSERT_TRUE(wm().post_message(window, k_wm_user + 1, 0, 0));
  EXPECT_TRUE(sim().settle());
  machine.advance(100ms);
  EXPECT_TRUE(sim().settle());
  EXPECT_EQ(timers.load(), 1);
  // A thread still inside a message holds it up until the limit.
  hold = true;
  ASSERT_TRUE(wm().post_message(window, k_wm_user, 0, 0));
  // The queue is empty by the time the thread sits in the handler, but settling also demands that
  // it is back in its wait, so this gives up and returns false.
  EXPECT_FALSE(sim().settle(50ms));
  hold = false;
  EXPECT_TRUE(sim().settle());
  EXPECT_EQ(users.load(), 4);

  // The close is handled by the default procedure, which destroys the window. WM_DESTROY then
  // posts the quit that ends the loop, and without it the join would hang.
  ASSERT_TRUE(sim().inject_close(window));
  loop.join();
}

TEST_F(SimWindows, ASentCallWakesTheWaitAndRunsOnTheWaitingThreadAtItsNextRetrieval) {
  machine.clock().set_auto_advance(false);
  open("Monitor");
  // Taken here, on the thread that is going to wait; asked inside the sender it would name the
  // sender.
  const std::uint64_t self = sim().calling_thread();
  std::vector<std::thread::id> ran_on;
  std::thread sender([&] {
    // The waiter counts as idle once it waits with nothing to take.
    EXPECT_TRUE(sim().settle());
    EXPECT_EQ(sim().idle_waiters(), 1u);
    // Returns without waiting for the call to run. It has to, since this thread joins the sender
    // before it peeks, and a blocking send would leave both stuck.
    sim().send_call(self, [&] { ran_on.push_back(std::this_thread::get_id()); });
    EXPECT_EQ(sim().idle_waiters(), 0u) << "the call is there to take";
  });
  auto woke = wm().wait_for_events_or_input({}, std::nullopt, k_qs_allinput, k_mwmo_inputavailable);
  sender.join();
  ASSERT_TRUE(woke);
  EXPECT_EQ(woke->kind, MessageWait::Kind::Input);
  // Waking is not running: the wait only reports input, and the call stays pending until the next
  // peek.
  EXPECT_TRUE(ran_on.empty());
  // The peek runs the call on this thread but has no message to hand back.
  EXPECT_EQ(wm().peek_message(0, 0, 0, k_pm_remove), std::nullopt);
  EXPECT_EQ(ran_on, std::vector<std::thread::id>{std::this_thread::get_id()});

  // A thread that ended gets nothing.
  std::uint64_t gone = 0;
  // Keeps the identifier of a thread that has already ended when the call is sent to it.
  std::thread([&] { gone = sim().calling_thread(); }).join();
  bool ran = false;
  sim().send_call(gone, [&] { ran = true; });
  EXPECT_EQ(wm().peek_message(0, 0, 0, k_pm_remove), std::nullopt);
  EXPECT_FALSE(ran);
}

// A thread that runs another event loop hears of its input through the notice: once per look at
// its queue, whatever queued it, and never after it removed the notice.
TEST_F(SimWindows, InputQueuedNoticeComesOnceUntilTheThreadLooksAtItsQueue) {
  machine.clock().set_auto_advance(false);
  WindowHandle window = open("Host");
  std::atomic<int> notices{0};
  auto noticed = [&] { return notices.load(); };
  ASSERT_TRUE(wm().post_message(window, k_wm_user, 1, 0));
  // Setting the notice calls it at once when input is already waiting; otherwise the message
  // posted above would go unannounced.
  ASSERT_TRUE(wm().set_input_queued_notice([&] { ++notices; }));
  EXPECT_EQ(noticed(), 1) << "input queued before the notice was set";
  ASSERT_TRUE(wm().post_message(window, k_wm_user, 2, 0));
  EXPECT_EQ(noticed(), 1) << "the thread has not looked yet";
  // Takes both messages, although they brought one notice between them, and so arms the notice
  // again.
  EXPECT_EQ(pump(), (std::vector<std::uint32_t>{k_wm_user, k_wm_user}));

  // Each way input reaches the thread, one look at the queue after another.
  const std::uint64_t self = sim().calling_thread();
  // Each entry pairs a label for failure output with an action that queues one piece of input for
  // this thread.
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"posted from another thread",
       [&] { std::thread([&] { (void)wm().post_message(window, k_wm_user, 3, 0); }).join(); }},
      {"sent by the system",
       [&] { (void)sim().inject_message(window, k_wm_user + 5, 0, 0, true); }},
      {"a call sent to the thread", [&] { sim().send_call(self, [] {}); }},
      {"WM_QUIT", [&] { wm().post_quit_message(0); }},
  };
  // Counts all notices since the start, beginning with the one for the first post. The four ways
  // raise it to 5 and the two timer notices to 7, where it must stay.
  int expected = 1;
  for (const auto& [way, queue_it] : ways) {
    queue_it();
    EXPECT_EQ(noticed(), ++expected) << way;
    // Looks at the queue so that the next way can bring a notice; without it every way after the
    // first would be silent.
    pump();
  }

  // A timer's notice comes when virtual time reaches it, once, however long it stays untaken.
  ASSERT_TRUE(wm().set_timer(window, 9, 100));
  machine.advance(99ms);
  EXPECT_EQ(noticed(), expected);
  machine.advance(1ms);
  EXPECT_EQ(noticed(), ++expected);
  machine.advance(1s);
  EXPECT_EQ(noticed(), expected);
  // Ten more periods went by with the timer untaken, yet one message comes out: due periods do not
  // pile up.
  EXPECT_EQ(pump(), std::vector<std::uint32_t>{k_wm_timer});
  machine.advance(100ms);
  EXPECT_EQ(noticed(), ++expected);
  pump();

  // An empty function removes the notice. The post and the timer that follow are still queued and
  // are found by the pump, but the count stays at 7.
  ASSERT_TRUE(wm().set_input_queued_notice({}));
  ASSERT_TRUE(wm().post_message(window, k_wm_user, 4, 0));
  machine.advance(1s);
  EXPECT_EQ(noticed(), expected);
  // The posted message comes before the timer's.
  EXPECT_EQ(pump(), (std::vector<std::uint32_t>{k_wm_user, k_wm_timer}));
}

TEST_F(SimWindows, AHookCallWaitingForTheThreadBringsItsNotice) {
  SimInput& input = attach_input(machine);
  std::vector<ScreenPoint> pressed;
  // Installed by this thread, so the hook runs here, and `pressed` needs no lock although the
  // click comes from another thread.
  auto hook = machine.platform().input->install_mouse_hook(
      [&](const MouseHookEvent& event) {
        if (event.message == k_wm_lbutton_down) pressed.push_back(event.point);
        return HookAnswer::Pass;
      },
      0);
  ASSERT_TRUE(hook);
  std::atomic<int> notices{0};
  ASSERT_TRUE(wm().set_input_queued_notice([&] { ++notices; }));
  // The press below sets no position of its own; the point the hook receives is where the cursor
  // was put.
  input.set_cursor({40, 50});
  PhysicalMouse press;
  press.message = k_wm_lbutton_down;
  // The join returns while the hook has not run yet, so the thread that delivers the click does
  // not wait for the answer here.
  std::thread([&] { input.mouse(press); }).join();
  EXPECT_EQ(notices.load(), 1);
  EXPECT_TRUE(pressed.empty()) << "the hook runs when its thread looks at its queue";
  // Nothing is retrieved, yet this is what runs the hook: a hook call is work done inside the
  // peek, not a message.
  EXPECT_EQ(pump(), std::vector<std::uint32_t>{});
  EXPECT_EQ(pressed, (std::vector<ScreenPoint>{{40, 50}}));
  // The notice and the hook both refer to locals of this test, while the machine lives on in the
  // fixture, so both must be removed before the test ends.
  ASSERT_TRUE(wm().set_input_queued_notice({}));
  ASSERT_TRUE(machine.platform().input->remove_hook(*hook));
}

// On a real clock nobody moves time: a watcher waits for the next timer of a thread with a notice.
TEST(SimWindowsOnARealClock, ATimerBringsItsNoticeWhenDueAndOnlyOnce) {
  // Declared before the machine, which uses it, so that it is destroyed after it.
  posix::PosixClock clock;
  Machine machine(clock);
  WindowManager& wm = *machine.platform().window_manager;
  ASSERT_TRUE(wm.register_class({"Host", 0,
                                 [](WindowHandle, std::uint32_t, std::uintptr_t,
                                    std::intptr_t) -> std::intptr_t { return 0; },
                                 k_sim_module}));
  auto window = wm.create_window({0, "Host", "", k_ws_popup, 0, 0, 0, 0, 0, k_sim_module});
  ASSERT_TRUE(window);
  // Guards `notices`, since on a real clock the notice can come from a thread other than this one.
  std::mutex mutex;
  std::condition_variable changed;
  int notices = 0;
  ASSERT_TRUE(wm.set_input_queued_notice([&] {
    std::lock_guard<std::mutex> held(mutex);
    ++notices;
    changed.notify_all();
  }));
  // Waits in real time for at least `count` notices. The ten seconds only bound a failing run; a
  // passing one ends as soon as the notice comes.
  auto wait_for = [&](int count) {
    std::unique_lock<std::mutex> held(mutex);
    return changed.wait_for(held, 10s, [&] { return notices >= count; });
  };
  // Read before the timer is set, so the measured time cannot come out shorter than the 30 ms
  // period.
  const Instant start = clock.now();
  ASSERT_TRUE(wm.set_timer(*window, 1, 30));
  ASSERT_TRUE(wait_for(1));
  EXPECT_GE(clock.now() - start, 30ms);
  // Long enough for three more periods, which would show up as extra notices if an untaken timer
  // kept announcing itself.
  std::this_thread::sleep_for(100ms);
  {
    std::lock_guard<std::mutex> held(mutex);
    EXPECT_EQ(notices, 1) << "the untaken timer brings no further notice";
  }
  // Taking the message is the look at the queue that lets the next period bring the second notice.
  auto timer = wm.peek_message(0, 0, 0, k_pm_remove);
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->message, k_wm_timer);
  EXPECT_TRUE(wait_for(2));
  // The notice uses the mutex and condition variable above, which are destroyed before the
  // machine, so it has to go first.
  ASSERT_TRUE(wm.set_input_queued_notice({}));
  ASSERT_TRUE(wm.destroy_window(*window));
}

// Two 1920x1080 monitors side by side; the primary keeps its default taskbar along its bottom
// edge, the second has one along its left edge.
class SimForeignWindows : public SimWindows {
 protected:
  SimForeignWindows() {
    auto& displays = attach_displays(machine);
    displays.add_physical({.name = "A", .device_path = "A", .x = 0, .y = 0});
    displays.add_physical({.name = "B", .device_path = "B", .x = 1920, .y = 0});
    // The insets start with the left edge: 60 pixels there move B's work area from x = 1920 to x =
    // 1980.
    sim().set_work_area_insets("B", {60, 0, 0, 0});
  }
  std::uint32_t show_command(WindowHandle window) {
    // The 44 is the structure length the call accepts; another length, such as 40, is refused with
    // an error, and `value()` would then throw.
    return wm().window_placement(window, 44).value().show_command;
  }
};

TEST_F(SimForeignWindows, MonitorsHaveWorkAreasAndPlacementsUseTheirWorkspace) {
  const MonitorHandle a = sim().monitor_of("A");
  const MonitorHandle b = sim().monitor_of("B");
  EXPECT_EQ(wm().monitor_info(a, 40).value(),
            (MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, k_monitorinfof_primary}));
  EXPECT_EQ(wm().monitor_info(b, 40).value(),
            (MonitorInfo{{1920, 0, 3840, 1080}, {1980, 0, 3840, 1080}, 0}));
  EXPECT_EQ(error_of(wm().monitor_info(b, 41)), k_error_invalid_parameter);

  // Most of the window lies on B: its monitor, and its placement in B's workspace.
  SimForeignWindow described;
  // 800 pixels wide: 120 of them lie on A, left of x = 1920, and 680 on B.
  described.normal = {1800, 100, 2600, 700};
  const WindowHandle window = sim().add_foreign_window(described);
  EXPECT_EQ(wm().monitor_from_window(window, k_monitor_defaulttonull), b);
  // Workspace coordinates leave out the taskbar: the work area starts 60 to the right of the
  // monitor's edge, so 1800 becomes 1740 and 2600 becomes 2540. Nothing is cut at the top, so y
  // stays.
  EXPECT_EQ(wm().window_placement(window, 44)->normal_position, (ScreenRect{1740, 100, 2540, 700}));
  EXPECT_EQ(error_of(wm().window_placement(window, 40)), k_error_invalid_parameter);
  // Lies left of both monitors, and this default asks for 0 instead of the nearest one.
  EXPECT_EQ(wm().monitor_from_rect({-900, 0, -100, 10}, k_monitor_defaulttonull), 0u);

  // A tool window's placement is in screen coordinates.
  described.ex_style = k_ws_ex_toolwindow;
  // Puts the changed description behind the same handle, so the only difference from the check
  // above is the tool window style.
  sim().reuse_handle(window, described);
  EXPECT_EQ(wm().window_placement(window, 44)->normal_position, described.normal);
}

TEST_F(SimForeignWindows, ZoomedAndIconicWindowsKeepTheirNormalRectangle) {
  SimForeignWindow described;
  described.normal = {2100, 100, 2900, 700};
  described.maximized = true;
  const WindowHandle zoomed = sim().add_foreign_window(described);
  EXPECT_TRUE(wm().is_zoomed(zoomed));
  // A maximized window reports its monitor's work area as its rectangle, while its normal one
  // survives in the placement, shifted by 60 as workspace coordinates: 2100 to 2040.
  EXPECT_EQ(wm().window_rect(zoomed).value(), (ScreenRect{1980, 0, 3840, 1080}));
  EXPECT_EQ(wm().window_placement(zoomed, 44)->normal_position, (ScreenRect{2040, 100, 2840, 700}));
  EXPECT_EQ(show_command(zoomed), static_cast<std::uint32_t>(k_sw_showmaximized));

  described.maximized = false;
  described.minimized = true;
  const WindowHandle iconic = sim().add_foreign_window(described);
  EXPECT_TRUE(wm().is_iconic(iconic));
  // A minimized window is parked far off screen at a size of 160 by 28, so its rectangle says
  // nothing about the monitor it belongs to.
  EXPECT_EQ(wm().window_rect(iconic).value(), (ScreenRect{-32000, -32000, -31840, -31972}));
  EXPECT_EQ(show_command(iconic), static_cast<std::uint32_t>(k_sw_showminimized));
}

TEST_F(SimForeignWindows, MovesLandLateElsewhereOrNotAtAll) {
  SimForeignWindow described;
  described.normal = {100, 100, 900, 700};
  // Moves requested asynchronously take effect 200 ms of virtual time later.
  described.moves = {SimMoveResponse::Kind::Apply, 200ms, {}};
  const WindowHandle window = sim().add_foreign_window(described);
  const std::uint32_t async = k_swp_nozorder | k_swp_noactivate | k_swp_asyncwindowpos;
  ASSERT_TRUE(wm().set_window_pos(window, 0, 2000, 50, 400, 300, async));
  // The request has succeeded but not landed, so the old rectangle is still reported.
  EXPECT_EQ(wm().window_rect(window).value(), described.normal);
  machine.advance(200ms);
  EXPECT_EQ(wm().window_rect(window).value(), (ScreenRect{2000, 50, 2400, 350}));

  // Synchronous requests land at once; no-size keeps the size.
  ASSERT_TRUE(wm().set_window_pos(window, 0, 10, 20, 0, 0, k_swp_nosize));
  EXPECT_EQ(wm().window_rect(window).value(), (ScreenRect{10, 20, 410, 320}));

  // Snap puts the window at its own rectangle whatever was asked for. It has no delay, so the
  // result shows without moving time.
  sim().set_move_response(window, {SimMoveResponse::Kind::Snap, {}, {5, 5, 15, 15}});
  ASSERT_TRUE(wm().set_window_pos(window, 0, 2000, 50, 400, 300, async));
  EXPECT_EQ(wm().window_rect(window).value(), (ScreenRect{5, 5, 15, 15}));
  sim().set_move_response(window, {SimMoveResponse::Kind::Ignore, {}, {}});
  // Success means only that the request was accepted: a window that ignores it stays where it was.
  ASSERT_TRUE(wm().set_window_pos(window, 0, 2000, 50, 400, 300, async));
  EXPECT_EQ(wm().window_rect(window).value(), (ScreenRect{5, 5, 15, 15}));

  sim().vanish(window);
  EXPECT_FALSE(wm().is_window(window));
  EXPECT_EQ(error_of(wm().set_window_pos(window, 0, 0, 0, 1, 1, async)),
            k_error_invalid_window_handle);
  // This query has no error to return; for a vanished window it gives zero for both thread and
  // process.
  EXPECT_EQ(wm().window_thread_process_id(window), (WindowThreadProcess{}));
}

TEST_F(SimForeignWindows, ClassNamesAreRawUnitsCutToTheBuffer) {
  SimForeignWindow described;
  // Split in two because a hexadecimal escape takes every hex digit that follows, and the c and d
  // would become part of it. The unit 0xDC00 is half a surrogate pair standing alone, which must
  // come through unchanged.
  described.class_name =
      u"Ab\xDC00"
      u"cd";
  const WindowHandle window = sim().add_foreign_window(described);
  // Room for three units and the terminator: the five-unit name is cut to three, and the returned
  // length leaves the terminator out.
  std::array<char16_t, 4> small{};
  EXPECT_EQ(wm().class_name(window, small), 3);
  EXPECT_EQ(std::u16string(small.data()), u"Ab\xDC00");
  EXPECT_EQ(wm().window_thread_process_id(window), (WindowThreadProcess{4004, 4000}));
  EXPECT_EQ(wm().dpi_for_window(window), 96u);
}

TEST_F(SimForeignWindows, ShowCommandsAndPlacementsMoveZoomedWindowsBetweenMonitors) {
  SimForeignWindow described;
  described.normal = {100, 100, 900, 700};
  described.maximized = true;
  described.moves = {SimMoveResponse::Kind::Apply, 100ms, {}};
  const WindowHandle window = sim().add_foreign_window(described);

  // ShowWindowAsync lands after the window's delay.
  ASSERT_TRUE(wm().show_window_async(window, k_sw_restore));
  EXPECT_TRUE(wm().is_zoomed(window));
  // The pending move is visible to a test before it lands, while the window itself still reads as
  // zoomed.
  EXPECT_TRUE(sim().foreign_window(window)->move_pending);
  machine.advance(100ms);
  EXPECT_FALSE(wm().is_zoomed(window));
  EXPECT_EQ(wm().window_rect(window).value(), described.normal);

  // A placement in B's workspace, maximized: the window fills B's work area, and reads back
  // the placement it was given.
  WindowPlacement placement = wm().window_placement(window, 44).value();
  // Workspace coordinates again: on B the stored screen rectangle lies 60 further right, from 2060
  // to 2860.
  placement.normal_position = {2000, 100, 2800, 700};
  placement.show_command = k_sw_showmaximized;
  placement.flags = 2;
  // Takes effect at once, although the window has a delay of 100 ms for asynchronous requests.
  ASSERT_TRUE(wm().set_window_placement(window, placement));
  EXPECT_TRUE(wm().is_zoomed(window));
  EXPECT_EQ(wm().window_rect(window).value(), (ScreenRect{1980, 0, 3840, 1080}));
  EXPECT_EQ(sim().foreign_window(window)->window.normal, (ScreenRect{2060, 100, 2860, 700}));
  EXPECT_EQ(wm().window_placement(window, 44).value(), placement);

  // Minimized and restored, it comes back zoomed.
  ASSERT_TRUE(wm().show_window_async(window, k_sw_minimize));
  // Both requests are pending together and land in order within the same 100 ms. The minimized
  // state has to remember that the window was zoomed for the restore to bring that back.
  ASSERT_TRUE(wm().show_window_async(window, k_sw_restore));
  machine.advance(100ms);
  EXPECT_FALSE(wm().is_iconic(window));
  EXPECT_TRUE(wm().is_zoomed(window));

  placement.length = 40;
  EXPECT_EQ(error_of(wm().set_window_placement(window, placement)), k_error_invalid_parameter);
  // A failure may carry error 0, so callers must look at the result itself and not at the code.
  machine.faults().fail(k_fault_set_window_placement, 1, 0);
  EXPECT_EQ(error_of(wm().set_window_placement(window, placement)), 0u);
  machine.faults().fail(k_fault_show_window_async, 1, 0);
  EXPECT_FALSE(wm().show_window_async(window, k_sw_restore));
  sim().vanish(window);
  EXPECT_FALSE(wm().show_window_async(window, k_sw_restore));
}

TEST_F(SimForeignWindows, WindowThatStaysMaximizedIgnoresEveryRestore) {
  SimForeignWindow described;
  described.normal = {100, 100, 900, 700};
  described.maximized = true;
  described.stays_maximized = true;
  const WindowHandle window = sim().add_foreign_window(described);
  // The request is accepted although it changes nothing, so success does not show that the window
  // was restored.
  ASSERT_TRUE(wm().show_window_async(window, k_sw_restore));
  ASSERT_TRUE(wm().show_window_async(window, k_sw_shownormal));
  EXPECT_TRUE(wm().is_zoomed(window));

  // Its restored rectangle still moves, and it stays zoomed on the monitor that holds it.
  WindowPlacement placement = wm().window_placement(window, 44).value();
  placement.normal_position = {2000, 100, 2800, 700};
  placement.show_command = k_sw_restore;
  ASSERT_TRUE(wm().set_window_placement(window, placement));
  EXPECT_TRUE(wm().is_zoomed(window));
  // The new normal rectangle lies on B, so the window now fills B's work area even though a
  // restore was asked for.
  EXPECT_EQ(wm().window_rect(window).value(), (ScreenRect{1980, 0, 3840, 1080}));
}

TEST_F(SimForeignWindows, EnumerationReportsTopLevelWindowsWithWhatFiltersThemRead) {
  // Created but not shown, so it is enumerated while it reads as invisible below.
  const WindowHandle own = open("ZAVOMirrorWindow-1000-1");
  SimForeignWindow described;
  described.normal = {100, 100, 900, 700};
  const WindowHandle plain = sim().add_foreign_window(described);
  described.visible = false;
  described.ex_style = k_ws_ex_toolwindow | k_ws_ex_appwindow;
  described.cloaked = k_dwm_cloaked_shell;
  const WindowHandle hidden = sim().add_foreign_window(described);

  std::vector<WindowHandle> order;
  ASSERT_TRUE(wm().enumerate_windows([&](WindowHandle window) {
    order.push_back(window);
    return true;
  }));
  // Hidden, cloaked and tool windows are all reported; filtering them is left to the caller. The
  // order here is that of creation.
  EXPECT_EQ(order, (std::vector<WindowHandle>{own, plain, hidden}));

  struct Case {
    WindowHandle window;
    bool visible;
    std::uint32_t ex_style;
    std::uint32_t cloaked;
  };
  for (const Case& c :
       {Case{own, false, k_ws_ex_topmost, 0}, Case{plain, true, 0, 0},
        Case{hidden, false, k_ws_ex_toolwindow | k_ws_ex_appwindow, k_dwm_cloaked_shell}}) {
    SCOPED_TRACE(c.window);
    EXPECT_EQ(wm().is_window_visible(c.window), c.visible);
    EXPECT_EQ(wm().window_ex_style(c.window), c.ex_style);
    EXPECT_EQ(wm().window_cloaked(c.window).value(), c.cloaked);
  }
  // This window was given no move delay, so the change can be read without moving time.
  ASSERT_TRUE(wm().show_window_async(hidden, k_sw_show));
  EXPECT_TRUE(wm().is_window_visible(hidden));
  ASSERT_TRUE(wm().show_window_async(plain, k_sw_hide));
  EXPECT_FALSE(wm().is_window_visible(plain));

  // A stopped enumeration fails as EnumWindows does, with last error 0 here.
  order.clear();
  EXPECT_EQ(error_of(wm().enumerate_windows([&](WindowHandle window) {
              order.push_back(window);
              return false;
            })),
            0u);
  // The callback's false ends the enumeration at the first window.
  EXPECT_EQ(order.size(), 1u);
  machine.faults().fail(k_fault_enum_windows, 1, 8);
  EXPECT_EQ(error_of(wm().enumerate_windows([](WindowHandle) { return true; })), 8u);
  machine.faults().fail(k_fault_dwm_get_window_attribute, 1, 0x80004005);
  EXPECT_EQ(error_of(wm().window_cloaked(plain)), 0x80004005u);

  EXPECT_EQ(wm().desktop_window(), k_sim_desktop_window);
  EXPECT_EQ(wm().shell_window(), 0u);
  sim().set_desktop_window(plain);
  sim().set_shell_window(hidden);
  EXPECT_EQ(wm().desktop_window(), plain);
  EXPECT_EQ(wm().shell_window(), hidden);

  // For a vanished window, visibility and extended style read as plain false and 0. Only the
  // cloaked query tells failure from an ordinary answer, and its error is an HRESULT made from the
  // Win32 code.
  sim().vanish(plain);
  EXPECT_FALSE(wm().is_window_visible(plain));
  EXPECT_EQ(wm().window_ex_style(plain), 0u);
  EXPECT_EQ(error_of(wm().window_cloaked(plain)),
            hresult_from_win32(k_error_invalid_window_handle));
}

}  // namespace
}  // namespace zavo::platform::sim
