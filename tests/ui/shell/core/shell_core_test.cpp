// The shell's core on the real window model: the shared Back and hide handlers, the weak
// window, the controller's update sink and the presenter locks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/channel.h"
#include "controller/messages.h"
#include "ui/shell/core/navigation.h"
#include "ui/shell/core/presenter_state.h"
#include "ui/shell/core/update_sink.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/handlers.h"
#include "ui/shell/shell_desk.h"
#include "ui/support/window_write_log.h"

namespace zavo::ui::shell {
namespace {

using Model = QuickAccessWindowModel;

// Exercises the shell's handlers, update sink and presenter locks against a desk that owns a
// window, a context and a fake loop. The fixture registers the real handlers with two counting
// callbacks, so a test fires an event on the window and reads the counters and the write log.
// Flyout refreshes and controller updates are queued and run only when the loop takes a turn, so
// tests look at the state before and after run_turn. The lock tests need no window: they check the
// flag exchange, what a failed holder leaves behind and the order in which records may be locked.
struct Shell : test::ShellDesk {
  Shell() : ShellDesk(test::without_machine) {
    // Both callbacks capture this, so they may run only while this Shell lives at its original
    // address.
    context.hide_window = [this]() -> Status<> {
      // Counted before the failure is returned, so a test can tell a hide that failed from one
      // that was never attempted.
      ++hides;
      return fail("hide failed");
    };
    context.refresh_flyout = [this](Model&) { ++flyout_refreshes; };
    register_ui_handlers(window, context);
  }

  // Optional so that a test can drop the log before it releases the window the log was built on.
  std::optional<ui::test::WindowWriteLog> log{std::in_place, *window};
  int hides = 0;
  int flyout_refreshes = 0;
};

TEST(BackToMainView, EveryBackShowsTheMainViewAndChangesNothingElse) {
  const std::vector<std::function<void(Model&)>> backs = {
      [](Model& m) { m.displays_back(); }, [](Model& m) { m.stream_screen_back(); },
      [](Model& m) { m.manual_reference_back(); }, [](Model& m) { m.diagnostics_back(); }};
  // Pages 1 to 4 times four Back callbacks make sixteen fresh shells, which shows that no Back
  // depends on the page it is called from.
  for (int page = 1; page <= 4; ++page) {
    for (const auto& back : backs) {
      Shell shell;
      shell.window->set_current_page(page);
      shell.window->set_stream_width_text("1234");
      // Removes the two setup writes. The exact comparison below then proves that the page is the
      // single value written and that the width text is left alone.
      shell.log->clear();
      back(*shell.window);
      EXPECT_EQ(shell.log->writes(), std::vector<std::string>{"current_page = 0"});
      EXPECT_EQ(shell.flyout_refreshes, 0) << "the refresh waits for the next turn";
      shell.loop->run_turn();
      EXPECT_EQ(shell.flyout_refreshes, 1);
    }
  }
}

TEST(HideWindow, AFailedHideIsIgnoredAndTheWindowKeepsItsPage) {
  Shell shell;
  shell.window->set_current_page(1);
  shell.log->clear();
  shell.window->hide_window();
  EXPECT_EQ(shell.hides, 1);
  // The error from the callback must not reach the window: no status or error text is written, and
  // the page stays where it was.
  EXPECT_TRUE(shell.log->writes().empty());
  EXPECT_EQ(shell.window->current_page(), 1);
}

TEST(WeakWindow, YieldsTheWindowOnlyOnItsThreadWhileItExists) {
  Shell shell;
  const WeakWindow weak(shell.window);
  shell.window->set_current_page(2);
  shell.log->clear();

  // Joining at once means the other thread has finished before the log and the queue are read, so
  // the checks do not race with it.
  std::thread([&] { handle_back_to_main_view(weak, shell.context); }).join();
  EXPECT_TRUE(shell.log->writes().empty());
  EXPECT_EQ(shell.loop->pending(), 0u);

  // A refresh scheduled while the window existed, run after it was released.
  handle_back_to_main_view(weak, shell.context);
  EXPECT_EQ(shell.loop->pending(), 1u);
  // The log goes first because it was built on this window.
  shell.log.reset();
  shell.window.reset();
  EXPECT_FALSE(weak.get());
  // The queued refresh still gets its turn, but it has to look the window up again and finds none,
  // so the counter stays at 0.
  shell.loop->run_turn();
  EXPECT_EQ(shell.flyout_refreshes, 0);
  // A handler called after the release does nothing.
  handle_back_to_main_view(weak, shell.context);
  handle_hide_window(weak, shell.context);
  EXPECT_EQ(shell.loop->pending(), 0u);
  EXPECT_EQ(shell.hides, 0);
}

// The detail text marks the update, so a test can recognise it on delivery.
controller::ControllerUpdate status_update(const char* detail) {
  controller::ControllerStatus status;
  status.detail = detail;
  return {status};
}

TEST(ShellUpdateSink, UpdatesWaitForTheLoopAndArriveInOrder) {
  auto loop = std::make_shared<test::FakeUiLoop>();
  std::vector<std::string> delivered;
  ShellUpdateSink sink(loop, UiSide{}, [&](const UiSide&, controller::ControllerUpdate update) {
    // std::get throws if the update holds anything but a status, so a wrong kind of update cannot
    // pass unnoticed.
    delivered.push_back(std::get<controller::ControllerStatus>(update.value).detail);
  });
  sink.publish(status_update("first"));
  sink.publish(status_update("second"));
  EXPECT_TRUE(delivered.empty());
  // A single turn has to deliver everything queued before it.
  loop->run_turn();
  EXPECT_EQ(delivered, (std::vector<std::string>{"first", "second"}));
}

TEST(ShellUpdateSink, DropsUpdatesWhileNoLoopExists) {
  auto loop = std::make_shared<test::FakeUiLoop>();
  int delivered = 0;
  ShellUpdateSink sink(loop, UiSide{},
                       [&](const UiSide&, controller::ControllerUpdate) { ++delivered; });
  // This drops the test's own reference. The test relies on the sink not keeping the loop alive,
  // so publish finds nothing to post to.
  loop.reset();
  sink.publish(status_update("lost"));  // neither blocks nor fails
  EXPECT_EQ(delivered, 0);
}

TEST(PresenterLocks, TakingAFlagIsOneExchange) {
  SharedValues values;
  values.reload_pending->store(true);
  // The call returns the old value and clears the flag in one step: true first, then false. With a
  // separate load and store, two threads could both see true and reload twice.
  EXPECT_TRUE(take_flag(*values.reload_pending));
  EXPECT_FALSE(take_flag(*values.reload_pending));
}

// Throws while the guard is alive, so the guard is destroyed during unwinding, and that is what
// poisons the record. The exception is caught here, so the caller can go on to lock the record
// again. The lock function is a parameter because each record has its own.
template <class T, class LockFn>
void fail_while_holding(Guarded<T>& record, LockFn lock) {
  try {
    auto held = lock(record);
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

TEST(PresenterLocksDeathTest, APoisonedRecordEndsTheNextUserWithItsMessage) {
  // In this style the child process runs the test again from its start, so the poisoning below is
  // repeated in each child before its statement is tried.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PresenterState state;
  fail_while_holding(*state.display_metadata, lock_display_metadata);
  fail_while_holding(*state.group_drafts, lock_group_drafts);
  fail_while_holding(*state.active_group, lock_active_group);
  fail_while_holding(*state.config_profile_revision, lock_config_profile_revision);
  fail_while_holding(*state.display_overrides, lock_display_overrides);
  EXPECT_DEATH(lock_display_metadata(*state.display_metadata), "display metadata poisoned");
  EXPECT_DEATH(lock_group_drafts(*state.group_drafts), "group drafts poisoned");
  EXPECT_DEATH(lock_active_group(*state.active_group), "active group poisoned");
  EXPECT_DEATH(lock_config_profile_revision(*state.config_profile_revision),
               "config profile revision poisoned");
  EXPECT_DEATH(lock_display_overrides(*state.display_overrides), "display overrides poisoned");
}

TEST(PresenterLocksDeathTest, AnInversionOrASecondTakeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PresenterState state;
  {
    // The documented order passes.
    auto metadata = lock_display_metadata(*state.display_metadata);
    auto overrides = lock_display_overrides(*state.display_overrides);
    auto drafts = lock_group_drafts(*state.group_drafts);
    { auto active = lock_active_group(*state.active_group); }
  }
  // The block above has released its locks, so only the order inside this statement counts: drafts
  // before metadata, the reverse of what just passed.
  EXPECT_DEATH(
      {
        auto drafts = lock_group_drafts(*state.group_drafts);
        auto metadata = lock_display_metadata(*state.display_metadata);
      },
      "out of order");
  // One thread waiting for a lock it already holds could hang, so the second take has to end the
  // process with a message instead.
  EXPECT_DEATH(
      {
        auto drafts = lock_group_drafts(*state.group_drafts);
        auto again = lock_group_drafts(*state.group_drafts);
      },
      "taken twice");
}

}  // namespace
}  // namespace zavo::ui::shell
