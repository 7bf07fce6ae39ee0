// The profile section's four actions on the simulated machine's profile store: the handler's
// checks and marks, the worker's store change and listing, and what the finishing task shows.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "config/document.h"
#include "config/profile_operations.h"
#include "controller/messages.h"
#include "platform/sim/machine.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/handlers.h"
#include "ui/shell/profiles/profile_workers.h"
#include "ui/shell/shell_desk.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;
using Model = QuickAccessWindowModel;

constexpr const char* k_store = "C:\\Users\\ada\\AppData\\Local\\ZAVO\\config-profiles-v1.json";

config::ConfigProfile profile(std::string id, std::uint64_t revision) {
  return {std::move(id), revision, config::default_app_config()};
}

// A shell over a store holding `profiles`, with "work" (revision 4) active unless told
// otherwise. Workers run at once on the calling thread unless `threads` is set, and the
// finishing task waits for the next turn of the loop.
struct Shell : test::ShellDesk {
  explicit Shell(std::vector<config::ConfigProfile> profiles = {profile("default", 1),
                                                                profile("work", 4)},
                 std::string active = "work", bool threads = false) {
    config::testing::start_logging();
    // Records are looked up from this mark on, so those of earlier tests are not counted.
    mark = config::testing::mark_logged();
    machine.set_variable("LOCALAPPDATA", "C:\\Users\\ada\\AppData\\Local");
    config::ConfigProfiles store;
    store.active_profile = std::move(active);
    store.profiles = std::move(profiles);
    machine.files().put_file(k_store, config::render_config_profiles(store));
    {
      // The braces release the lock before the handlers are registered. The remembered revision is
      // "work" at 4 whatever store the caller passed, so a test on another store still begins with
      // it.
      auto revision = lock_config_profile_revision(*context.state.config_profile_revision);
      revision->id = "work";
      revision->revision = 4;
    }
    if (!threads) {
      // Replaces the thread with a direct call, so the store change is done by the time the raised
      // action returns, while its result still waits for run_turn(). An attempt is counted before
      // spawn_error is looked at, and on failure the body is dropped without having run.
      context.spawn_profile_worker = [this](std::function<void()> body) -> Status<> {
        ++spawned;
        if (!spawn_error.empty()) return fail(spawn_error);
        body();
        return {};
      };
    }
    register_ui_handlers(window, context);
    // Marks rather than real data: "before" and "an earlier error" let a test tell an untouched
    // window from a cleared or refilled one.
    window->set_profile_rows({"before"});
    window->set_error_text("an earlier error");
  }

  config::ConfigProfiles stored() {
    // Reads the file back through the parser, so tests see what was stored and not what memory
    // holds. A file that does not parse fails the test and yields an empty store.
    auto parsed = config::parse_config_profiles(machine.files().contents(k_store).value_or(""));
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
    return parsed ? *parsed : config::ConfigProfiles{};
  }
  config::ConfigProfileRevision revision() {
    auto held = lock_config_profile_revision(*context.state.config_profile_revision);
    return {held->id, held->revision};
  }
  // How many times the stored active profile was loaded into the drafts.
  std::size_t reloads() { return config::testing::logged("config", "reload", mark).size(); }
  // Checks the level as it collects: a record of this stage at another level fails the test, yet
  // its message is still returned.
  std::vector<std::string> records(std::string_view stage, diagnostics::Level level) {
    std::vector<std::string> messages;
    for (const auto& record : config::testing::logged("config", stage, mark)) {
      EXPECT_EQ(record.level, level) << stage;
      messages.push_back(record.message);
    }
    return messages;
  }
  std::vector<std::string> warnings(std::string_view stage) {
    return records(stage, diagnostics::Level::Warn);
  }
  // A failed action is an error, so that the diagnostics page the error card opens names it.
  std::vector<std::string> errors(std::string_view stage) {
    return records(stage, diagnostics::Level::Error);
  }

  std::string mark;
  int spawned = 0;
  // While this is not empty, the replaced spawn function fails with it as the error.
  std::string spawn_error;
};

TEST(ProfileActions, CreateTrimsTheNameAndMakesTheNewProfileCurrent) {
  Shell shell;
  shell.window->create_profile("  lab\t");
  EXPECT_EQ(shell.window->error_text(), "") << "cleared when the action starts";
  EXPECT_TRUE(shell.window->profile_action_busy());
  EXPECT_EQ(shell.window->profile_rows(), std::vector<std::string>{"before"})
      << "shown only on the loop";
  EXPECT_EQ(shell.loop->run_turn(), 1u);

  EXPECT_EQ(shell.window->profile_rows(), (std::vector<std::string>{"default", "work", "lab"}));
  EXPECT_EQ(shell.window->current_profile_name(), "lab");
  EXPECT_EQ(shell.window->max_profiles(), 3);
  const config::ConfigProfiles stored = shell.stored();
  EXPECT_EQ(stored.active_profile, "lab");
  // The new profile is added at the end, as the rows above show, so back() is "lab" and index 1 is
  // still "work", the profile it was copied from.
  const config::ConfigProfile& created = stored.profiles.back();
  EXPECT_EQ(shell.revision().id, "lab");
  EXPECT_EQ(shell.revision().revision, created.revision);
  EXPECT_EQ(created.config, stored.profiles[1].config) << "a copy of the active profile";
  EXPECT_EQ(shell.reloads(), 0u) << "the drafts on screen stay";
  test::expect_delayed_release(shell);
}

struct Raise {
  const char* what;
  std::function<void(Model&)> raise;
};

TEST(ProfileActions, WhileBusyEveryActionIsDroppedWithoutAWord) {
  const std::vector<Raise> actions = {
      {"create", [](Model& m) { m.create_profile("lab"); }},
      {"switch", [](Model& m) { m.switch_profile("default"); }},
      {"rename", [](Model& m) { m.rename_profile("work", "home"); }},
      {"delete", [](Model& m) { m.delete_profile("default"); }},
  };
  for (const Raise& action : actions) {
    Shell shell;
    const auto before = shell.machine.files().contents(k_store);
    // Raised by hand with no worker behind it, so anything that moves afterwards was caused by the
    // action itself.
    shell.window->set_profile_action_busy(true);
    // The counter is shared by the whole process, so it is compared with its value before the
    // action and not with a fixed number.
    const std::uint64_t generation = profile_action_generation.load();
    action.raise(*shell.window);
    EXPECT_EQ(shell.spawned, 0) << action.what;
    EXPECT_EQ(profile_action_generation.load(), generation) << action.what;
    EXPECT_EQ(shell.window->error_text(), "an earlier error") << action.what;
    EXPECT_TRUE(shell.window->profile_action_busy()) << action.what;
    EXPECT_EQ(shell.loop->run_turn(), 0u) << action.what;
    EXPECT_EQ(shell.machine.files().contents(k_store), before) << action.what;
  }
}

struct Refusal {
  const char* what;
  std::vector<config::ConfigProfile> profiles;
  std::function<void(Model&)> raise;
  // Used twice: in the line shown, after "Couldn’t ", and as the stage of the log record.
  std::string label;
  std::string error;
};

TEST(ProfileActions, AStoreRefusalIsShownWithItsLabelAndReleasesTheFlagAtOnce) {
  const std::vector<config::ConfigProfile> two = {profile("default", 1), profile("work", 4)};
  // The name " \t " is trimmed to nothing and so breaks the 1-32 character rule. "DEFAULT"
  // collides with "default" because ids are compared without regard to case, and the message
  // spells the id as it was asked for.
  const std::vector<Refusal> cases = {
      {"blank name", two, [](Model& m) { m.create_profile(" \t "); }, "create profile",
       "config profile id must contain 1-32 ASCII letters, digits, underscores, or hyphens"},
      {"switch to a missing id", two, [](Model& m) { m.switch_profile("gone"); }, "switch profile",
       "config profile gone does not exist"},
      {"rename onto another id, case ignored", two,
       [](Model& m) { m.rename_profile("work", "DEFAULT"); }, "rename profile",
       "config profile DEFAULT already exists"},
      {"delete the only profile",
       {profile("work", 4)},
       [](Model& m) { m.delete_profile("work"); },
       "delete profile",
       "cannot delete the last config profile"},
  };
  for (const Refusal& refusal : cases) {
    Shell shell(refusal.profiles);
    const auto before = shell.machine.files().contents(k_store);
    refusal.raise(*shell.window);
    // A refusal also comes back as one task on the loop, so the window is looked at after the
    // turn.
    EXPECT_EQ(shell.loop->run_turn(), 1u) << refusal.what;
    EXPECT_EQ(shell.window->error_text(), "Couldn’t " + refusal.label + ": " + refusal.error)
        << refusal.what;
    EXPECT_FALSE(shell.window->profile_action_busy()) << refusal.what << ": released at once";
    // The record holds the bare error; the "Couldn’t" and the label in front of it are for the
    // window.
    EXPECT_EQ(shell.errors(refusal.label), std::vector<std::string>{refusal.error}) << refusal.what;
    EXPECT_EQ(shell.window->profile_rows(), std::vector<std::string>{"before"}) << refusal.what;
    EXPECT_EQ(shell.machine.files().contents(k_store), before) << refusal.what;
    EXPECT_EQ(shell.reloads(), 0u) << refusal.what;
  }
}

// The one test on a real worker thread: the result comes back through the loop.
TEST(ProfileActions, CreateBeyondTheLimitOnItsOwnThread) {
  // Three profiles fill the store, so a fourth is refused. With threads set, the fixture leaves
  // spawn_profile_worker as the desk made it.
  Shell shell({profile("default", 1), profile("work", 4), profile("home", 2)}, "work",
              /*threads=*/true);
  shell.window->create_profile("lab");
  // This does not race with the worker: the flag is released by a task on the loop, and no turn
  // has run yet.
  EXPECT_TRUE(shell.window->profile_action_busy());
  (void)zavo::testing::eventually([&] { return shell.loop->pending() != 0; });
  // The result of the wait is ignored; if it ran out, no task is pending and this assertion
  // reports it.
  ASSERT_EQ(shell.loop->run_turn(), 1u);
  EXPECT_EQ(shell.window->error_text(),
            "Couldn’t create profile: " + config::profile_limit_message("lab"));
  EXPECT_FALSE(shell.window->profile_action_busy());
  EXPECT_EQ(shell.stored().profiles.size(), 3u);
}

struct OwnStep {
  const char* what;
  std::function<void(Model&)> raise;
  std::vector<std::string> rows;
  std::string current;
  std::size_t reloads;  // the new active profile loaded into the drafts
  config::ConfigProfileRevision revision;
};

TEST(ProfileActions, EachSuccessShowsTheRowsAndTakesItsOwnStep) {
  // The remembered revision follows the active profile: switching to "default" takes its 1,
  // deleting "work" falls back on the same, and renaming "work" goes from 4 to 5, while changes to
  // the other profile leave {"work", 4} alone. The drafts are reloaded after a switch, even to the
  // active profile, and after deleting the active one, but not after a rename. Changing just the
  // case of a profile's own id is allowed, unlike taking "DEFAULT" while "default" is another
  // profile.
  const std::vector<OwnStep> cases = {
      {"switch",
       [](Model& m) { m.switch_profile("default"); },
       {"default", "work"},
       "default",
       1,
       {"default", 1}},
      {"switch to the active one",
       [](Model& m) { m.switch_profile("work"); },
       {"default", "work"},
       "work",
       1,
       {"work", 4}},
      {"delete the active one",
       [](Model& m) { m.delete_profile("work"); },
       {"default"},
       "default",
       1,
       {"default", 1}},
      {"delete another one",
       [](Model& m) { m.delete_profile("default"); },
       {"work"},
       "work",
       0,
       {"work", 4}},
      {"rename the active one",
       [](Model& m) { m.rename_profile("work", " home "); },
       {"default", "home"},
       "home",
       0,
       {"home", 5}},
      {"rename the active one's case",
       [](Model& m) { m.rename_profile("work", "Work"); },
       {"default", "Work"},
       "Work",
       0,
       {"Work", 5}},
      {"rename another one",
       [](Model& m) { m.rename_profile("default", "spare"); },
       {"spare", "work"},
       "work",
       0,
       {"work", 4}},
  };
  for (const OwnStep& step : cases) {
    Shell shell;
    step.raise(*shell.window);
    EXPECT_EQ(shell.reloads(), 0u) << step.what << ": on the loop, not in the handler";
    EXPECT_EQ(shell.loop->run_turn(), 1u) << step.what;
    EXPECT_EQ(shell.window->profile_rows(), step.rows) << step.what;
    EXPECT_EQ(shell.window->current_profile_name(), step.current) << step.what;
    EXPECT_EQ(shell.stored().active_profile, step.current) << step.what;
    EXPECT_EQ(shell.reloads(), step.reloads) << step.what;
    EXPECT_EQ(shell.revision().id, step.revision.id) << step.what;
    EXPECT_EQ(shell.revision().revision, step.revision.revision) << step.what;
    EXPECT_EQ(shell.window->error_text(), "") << step.what;
    test::expect_delayed_release(shell);
  }
}

TEST(ProfileActions, AChangeStandsWhenTheListingAfterItFails) {
  for (bool create : {true, false}) {
    Shell shell;
    // The operation's own read passes and the listing's read after it fails; after a switch the
    // reload's read passes and its listing fails as well.
    shell.machine.faults().fail(platform::sim::k_files_read_file, 2,
                                platform::k_error_access_denied);
    // For a switch the reads are 1 the operation, 2 its listing, 3 the reload, 4 the reload's
    // listing; with 1 and 3 intact, the switch and the reload both take effect. A create does not
    // reload, so it needs no second fault. An added read on this path would shift the numbers.
    if (!create) {
      shell.machine.faults().fail(platform::sim::k_files_read_file, 4,
                                  platform::k_error_access_denied);
    }
    if (create) {
      shell.window->create_profile("lab");
    } else {
      shell.window->switch_profile("default");
    }
    EXPECT_EQ(shell.loop->run_turn(), 1u);
    EXPECT_EQ(shell.window->profile_rows(), std::vector<std::string>{"before"}) << "rows kept";
    const std::vector<std::string> listing = shell.warnings("profile-list");
    // One warning for each listing that failed: one after a create, two after a switch.
    ASSERT_EQ(listing.size(), create ? 1u : 2u);
    EXPECT_EQ(shell.window->error_text(), "Couldn’t load configuration profiles: " + listing[0]);
    EXPECT_TRUE(shell.errors(create ? "create profile" : "switch profile").empty());
    if (create) {
      EXPECT_EQ(shell.stored().active_profile, "lab");
      EXPECT_EQ(shell.revision().id, "lab");
      EXPECT_EQ(shell.revision().revision, 1u);
    } else {
      EXPECT_EQ(shell.stored().active_profile, "default");
      EXPECT_EQ(shell.reloads(), 1u);
      EXPECT_EQ(shell.revision().id, "default") << "the reload remembers the new profile";
      EXPECT_EQ(shell.revision().revision, 1u);
    }
    test::expect_delayed_release(shell);
  }
}

// The store names "WORK" as active while the profile's id is "work". The window has to show the id
// as the profile spells it, or the current name would match none of the rows. Renaming the other
// profile is what brings about a fresh listing here.
TEST(ProfileRows, TheCurrentRowIsTheActiveProfilesStoredId) {
  Shell shell({profile("default", 1), profile("work", 4)}, "WORK");
  shell.window->rename_profile("default", "spare");
  shell.loop->run_turn();
  EXPECT_EQ(shell.window->profile_rows(), (std::vector<std::string>{"spare", "work"}));
  EXPECT_EQ(shell.window->current_profile_name(), "work");
}

TEST(ProfileActions, AWorkerThatCannotStartFailsTheActionAtOnce) {
  Shell shell;
  shell.spawn_error = "failed to spawn thread";
  shell.window->switch_profile("default");
  // Checked without a turn: with no worker there is no finishing task, so the handler itself shows
  // the error, logs it and releases the flag.
  EXPECT_EQ(shell.window->error_text(), "Couldn’t switch profile: failed to spawn thread");
  EXPECT_FALSE(shell.window->profile_action_busy());
  EXPECT_EQ(shell.errors("switch profile"), std::vector<std::string>{"failed to spawn thread"});
  EXPECT_EQ(shell.loop->run_turn(), 0u);
  EXPECT_EQ(shell.stored().active_profile, "work");

  shell.spawn_error.clear();
  shell.window->switch_profile("default");
  shell.loop->run_turn();
  EXPECT_EQ(shell.window->current_profile_name(), "default") << "the next action is not held up";
}

// The worker holds the loop only weakly, also through what the registered handlers gave it.
TEST(ProfileActions, AResultWithNoLoopLeftIsLoggedAndDropped) {
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "through the registered handlers" : "called directly");
    Shell shell;
    std::function<void()> worker;
    // The copy gets a loop of its own, because the shell holds on to its loop for the whole test
    // and a weak pointer to that one would not expire.
    UiHandlerContext context = shell.context;
    auto loop = std::make_shared<test::FakeUiLoop>();
    context.loop = loop;
    context.spawn_profile_worker = [&worker](std::function<void()> body) -> Status<> {
      // Kept instead of run, so that the loop can be let go between the start of the action and
      // its work.
      worker = std::move(body);
      return {};
    };
    auto window = std::make_shared<Model>();
    if (registered) {
      register_ui_handlers(window, context);
      window->create_profile("lab");
    } else {
      handle_create_profile(WeakWindow(window), context, "lab");
    }
    ASSERT_TRUE(worker);
    const std::weak_ptr<UiLoop> watched = loop;
    // The window, the context copy and the local variable give up the loop in turn. The worker is
    // still alive at this point, so if it owned the loop, `watched` would not expire.
    window.reset();  // with it the handlers and their hold on the loop
    context.loop.reset();
    loop.reset();
    EXPECT_TRUE(watched.expired());
    // The store change does not depend on the loop: "lab" becomes active on disk although nothing
    // can show it, and the lost result ends as a warning.
    worker();
    EXPECT_EQ(shell.warnings("profile-ui-dispatch"),
              std::vector<std::string>{"the UI event loop has ended"});
    EXPECT_EQ(shell.stored().active_profile, "lab") << "the store change itself stands";
  }
}

TEST(ProfileActions, ASwitchDuringAMappingStopsItAndLeavesTheReloadToTheStop) {
  Shell shell;
  shell.window->set_mapping_running(true);
  shell.window->switch_profile("default");
  shell.loop->run_turn();
  EXPECT_EQ(shell.window->current_profile_name(), "default") << "the rows follow at once";
  EXPECT_EQ(shell.reloads(), 0u);
  // With a mapping running the reload is put off: the switch leaves these two flags and a Stop
  // command, where the same switch on an idle shell counts one reload.
  EXPECT_TRUE(shell.context.values.reload_pending->load());
  EXPECT_TRUE(shell.context.values.restart_after_reload->load());
  auto sent = shell.commands.second.try_recv();
  ASSERT_TRUE(sent);
  // std::get throws when the message is not a ControllerCommand, so another kind of message fails
  // the test as well.
  EXPECT_TRUE(std::holds_alternative<controller::ControllerCommand::Stop>(
      std::get<controller::ControllerCommand>(sent->value).value));
}

}  // namespace
}  // namespace zavo::ui::shell
