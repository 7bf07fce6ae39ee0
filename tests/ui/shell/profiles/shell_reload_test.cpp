// The configuration reload on the simulated machine's profile store: the drafts replaced by the
// stored active profile, the reload signal through the listener, and the reload and restart that
// wait while a mapping runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/channel.h"
#include "config/document.h"
#include "config/signals.h"
#include "controller/messages.h"
#include "platform/sim/machine.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "ui/shell/core/update_sink.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/handlers.h"
#include "ui/shell/profiles/config_reload.h"
#include "ui/shell/shell_desk.h"
#include "ui/support/window_write_log.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;
using Model = QuickAccessWindowModel;
using config::testing::logged;
using config::testing::mark_logged;

// Has to match the LOCALAPPDATA that Shell sets. The same path serves to damage the store and to
// mend it.
constexpr const char* k_store = "C:\\Users\\ada\\AppData\\Local\\ZAVO\\config-profiles-v1.json";

// An empty target makes a mirror group that names no display.
config::GroupConfig mirror_group(std::uint32_t id, std::optional<std::string> target) {
  config::GroupConfig group;
  group.id = id;
  group.route.value = config::GroupRouteConfig::Mirror{std::move(target)};
  return group;
}

// The one display the shell knows. Of the stored targets "DESK" matches it, while "SIDE" belongs
// to no listed display.
controller::DisplayEntry desk() {
  controller::DisplayEntry entry;
  entry.id = "DESK";
  entry.name = "Desk";
  entry.native_width = 2560;
  entry.native_height = 1440;
  entry.edid_physical_size = {597.0, 336.0};
  entry.effective_physical_size = entry.edid_physical_size;
  return entry;
}

// The headline follows `running` alone, so a mapping that is stopping, with both flags set, still
// carries the Running headline.
controller::ControllerStatus status(bool running, bool busy) {
  controller::ControllerStatus out;
  out.headline = running ? controller::Headline::Running : controller::Headline::Stopped;
  out.running = running;
  out.busy = busy;
  return out;
}

// A shell showing two drafts (ids 2 and 9, each with what its run reported) over a store whose
// active profile, "work" at revision 4, holds the groups 1, 2 and 3 with 2 selected.
struct Shell : test::ShellDesk {
  Shell() {
    config::testing::start_logging();
    machine.set_variable("LOCALAPPDATA", "C:\\Users\\ada\\AppData\\Local");
    config::ConfigProfiles profiles;
    profiles.active_profile = "WORK";  // spelt otherwise than the profile's own id
    config::AppConfig work = config::default_app_config();
    work.groups = {mirror_group(1, "DESK"), mirror_group(2, std::nullopt), mirror_group(3, "SIDE")};
    work.selected_group_id = 2;
    config::AppConfig home = config::default_app_config();
    home.groups = {mirror_group(5, "DESK")};
    home.selected_group_id = 5;
    // The active profile comes second, so a reload that simply took the first entry would load
    // group 5 and be noticed.
    profiles.profiles = {{"home", 1, home}, {"work", 4, work}};
    machine.files().put_file(k_store, config::render_config_profiles(profiles));

    lock_display_metadata(*context.state.display_metadata)->entries = {desk()};
    // Id 2 is both shown and stored, so it can show what a reload carries over. Id 9 is shown but
    // not stored and has to disappear.
    GroupDraft two = default_group_draft(2);
    two.frame_rate = 60;
    two.sunshine_port = 47990;
    two.sunshine_state = 2;
    two.ready = true;
    GroupDraft nine = default_group_draft(9);
    nine.frame_rate = 30;
    lock_group_drafts(*context.state.group_drafts)->drafts = {two, nine};
    // A marker that no stored profile has. As long as it is there, the profile list was not
    // refreshed.
    window->set_profile_rows({"old"});
    register_ui_handlers(window, context);
    // Set after the registration, so that this counter is the start handler left in place and no
    // real start is made.
    window->on_start_mapping_requested([this] { ++starts; });
    // The sink performs a postponed reload through this seam. It leads to the real function, so
    // publishing a stopped status exercises the whole path.
    seams->apply_config_reload = [this](Model&) { return apply_config_reload(weak, context); };
  }

  // The profile section's handlers with their worker run at once; the profile change is the
  // one the registration gives them.
  void with_profile_handlers() {
    // Runs the work on the calling thread. When switch_profile returns, the store is already
    // changed and the result waits in the loop for its next turn.
    context.spawn_profile_worker = [](std::function<void()> body) -> Status<> {
      body();
      return {};
    };
    // The handlers are registered again so that they get the context with the new worker, and the
    // start counter has to be put back after that.
    register_ui_handlers(window, context);
    window->on_start_mapping_requested([this] { ++starts; });
  }

  // Keeps the order of the list, so a comparison also notices groups that changed places.
  std::vector<std::uint32_t> draft_ids() {
    std::vector<std::uint32_t> ids;
    for (const GroupDraft& draft : lock_group_drafts(*context.state.group_drafts)->drafts) {
      ids.push_back(draft.id);
    }
    return ids;
  }
  // The revision the UI holds, not the one in the file. It is 0 here until a reload has succeeded,
  // because the fixture does not set it.
  std::uint64_t revision() {
    return lock_config_profile_revision(*context.state.config_profile_revision)->revision;
  }
  // Turns the loop once after publishing, so the caller can check the effects of the status right
  // away.
  void publish(controller::ControllerStatus update) {
    sink.publish(controller::ControllerUpdate{std::move(update)});
    loop->run_turn();
  }
  // Replaces the file instead of removing it, which gives a store that is present but cannot be
  // parsed. A test that mends it later has to keep the old text first.
  void break_store() { machine.files().put_file(k_store, "{ not a store"); }

  // Members are initialized in the order they are declared, and the sink's initializer copies
  // `weak` and `seams`, so both must stay above it.
  WeakWindow weak{window};
  std::shared_ptr<StatusSeams> seams = std::make_shared<StatusSeams>();
  ShellUpdateSink sink{loop, UiSide{.window = weak,
                                    .state = context.state,
                                    .values = context.values,
                                    .tray_status = std::make_shared<TrayStatusCell>(),
                                    .loop = loop,
                                    .seams = seams}};
  int starts = 0;
};

TEST(ConfigReload, TheStoredProfileReplacesTheDraftsAndWhatTheRunReportedStays) {
  Shell shell;
  shell.window->set_pending_remove_group(2);  // the removal dialog is open for position 2
  shell.window->set_error_text("earlier failure");
  shell.window->set_config_invalid(true);
  // Begins recording after the values above were set, so the first write it holds is the reload's
  // own.
  ui::test::WindowWriteLog writes(*shell.window);
  const std::string mark = mark_logged();

  ASSERT_TRUE(apply_config_reload(shell.weak, shell.context)) << shell.window->error_text();
  EXPECT_EQ(shell.draft_ids(), (std::vector<std::uint32_t>{1, 2, 3}));
  {
    // The guard is confined to this block, which frees the drafts before the checks that follow
    // it.
    auto drafts = lock_group_drafts(*shell.context.state.group_drafts);
    // Id 2 was at position 0 before the reload and is at position 1 now. Its run values must
    // follow the id; matched by position they would land on group 1.
    const GroupDraft& two = drafts->drafts[1];
    EXPECT_EQ(two.frame_rate, 60u);
    EXPECT_EQ(two.sunshine_port, 47990);
    EXPECT_EQ(two.sunshine_state, 2);
    EXPECT_TRUE(two.ready);
    EXPECT_FALSE(drafts->drafts[0].frame_rate) << "a group new to the UI has no run values";
    EXPECT_EQ(drafts->drafts[0].target_id, "DESK");
  }
  // The stored selection is group id 2, which is position 1 in the list 1, 2, 3.
  EXPECT_EQ(selected_position(shell.context.state), 1u);
  EXPECT_EQ(shell.window->selected_group_index(), 1);
  EXPECT_EQ(lock_config_profile_revision(*shell.context.state.config_profile_revision)->id, "work");
  EXPECT_EQ(shell.revision(), 4u);
  EXPECT_FALSE(shell.window->config_invalid());
  // The store names the active profile as "WORK", but the window must show the id as the profile
  // itself spells it.
  EXPECT_EQ(shell.window->profile_rows(), (kind::TextList{"home", "work"}));
  EXPECT_EQ(shell.window->current_profile_name(), "work");
  EXPECT_EQ(shell.window->error_text(), "earlier failure") << "a reload leaves the error line";
  // Reads just the records made since the mark, so the loads of other tests in this process are
  // not counted.
  const auto records = logged("config", "reload", mark);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "loaded profile=work revision=4");

  // The dialog is closed before anything of the new drafts reaches the window.
  EXPECT_EQ(shell.window->pending_remove_group(), -1);
  // Stops the test before front() is called on an empty list.
  ASSERT_FALSE(writes.writes().empty());
  EXPECT_EQ(writes.writes().front(), "pending_remove_group = -1");
}

TEST(ConfigReload, AStoreThatCannotBeReadChangesNothingAndTheNextReloadTriesAgain) {
  Shell shell;
  // Kept so that the store can be mended further down with the same text.
  const auto readable = shell.machine.files().contents(k_store);
  shell.break_store();
  shell.window->set_pending_remove_group(1);
  const std::string mark = mark_logged();
  EXPECT_FALSE(apply_config_reload(shell.weak, shell.context));
  EXPECT_TRUE(shell.window->error_text().starts_with("Couldn’t reload configuration: "))
      << shell.window->error_text();
  // A failed reload writes one record under the same stage as a successful one, at error level.
  // Counting "reload" records therefore counts attempts, whatever their outcome.
  EXPECT_EQ(logged("config", "reload", mark).size(), 1u);
  EXPECT_EQ(logged("config", "reload", mark)[0].level, diagnostics::Level::Error);
  EXPECT_EQ(shell.draft_ids(), (std::vector<std::uint32_t>{2, 9}));
  EXPECT_EQ(shell.revision(), 0u);
  EXPECT_EQ(shell.window->profile_rows(), kind::TextList{"old"});
  EXPECT_EQ(shell.window->pending_remove_group(), 1) << "the drafts did not change";

  // The error line goes after its 12 s.
  shell.loop->advance(12s);
  shell.loop->run_turn();
  EXPECT_EQ(shell.window->error_text(), "");

  // The store mended, the same shell's next reload reads it.
  shell.machine.files().put_file(k_store, readable.value_or(""));
  EXPECT_TRUE(apply_config_reload(shell.weak, shell.context)) << shell.window->error_text();
  EXPECT_EQ(shell.draft_ids(), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(ConfigReload, AProfileListThatCannotBeReadDoesNotFailTheReload) {
  Shell shell;
  // The reload's read takes the store lock first; the listing's take of it fails.
  shell.machine.faults().fail(platform::sim::k_kernel_create_mutex, 2,
                              platform::k_error_access_denied);
  // From here one reload makes two takes of the store lock. The first succeeds, so drafts and
  // revision are replaced; the second fails, so the old list of names stays and a warning is
  // logged.
  const std::string mark = mark_logged();
  EXPECT_TRUE(apply_config_reload(shell.weak, shell.context));
  EXPECT_EQ(shell.draft_ids(), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(shell.revision(), 4u);
  EXPECT_EQ(shell.window->profile_rows(), kind::TextList{"old"});
  EXPECT_TRUE(shell.window->error_text().starts_with("Couldn’t load configuration profiles: "))
      << shell.window->error_text();
  const auto warnings = logged("config", "profile-list", mark);
  ASSERT_EQ(warnings.size(), 1u);
  // The window shows a fixed beginning followed by the logged message, so both places must give
  // the same reason.
  EXPECT_EQ(shell.window->error_text(),
            "Couldn’t load configuration profiles: " + warnings[0].message);
}

TEST(ConfigReload, TwoSignalsInQuickSuccessionRunAtMostTwoReloads) {
  Shell shell;
  auto target = std::make_shared<ShellConfigReload>(shell.window, shell.context);
  platform::KernelObjects& kernel = *shell.machine.platform().kernel;
  // The real listener waits on its own thread and hands the reload to the loop, so the drafts
  // change only when this thread turns the loop.
  ASSERT_TRUE(config::start_config_reload_listener(
      kernel, shell.loop, make_config_reload_context(target, shell.context)));
  const std::string mark = mark_logged();
  ASSERT_EQ(config::signal_config_reload(kernel), Result<bool>(true));
  ASSERT_EQ(config::signal_config_reload(kernel), Result<bool>(true));
  (void)zavo::testing::eventually([&] { return shell.loop->pending() != 0; });
  std::this_thread::sleep_for(50ms);  // room for a second wake-up
  shell.loop->run_turn();
  const std::size_t reloads = logged("config", "reload", mark).size();
  // Two signals close together may be seen as one wake-up or as two, depending on how the threads
  // are scheduled, so either number of reloads is right. None at all would mean a lost signal.
  EXPECT_GE(reloads, 1u);
  EXPECT_LE(reloads, 2u);
  EXPECT_EQ(shell.draft_ids(), (std::vector<std::uint32_t>{1, 2, 3}));
  // The listener ends with the machine it waits on.
  config::end_listeners(kernel);
}

TEST(ConfigReload, ASignalDuringAMappingWaitsForTheStopAndDoesNotRestart) {
  Shell shell;
  auto target = std::make_shared<ShellConfigReload>(shell.window, shell.context);
  shell.publish(status(true, false));
  const std::string mark = mark_logged();
  // Calls the listener's reaction directly, without its thread, so the outcome does not depend on
  // timing.
  config::on_config_reload_signal(make_config_reload_context(target, shell.context));
  EXPECT_TRUE(shell.context.values.reload_pending->load());
  EXPECT_EQ(logged("config", "reload-deferred", mark).size(), 1u);
  EXPECT_EQ(shell.draft_ids(), (std::vector<std::uint32_t>{2, 9}));

  // A busy mapping that still runs has not stopped, so the postponed reload must wait for the next
  // status.
  shell.publish(status(true, true));  // stopping
  EXPECT_EQ(shell.draft_ids(), (std::vector<std::uint32_t>{2, 9}));
  shell.publish(status(false, false));
  // The second stopped status checks that the first one used up the pending flag; otherwise the
  // reload would run twice.
  shell.publish(status(false, false));
  EXPECT_EQ(logged("config", "reload", mark).size(), 1u);
  EXPECT_EQ(shell.draft_ids(), (std::vector<std::uint32_t>{1, 2, 3}));
  // Unlike a profile change, an outside signal neither stops the mapping nor starts it again: no
  // start is counted and no command goes to the controller.
  EXPECT_EQ(shell.starts, 0);
  EXPECT_TRUE(shell.sent().empty());
}

TEST(ConfigReload, AProfileChangeDuringAMappingStopsItReloadsAndStartsAgain) {
  // The same sequence with a store that can be read at the reload and with one that cannot.
  for (bool readable : {true, false}) {
    Shell shell;
    shell.publish(status(true, false));
    const auto pending_start = controller::register_startup(shell.context.client);
    const std::string mark = mark_logged();
    apply_or_defer_profile_change(shell.weak, shell.context);
    EXPECT_TRUE(pending_start->is_cancelled());
    const auto sent = shell.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<controller::ControllerCommand::Stop>(sent[0].value));
    EXPECT_EQ(shell.draft_ids(), (std::vector<std::uint32_t>{2, 9})) << "not before the stop";

    // Damaged after the stop was sent and before it is reported, so the failure meets the
    // postponed reload and not the request for it.
    if (!readable) shell.break_store();
    shell.publish(status(false, false));
    shell.publish(status(false, false));
    EXPECT_EQ(logged("config", "reload", mark).size(), 1u) << readable;
    EXPECT_EQ(shell.starts, readable ? 1 : 0) << "a failed reload starts nothing";
    EXPECT_EQ(shell.draft_ids(), readable ? (std::vector<std::uint32_t>{1, 2, 3})
                                          : (std::vector<std::uint32_t>{2, 9}));
    EXPECT_FALSE(shell.context.values.reload_pending->load());
    // Both flags must be cleared after a failed reload too. If one stayed set, the next unrelated
    // stop would reload or start a mapping that nobody asked for.
    EXPECT_FALSE(shell.context.values.restart_after_reload->load());
  }

  // The same through the profile section's switch.
  Shell shell;
  shell.with_profile_handlers();
  shell.publish(status(true, false));
  const auto pending_start = controller::register_startup(shell.context.client);
  // The worker runs inside this call and makes "home" the active profile in the store. The window
  // and the mapping are touched once the loop turns.
  shell.window->switch_profile("home");
  ASSERT_EQ(shell.loop->run_turn(), 1u) << "the switch's result";
  // The name changes at once, while the drafts keep the ids 2 and 9 until the mapping has stopped.
  EXPECT_EQ(shell.window->current_profile_name(), "home");
  EXPECT_TRUE(pending_start->is_cancelled());
  const auto sent = shell.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<controller::ControllerCommand::Stop>(sent[0].value));
  EXPECT_EQ(shell.draft_ids(), (std::vector<std::uint32_t>{2, 9}));
  shell.publish(status(false, false));
  EXPECT_EQ(shell.draft_ids(), std::vector<std::uint32_t>{5});
  EXPECT_EQ(lock_config_profile_revision(*shell.context.state.config_profile_revision)->id, "home");
  EXPECT_EQ(shell.starts, 1);

  // While idle the change applies at once.
  Shell idle;
  // No status was published to this shell, so it counts as idle: the drafts are replaced within
  // the call, with no stop to send and no mapping to start again.
  apply_or_defer_profile_change(idle.weak, idle.context);
  EXPECT_EQ(idle.draft_ids(), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_TRUE(idle.sent().empty());
  EXPECT_EQ(idle.starts, 0);
}

}  // namespace
}  // namespace zavo::ui::shell
