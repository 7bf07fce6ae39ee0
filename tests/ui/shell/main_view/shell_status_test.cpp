// The controller's updates fed through the shell's sink on the virtual clock, and the run
// controls' requests as they reach the controller's command channel.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "controller/messages.h"
#include "ui/shell/core/failure.h"
#include "ui/shell/core/update_sink.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/handlers.h"
#include "ui/shell/main_view/status_refresh.h"
#include "ui/shell/shell_desk.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;
using config::ReferenceSource;
using controller::ControllerStatus;
using controller::ControllerUpdate;
using controller::Headline;
using Model = QuickAccessWindowModel;

// One string serves as both id and name, so tests compare displays by that text. The default 597 ×
// 336 mm is a diagonal of about 685 mm, roughly 27 inches at 16:9, and the effective size starts
// out equal to the measured one.
controller::DisplayEntry display(const char* id, std::optional<double> width_mm = 597.0,
                                 std::optional<double> height_mm = 336.0) {
  controller::DisplayEntry entry;
  entry.id = id;
  entry.name = id;
  entry.summary = std::string(id) + " · 2560×1440";
  entry.edid_physical_size = entry.effective_physical_size = {width_mm, height_mm};
  entry.native_width = 2560;
  entry.native_height = 1440;
  entry.current_refresh_millihz = 60000;
  return entry;
}

// The reference of the drafts below. Its id must match an entry of the display list, which is why
// Shell lists DESK by default.
const ReferenceSource k_desk{ReferenceSource::Display{"DESK"}};

// A mirror group. The id is the group's own number and need not equal its position. No target
// means none was chosen, while a target that is not in the list, such as GONE, stands for a
// display that went away.
GroupDraft mirror(std::uint32_t id, std::optional<std::string> target) {
  GroupDraft draft = default_group_draft(id);
  draft.target_id = std::move(target);
  draft.reference_source = k_desk;
  return draft;
}

// A stream-only group whose size is given as form text, so a test can make its geometry fail by
// blanking one field.
GroupDraft stream(std::uint32_t id) {
  GroupDraft draft = default_group_draft(id);
  draft.stream_only = true;
  draft.diagonal_text = "15.6";
  draft.width_text = "1920";
  draft.height_text = "1080";
  draft.reference_source = k_desk;
  return draft;
}

// With the defaults the status is idle, neither running nor busy. needs_attention has no parameter
// here, so a test that needs it sets it on the result.
ControllerStatus status(Headline headline, std::string detail, std::string diagnostic = "",
                        bool running = false, bool busy = false) {
  ControllerStatus out;
  out.headline = headline;
  out.detail = std::move(detail);
  out.diagnostic = std::move(diagnostic);
  out.running = running;
  out.busy = busy;
  return out;
}

// The window, the drafts, the sink and the command channel of one shell.
struct Shell : test::ShellDesk {
  // The drafts and the selection are in place before the first display list is published, because
  // handling the list reads and may change them. Passing an empty list still publishes one.
  explicit Shell(std::vector<GroupDraft> drafts, std::size_t selected = 0,
                 std::vector<controller::DisplayEntry> displays = {display("DESK"),
                                                                   display("SIDE")})
      : ShellDesk(test::without_machine) {
    // Counts the saves and reports success, so a test can tell whether a start got as far as
    // saving without a file being written.
    context.save_drafts = [this](const std::vector<ResolvedGroup>&, std::size_t) -> Status<> {
      ++saves;
      return {};
    };
    lock_group_drafts(*context.state.group_drafts)->drafts = std::move(drafts);
    lock_active_group(*context.state.active_group)->index = selected;
    register_ui_handlers(window, context);
    // The callbacks write to this object's counters through the captured pointer, so a Shell has
    // to stay where it was built. The sink sees them although it was built earlier, because it
    // shares the same seams object.
    seams->show_flyout = [this](Model&) { ++flyouts; };
    seams->post_tray_status = [this](Headline headline) { tray.push_back(headline); };
    // The result is read at call time, so a test may change reload_succeeds after construction.
    seams->apply_config_reload = [this](Model&) {
      ++reloads;
      return reload_succeeds;
    };
    publish(ControllerUpdate{ControllerUpdate::Displays{std::move(displays)}});
  }

  // The loop turn after the sink call carries out the posted work, so a test can check the window
  // on the next line.
  void publish(ControllerUpdate update) {
    sink.publish(std::move(update));
    loop->run_turn();
  }
  void publish(ControllerStatus update) { publish(ControllerUpdate{std::move(update)}); }
  // Moves the virtual clock first and then runs a turn, so that timers that came due have taken
  // effect when this returns.
  void advance(std::chrono::milliseconds by) {
    loop->advance(by);
    loop->run_turn();
  }
  // Returns a copy, so a draft read before an update does not show it; tests call this again after
  // each one.
  GroupDraft draft(std::size_t i) {
    return lock_group_drafts(*context.state.group_drafts)->drafts[i];
  }

  // Declared before the sink, since members are built in this order and the sink copies the
  // pointer. The constructor body fills in the functions afterwards.
  std::shared_ptr<StatusSeams> seams = std::make_shared<StatusSeams>();
  // Holds the window weakly, so that a test can drop it while the sink lives on, and shares the
  // state and values with the handlers registered on the same context.
  ShellUpdateSink sink{loop, UiSide{.window = WeakWindow(window),
                                    .state = context.state,
                                    .values = context.values,
                                    .tray_status = std::make_shared<TrayStatusCell>(),
                                    .loop = loop,
                                    .seams = seams}};
  int saves = 0, flyouts = 0, reloads = 0;
  bool reload_succeeds = true;
  std::vector<Headline> tray;
};

// The selected group is a mirror without a target. With displays present the window asks for one;
// once the list is empty there is nothing to mirror, so the draft itself is turned into a
// stream-only group and the old error is cleared.
TEST(DisplayListUpdate, AnEmptyListWhileIdleAsksForAStreamOnlyScreen) {
  Shell shell({stream(0), mirror(1, std::nullopt)}, 1);
  EXPECT_EQ(shell.window->status_detail(), "Choose a target screen to start");
  shell.window->set_error_text("old");
  shell.publish(ControllerUpdate{ControllerUpdate::Displays{}});
  EXPECT_EQ(shell.window->status_headline(), "Stopped");
  EXPECT_EQ(shell.window->status_detail(), "Configure a stream-only screen to start");
  EXPECT_EQ(shell.window->error_text(), "");
  EXPECT_TRUE(shell.draft(1).stream_only);
  EXPECT_TRUE(shell.window->stream_only_selected());
  EXPECT_TRUE(lock_display_metadata(*shell.context.state.display_metadata)->entries.empty());
}

// The list holds the group's target, so that its geometry is computed as the list is pushed.
TEST(DisplayListUpdate, LeavesARunningStateOrOneThatNeedsAttentionAlone) {
  struct Case {
    const char* name;
    ControllerStatus status;
    const char* error;
  };
  // Stopped and not busy, this status would count as idle, so needs_attention is what has to keep
  // its text from being replaced by an idle prompt.
  ControllerStatus failed = status(Headline::Stopped, "Manual restart failed", "boom");
  failed.needs_attention = true;
  const Case cases[] = {
      {"needs attention", failed, "boom"},
      {"running", status(Headline::Running, "Mapping is active", "", true), ""},
      {"starting", status(Headline::Starting, "Creating virtual displays", "", false, true), ""},
  };
  for (const Case& c : cases) {
    Shell shell({mirror(0, "SIDE")});
    // The status comes before the list, so that the list finds a text it could overwrite.
    shell.publish(c.status);
    shell.publish(ControllerUpdate{ControllerUpdate::Displays{{display("DESK"), display("SIDE")}}});
    // Shows that the list was handled. Without this, unchanged texts would also pass if the update
    // had been dropped.
    ASSERT_TRUE(shell.window->geometry_ready()) << c.name;
    EXPECT_EQ(shell.window->status_headline(), controller::headline_text(c.status.headline))
        << c.name;
    EXPECT_EQ(shell.window->status_detail(), c.status.detail) << c.name;
    EXPECT_EQ(shell.window->error_text(), c.error) << c.name;
  }
}

TEST(DisplayListUpdate, KeepsWhatIsTypedOnTheOpenFormPage) {
  Shell shell({mirror(0, "SIDE")});
  // The open page decides which form holds unsaved typing: page 3 has the reference fields set
  // below, page 2 the stream fields used further down.
  shell.window->set_current_page(3);
  shell.window->set_reference_width_text("25");
  shell.window->set_reference_height_text("1440");
  shell.window->set_reference_diagonal_text("31.5");
  shell.window->set_reference_ratio_index(3);
  shell.window->set_reference_direction_index(2);
  shell.window->set_sizing_strategy_index(2);
  shell.publish(ControllerUpdate{ControllerUpdate::Displays{{display("DESK"), display("SIDE")}}});
  EXPECT_EQ(shell.window->reference_width_text(), "25");
  EXPECT_EQ(shell.window->reference_height_text(), "1440");
  EXPECT_EQ(shell.window->reference_diagonal_text(), "31.5");
  EXPECT_EQ(shell.window->reference_ratio_index(), 3);
  EXPECT_EQ(shell.window->reference_direction_index(), 2);
  EXPECT_EQ(shell.window->sizing_strategy_index(), 2);
  // The suggestion is worked out from the typed 25, so it proves that the hints were recalculated
  // while the typed text stayed.
  EXPECT_EQ(shell.window->reference_width_suggestion(), "2560") << "the form was refreshed";

  Shell page2({stream(0)});
  page2.window->set_current_page(2);
  // The blanks around the number matter: the text must come back exactly as typed, neither trimmed
  // nor reformatted.
  page2.window->set_stream_refresh_text(" 75 ");
  page2.window->set_stream_width_text("3440");
  page2.publish(ControllerUpdate{ControllerUpdate::Displays{{display("DESK")}}});
  EXPECT_EQ(page2.window->stream_refresh_text(), " 75 ");
  EXPECT_EQ(page2.window->stream_width_text(), "3440");
  // The height 1080 was not typed but comes from the draft. 3440 and 1080 share the divisor 40,
  // which leaves 86:27.
  EXPECT_EQ(page2.window->stream_form_note(), "86:27");
}

// For a stream-only group a braced GUID in either letter case gives state 1, and anything else,
// including no name, gives state 3. The fourth row ends in G, which is not a hex digit. A mirror
// group stays at 0 even with a valid name.
TEST(GroupReadyUpdate, SetsTheStreamingHostStateByTheReportedName) {
  struct Row {
    bool stream_only;
    std::optional<std::string> name;
    int state;
  };
  const std::vector<Row> rows = {
      {true, "{0123ABCD-4567-89EF-0123-456789ABCDEF}", 1},
      {true, "{0123abcd-4567-89ef-0123-456789abcdef}", 1},
      {true, "DISPLAY9", 3},
      {true, "{0123ABCD-4567-89EF-0123-456789ABCDEG}", 3},
      {true, std::nullopt, 3},
      {false, "{0123ABCD-4567-89EF-0123-456789ABCDEF}", 0},
  };
  for (const Row& row : rows) {
    // The id 4 sits at position 0, so the update has to find its group by id and not by index.
    Shell shell({row.stream_only ? stream(4) : mirror(4, "SIDE")});
    ControllerUpdate::GroupReady ready;
    ready.group_id = 4;
    ready.sunshine = row.name;
    if (!row.stream_only) ready.target = "SIDE";
    shell.publish(ControllerUpdate{ready});
    EXPECT_TRUE(shell.draft(0).ready);
    EXPECT_EQ(shell.draft(0).sunshine_state, row.state) << row.name.value_or("none");
    EXPECT_EQ(shell.window->sunshine_state(), row.state);
  }
}

// Only the display is capped: 1200 is shown as 999. The second rate belongs to the group that is
// not selected, so it is stored in that group's draft and leaves the window's number alone.
TEST(RateUpdate, ShowsAtMost999) {
  Shell shell({mirror(0, "SIDE"), mirror(1, "DESK")});
  shell.publish(ControllerUpdate{ControllerUpdate::RendererRate{0, 1200}});
  shell.publish(ControllerUpdate{ControllerUpdate::RendererRate{1, 60}});
  EXPECT_EQ(shell.window->frame_rate(), 999);
  EXPECT_TRUE(shell.window->frame_rate_known());
  EXPECT_EQ(shell.draft(1).frame_rate, 60u);
}

// Reports the name under which a group's output is known. A later Sunshine update for the group
// has to carry the same name to be accepted.
ControllerUpdate ready_for(std::uint32_t group, const char* name) {
  ControllerUpdate::GroupReady ready;
  ready.group_id = group;
  ready.sunshine = name;
  return ControllerUpdate{ready};
}

// No error means that the host started. The requested port is fixed at 47989, so a test can tell
// it from a deployed port, and it is what the draft shows when no deployed port is given.
ControllerUpdate sunshine(std::uint32_t group, const char* name, std::optional<std::string> error,
                          std::optional<std::uint16_t> port = std::nullopt) {
  ControllerUpdate::SunshineStarted started;
  started.group_id = group;
  started.display_id = name;
  started.error = std::move(error);
  started.deployed_port = port;
  started.requested_port = 47989;
  return ControllerUpdate{started};
}

TEST(SunshineUpdate, AStartTellsThePortAndAFailureShowsALineThatExpires) {
  const char* guid = "{0123ABCD-4567-89EF-0123-456789ABCDEF}";
  // Ids 0 and 7 at positions 0 and 1 keep the two apart: the error below says Output 2, counting
  // positions from one.
  Shell shell({stream(0), stream(7)}, 0);
  shell.publish(status(Headline::Running, "Mapping is active", "", true));
  shell.publish(ready_for(0, guid));
  shell.publish(ready_for(7, "{11111111-2222-3333-4444-555555555555}"));
  // The deployed port differs from the requested 47989, and the window has to show the deployed
  // one.
  shell.publish(sunshine(0, guid, std::nullopt, 48010));
  EXPECT_EQ(shell.window->sunshine_state(), 2);
  EXPECT_EQ(shell.window->sunshine_port(), 48010);
  EXPECT_TRUE(shell.window->sunshine_web_ready());

  shell.publish(sunshine(7, "other name", "ignored"));
  EXPECT_EQ(shell.window->error_text(), "") << "a name the group did not report is dropped";

  // The failing group is not the selected one. Its draft takes the error state, yet the message
  // still appears on the window's shared error line.
  shell.publish(sunshine(7, "{11111111-2222-3333-4444-555555555555}", "port in use"));
  EXPECT_EQ(shell.draft(1).sunshine_state, 3);
  EXPECT_TRUE(shell.draft(1).output_error);
  EXPECT_EQ(shell.draft(1).sunshine_port, 47989u);
  EXPECT_EQ(shell.window->error_text(), "Output 2 Sunshine: port in use");
  EXPECT_EQ(shell.window->diagnostics_summary(), "Output 2 Sunshine: port in use");
  // One millisecond short of the 12 s lifetime the line must still be there; the next step reaches
  // the limit exactly.
  shell.advance(11999ms);
  EXPECT_EQ(shell.window->error_text(), "Output 2 Sunshine: port in use");
  shell.advance(1ms);
  EXPECT_EQ(shell.window->error_text(), "");
}

TEST(SunshineUpdate, ALaterStatusTakesOverTheErrorLine) {
  const char* name = "{11111111-2222-3333-4444-555555555555}";
  Shell shell({stream(0), stream(7)});
  shell.publish(status(Headline::Running, "Mapping is active", "", true));
  shell.publish(ready_for(7, name));
  shell.publish(sunshine(7, name, "port in use"));
  shell.advance(5000ms);
  // The diagnostic X replaces the Sunshine error at 5 s and gets a full 12 s of its own, so it
  // lasts until 17 s.
  shell.publish(status(Headline::Running, "Mapping is active", "X", true));
  shell.advance(7000ms);  // 12 s after the Sunshine error
  EXPECT_EQ(shell.window->error_text(), "X");
  shell.advance(5000ms);  // 12 s after the status
  EXPECT_EQ(shell.window->error_text(), "");
  EXPECT_EQ(shell.window->status_headline(), "Running") << "idle texts only while idle";
}

TEST(ActionError, ANewerErrorOutlivesTheTimerOfTheOneItReplaced) {
  Shell shell({mirror(0, "SIDE")});
  const WeakWindow weak(shell.window);
  // Both calls pass the same error_generation. The first timer comes due at 12 s while the second
  // text is showing and must leave it; the second text goes at 17 s.
  show_action_error(weak, shell.loop, shell.context.values.error_generation, "first");
  shell.advance(5000ms);
  show_action_error(weak, shell.loop, shell.context.values.error_generation, "second");
  shell.advance(7000ms);  // the first error's 12 s
  EXPECT_EQ(shell.window->error_text(), "second");
  shell.advance(5000ms);
  EXPECT_EQ(shell.window->error_text(), "");
}

TEST(StatusUpdate, AnErrorMarksEveryGroupAndTheIdleTextsFollowItsExpiry) {
  Shell shell({mirror(0, "SIDE"), stream(1)}, 1);
  // Gives the selected group a rate, so that the check below sees it being cleared by the idle
  // status and not merely absent from the start.
  shell.publish(ControllerUpdate{ControllerUpdate::RendererRate{1, 60}});
  shell.publish(status(Headline::Stopped, "Mapping failed", "device lost"));
  EXPECT_EQ(shell.window->status_headline(), "Stopped");
  EXPECT_EQ(shell.window->status_detail(), "Mapping failed");
  EXPECT_EQ(shell.window->error_text(), "device lost");
  EXPECT_EQ(shell.window->diagnostics_summary(), "device lost");
  EXPECT_TRUE(shell.window->group_output_error());
  EXPECT_FALSE(shell.window->frame_rate_known());
  // The status names no group, so the error mark is set on the unselected mirror group as well.
  EXPECT_TRUE(shell.draft(0).output_error);
  EXPECT_FALSE(shell.draft(1).frame_rate) << "idle clears the runtime fields";
  EXPECT_EQ(shell.tray, (std::vector<Headline>{Headline::Stopped}));
  // The expiry does two things: it empties the error line and replaces Mapping failed with the
  // idle text. A stream-only group needs no target, so that text is Ready to start.
  shell.advance(12000ms);
  EXPECT_EQ(shell.window->error_text(), "");
  EXPECT_EQ(shell.window->status_detail(), "Ready to start") << "the selected group's";

  // Without a target shown the idle texts say there are no displays.
  Shell bare({mirror(0, std::nullopt)});
  // The default list still holds two displays here. The texts expected below follow from the
  // target index of -1, not from an empty list.
  bare.window->set_target_screen_index(-1);
  bare.publish(status(Headline::Stopped, "Mapping failed", "device lost"));
  bare.advance(12000ms);
  EXPECT_EQ(bare.window->status_headline(), "No displays");
  EXPECT_EQ(bare.window->status_detail(), "Connect or enable a physical display");
}

// The flyout opens per status and not per change of headline, so two Reconnecting updates in a row
// give two. The Running one before them adds none.
TEST(StatusUpdate, EveryReconnectingStatusOpensTheFlyout) {
  Shell shell({mirror(0, "SIDE")});
  shell.publish(status(Headline::Running, "Mapping is active", "", true));
  shell.publish(status(Headline::Reconnecting, "Reconnect attempt 1 of 2", "", true, true));
  shell.publish(status(Headline::Reconnecting, "Waiting for desktop…", "", true, true));
  EXPECT_EQ(shell.flyouts, 2);
  EXPECT_EQ(shell.window->status_detail(), "Waiting for desktop…");
}

// A reload that waits for the mapping to end runs at the first idle status. A start follows only
// if a restart was asked for and the reload succeeded, so each of the other two rows leaves out
// one of these conditions.
TEST(StatusUpdate, ADeferredReloadRunsOnceAtTheFirstIdleStatus) {
  struct Row {
    bool asked = false;
    bool succeeds = false;
    std::size_t starts;
  };
  for (const Row& row : std::vector<Row>{{.asked = true, .succeeds = true, .starts = 1},
                                         {.succeeds = true, .starts = 0},
                                         {.asked = true, .starts = 0}}) {
    Shell shell({mirror(0, "SIDE")});
    shell.reload_succeeds = row.succeeds;
    // Both flags are set before the running status, so that this status has a pending reload it
    // must leave waiting.
    shell.context.values.reload_pending->store(true);
    shell.context.values.restart_after_reload->store(row.asked);
    shell.publish(status(Headline::Running, "Mapping is active", "", true));
    EXPECT_EQ(shell.reloads, 0) << "not while running";
    shell.publish(status(Headline::Stopped, "Mapping stopped"));
    // The repeated idle status checks that the pending flag was used up; otherwise the count would
    // reach two.
    shell.publish(status(Headline::Stopped, "Mapping stopped"));
    EXPECT_EQ(shell.reloads, 1);
    std::size_t starts = 0;
    for (const auto& command : shell.sent()) {
      starts += std::holds_alternative<controller::ControllerCommand::Start>(command.value);
    }
    EXPECT_EQ(starts, row.starts) << row.asked << row.succeeds;
    // The restart request is cleared in every row, also after a failed reload, so it cannot cause
    // a start at some later idle status.
    EXPECT_FALSE(shell.context.values.restart_after_reload->load());
  }
}

// The selected group is fine and the second one is not, yet nothing is saved or sent: all groups
// are checked before the first side effect.
TEST(StartRequest, AMissingTargetBlocksTheStartBeforeAnythingIsSaved) {
  Shell shell({mirror(0, "SIDE"), mirror(1, "GONE")});
  shell.window->start_mapping_requested();
  EXPECT_EQ(shell.window->error_text(), "Group 2: saved target screen is unavailable");
  EXPECT_EQ(shell.window->status_detail(), "Mapping plan needs attention");
  EXPECT_EQ(shell.saves, 0);
  EXPECT_TRUE(shell.sent().empty());
}

TEST(StartRequest, AGeometryFailureNamesTheGroupByPosition) {
  // The id 9 differs from the position, so Group 3 in the message can only come from counting. The
  // valid group with id 4 before it must not be blamed.
  GroupDraft broken = stream(9);
  broken.diagonal_text = "";
  Shell shell({mirror(0, "SIDE"), stream(4), broken});
  shell.window->start_mapping_requested();
  EXPECT_EQ(shell.window->error_text(), "Group 3: Enter a valid diagonal in inches");
  EXPECT_TRUE(shell.sent().empty());
}

TEST(StartRequest, AGoodStartClearsTheLastRunAndSendsTheSavedGroups) {
  Shell shell({mirror(3, "SIDE"), stream(5)});
  shell.publish(status(Headline::Running, "Mapping is active", "", true));
  shell.publish(ControllerUpdate{ControllerUpdate::RendererRate{3, 60}});
  shell.publish(ready_for(5, "{11111111-2222-3333-4444-555555555555}"));
  // Degraded still counts as running, so the rate survives it. The check that follows makes sure
  // there is something for the start to clear.
  shell.publish(status(Headline::Degraded, "One output failed", "", true));
  EXPECT_EQ(shell.draft(0).frame_rate, 60u);
  shell.window->start_mapping_requested();
  EXPECT_EQ(shell.saves, 1);
  EXPECT_FALSE(shell.draft(0).frame_rate);
  EXPECT_EQ(shell.draft(1).sunshine_state, 0);
  EXPECT_FALSE(shell.window->frame_rate_known());
  // Each call to sent() returns only the commands since the last one, which is why the later call
  // sees just Stop and Restart. The start below is a reference into this vector, so it has to stay
  // alive to the end of the test.
  const auto sent = shell.sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto& start = std::get<controller::ControllerCommand::Start>(sent[0].value);
  ASSERT_EQ(start.groups.size(), 2u);
  EXPECT_EQ(start.groups[0].id, 3u);
  EXPECT_EQ(start.groups[0].route, mapping::MappingRoute{mapping::MirrorRoute{"SIDE"}});
  EXPECT_EQ(start.groups[1].route, mapping::MappingRoute{mapping::StreamOnlyRoute{}});
  EXPECT_EQ(start.reason, controller::StartReason::start());
  // The token is dereferenced after the stop, so a null one has to end the test here.
  ASSERT_TRUE(start.cancel);

  // Stop cancels the start still under way, then sends Stop; restart sends a fresh token.
  shell.window->stop_mapping_clicked();
  EXPECT_TRUE(start.cancel->is_cancelled());
  shell.window->restart_mapping();
  const auto after = shell.sent();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<controller::ControllerCommand::Stop>(after[0].value));
  const auto& restart = std::get<controller::ControllerCommand::Restart>(after[1].value);
  // A restart that reused the token cancelled by the stop would be cancelled before it began.
  EXPECT_FALSE(restart.cancel->is_cancelled());
}

TEST(LoginAutoMap, StartsOnceWithTheFirstDisplayList) {
  struct Row {
    const char* name;
    std::vector<controller::DisplayEntry> displays;
    bool config_invalid;
    std::size_t starts;
    std::string detail;
  };
  const std::vector<Row> rows = {
      {"all there",
       {display("DESK"), display("SIDE")},
       false,
       1,
       "Choose a target screen to start"},
      {"target missing", {display("DESK")}, false, 0, "Login mapping needs attention"},
      {"invalid",
       {display("DESK"), display("SIDE")},
       true,
       0,
       "The saved configuration is invalid; reset or repair it before saving"},
  };
  for (const Row& row : rows) {
    // The constructor publishes an empty list here, before the login flag is set, so the row's
    // list is the first one that meets the flag.
    Shell shell({mirror(0, "SIDE")}, 0, {});
    shell.window->set_config_invalid(row.config_invalid);
    shell.context.values.login_auto_map_pending->store(true);
    shell.publish(ControllerUpdate{ControllerUpdate::Displays{row.displays}});
    // The flag is spent whatever the outcome: after a start, a missing target or an invalid
    // configuration.
    EXPECT_FALSE(shell.context.values.login_auto_map_pending->load()) << row.name;
    // This also empties the channel, so the check after the next list counts only what that list
    // caused.
    auto sent = shell.sent();
    EXPECT_EQ(sent.size(), row.starts) << row.name;
    if (row.starts == 0) {
      EXPECT_EQ(shell.window->status_detail(), row.detail) << row.name;
    }
    // The name is a C string, so it is wrapped to compare the characters and not the pointers.
    if (row.name == std::string("target missing")) {
      EXPECT_EQ(shell.window->error_text(), "Group 1: saved target screen is unavailable");
    }
    // The next list does not try again.
    shell.publish(ControllerUpdate{ControllerUpdate::Displays{{display("DESK"), display("SIDE")}}});
    EXPECT_TRUE(shell.sent().empty()) << row.name;
  }
}

TEST(LoginAutoMap, AnErrorBeforeTheFirstListSpendsIt) {
  Shell shell({mirror(0, "SIDE")}, 0, {});
  shell.context.values.login_auto_map_pending->store(true);
  // A status with an error uses up the pending login start. The list that follows holds the target
  // and would otherwise start the mapping, as the first row of the test above does.
  shell.publish(status(Headline::Stopped, "Display discovery failed", "no displays"));
  shell.publish(ControllerUpdate{ControllerUpdate::Displays{{display("DESK"), display("SIDE")}}});
  EXPECT_TRUE(shell.sent().empty());
}

TEST(StatusSink, DropsUpdatesOnceTheWindowIsGone) {
  Shell shell({mirror(0, "SIDE")});
  // The sink has only a weak reference, so this destroys the window from its point of view. The
  // drafts and the tray callback still exist, and the checks show that neither is touched.
  shell.window.reset();
  shell.publish(status(Headline::Running, "Mapping is active", "", true));
  shell.publish(ControllerUpdate{ControllerUpdate::RendererRate{0, 60}});
  EXPECT_FALSE(shell.draft(0).frame_rate);
  EXPECT_TRUE(shell.tray.empty());
}

}  // namespace
}  // namespace zavo::ui::shell
