// The window's callbacks as `register_ui_handlers` installs them, each told apart by what its
// handler does on a small desk: a window field, a controller command, a save of the drafts, a
// program started, a profile store change or a profile worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/text.h"
#include "config/document.h"
#include "controller/messages.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_processes.h"
#include "ui/shell/core/update_sink.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/handlers.h"
#include "ui/shell/pages/displays_page.h"
#include "ui/shell/pages/outside_actions.h"
#include "ui/shell/shell_desk.h"
#include "ui/support/window_write_log.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;
using Model = QuickAccessWindowModel;

constexpr const char* k_local = "C:\\Users\\ada\\AppData\\Local";
constexpr const char* k_store = "C:\\Users\\ada\\AppData\\Local\\ZAVO\\config-profiles-v1.json";
constexpr const char* k_overrides =
    "C:\\Users\\ada\\AppData\\Local\\ZAVO\\display-overrides-v1.json";
// Shared by the groups that `stream_group` and `mirror_group` build, so the three drafts on the
// desk refer to the same screen.
const config::ReferenceSource k_desk_reference{config::ReferenceSource::Display{"DESK"}};

// The EDID size and the effective size start out equal. The refresh rate is in millihertz: 60000
// is 60 Hz.
controller::DisplayEntry display(const char* id) {
  controller::DisplayEntry entry;
  entry.id = id;
  entry.name = id;
  entry.summary = std::string(id) + " · 2560×1440";
  entry.edid_physical_size = entry.effective_physical_size = {597.0, 336.0};
  entry.native_width = 2560;
  entry.native_height = 1440;
  entry.current_refresh_millihz = 60000;
  return entry;
}

// The sizes are text because a draft holds what the form's fields hold. Each one is filled in, and
// `diagonal` is what differs between the two stream-only groups.
GroupDraft stream_group(std::uint32_t id, const char* diagonal) {
  GroupDraft draft = default_group_draft(id);
  draft.stream_only = true;
  draft.width_text = "1920";
  draft.height_text = "1080";
  draft.diagonal_text = diagonal;
  draft.reference_source = k_desk_reference;
  return draft;
}

GroupDraft mirror_group(std::uint32_t id, const char* target) {
  GroupDraft draft = default_group_draft(id);
  draft.target_id = target;
  draft.reference_source = k_desk_reference;
  return draft;
}

// Turns a message into text that can be compared in a list. The `if constexpr` chain ends in a
// plain return, so a command type without a branch of its own reads as "shutdown"; a new type
// needs its branch here before a row can rely on its name.
std::string command_name(const controller::ControllerMessage& message) {
  using Command = controller::ControllerCommand;
  const auto* command = std::get_if<Command>(&message.value);
  if (!command) return "not a command";
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        // `T` has lost its const and reference through `decay_t`; without that none of these
        // comparisons would match.
        if constexpr (std::is_same_v<T, Command::RefreshDisplays>) return "refresh displays";
        if constexpr (std::is_same_v<T, Command::Start>)
          return "start " + to_decimal(value.groups.size()) + " groups";
        if constexpr (std::is_same_v<T, Command::Stop>) return "stop";
        if constexpr (std::is_same_v<T, Command::Restart>) return "restart";
        return "shutdown";
      },
      command->value);
}

// Everything a handler may change, gathered once the loop has settled.
struct Effects {
  // In the order the log gives them. Several expectations compare the whole list, so an extra
  // write fails them too.
  std::vector<std::string> writes;  // the window's, "name = value"
  std::vector<std::string> sent;    // commands to the controller
  std::vector<std::string> opened;  // what explorer.exe was started with
  std::vector<std::string> saves;   // the drafts saved: "ids 0 1 2, selected 0"
  // Empty means the file's bytes are the same as after set-up, so expectations on it also prove
  // that a write took place.
  std::string store;                // the profile store, when it changed
  bool overrides_written = false;
  int hides = 0, flyout_refreshes = 0, workers = 0, profile_changes = 0;
};

// Sums up the store in one line, with profiles in file order and the switches named just when they
// are on. The desk's own store reads "active work; default work"; with the login switch on it
// becomes "active work; default work; map on login".
std::string store_text(const std::string& bytes) {
  auto parsed = config::parse_config_profiles(bytes);
  if (!parsed) return "unreadable";
  std::string text = "active " + parsed->active_profile + ";";
  for (const auto& profile : parsed->profiles) text += " " + profile.id;
  if (parsed->auto_map_on_login) text += "; map on login";
  if (parsed->launch_intro_disabled) text += "; no intro";
  return text;
}

// The desk: two screens, DESK (the shared reference, a 27" diagonal saved for it) and SIDE; three
// groups, a stream-only one whose streaming host is up (selected), a mirror of SIDE and a second
// stream-only one; a profile store holding "default" and "work" (active), where the drafts' saves
// go to a stand-in. The window is on the rendering page, shows the selected group, the displays
// page's rows and the launch intro, and holds a stream-only diagonal and a manual reference width
// typed and not taken yet.
struct Desk : test::ShellDesk {
  Desk() {
    context.overrides_path = k_overrides;
    context.hide_window = [this]() -> Status<> {
      ++effects.hides;
      return {};
    };
    context.refresh_flyout = [this](Model&) { ++effects.flyout_refreshes; };
    machine.set_variable("LOCALAPPDATA", k_local);
    // Gives the simulated machine a run for explorer.exe, through which pages and folders are
    // opened; `settle` reads the arguments back from the recorded requests.
    machine.programs().script("C:\\Windows\\explorer.exe", platform::sim::ScriptedRun{});
    config::ConfigProfiles profiles;
    profiles.active_profile = "work";
    profiles.profiles = {{"default", 1, config::default_app_config()},
                         {"work", 4, config::default_app_config()}};
    // The store is a real file on the simulated machine, so profile handlers read and rewrite it
    // and their result can be parsed back.
    machine.files().put_file(k_store, config::render_config_profiles(profiles));
    {
      // Agrees with the store just written, where "work" is active at revision 4. The enclosing
      // block releases the lock before set-up goes on.
      auto revision = lock_config_profile_revision(*context.state.config_profile_revision);
      revision->id = "work";
      revision->revision = 4;
    }
    // Index 0 is the selected group, and the web panel row depends on its host fields: from port
    // 47989 the expected address is on 47990, the next port up.
    GroupDraft hosted = stream_group(0, "15.6");
    hosted.ready = true;
    hosted.sunshine_state = sunshine_state_number(SunshineState::Started);
    hosted.sunshine_port = 47989;
    // Each group's id equals its position, which is why an untouched list is saved as "ids 0 1 2".
    // The lock lasts for this one statement.
    lock_group_drafts(*context.state.group_drafts)->drafts = {hosted, mirror_group(1, "SIDE"),
                                                              stream_group(2, "24")};
    // Records the ids and the selection without touching the profile store. A change in
    // `Effects::store` therefore comes from a profile or switch handler and not from a draft save.
    context.save_drafts = [this](const std::vector<ResolvedGroup>& groups,
                                 std::size_t selected) -> Status<> {
      std::string save = "ids";
      for (const auto& group : groups) save += " " + to_decimal(group.group.id);
      effects.saves.push_back(save + ", selected " + to_decimal(selected));
      return {};
    };
    // Runs the body at once on the calling thread, so the store is already rewritten when the
    // callback returns and no test has to wait for a thread. The count shows that the work did go
    // through a worker.
    context.spawn_profile_worker = [this](std::function<void()> body) -> Status<> {
      ++effects.workers;
      body();
      return {};
    };
    // Counted and not carried out; the switch row is the one that checks it.
    context.apply_profile_change = [this](Model&) { ++effects.profile_changes; };
    // Set in memory alone. The overrides file stays absent, so `settle` can take its existence as
    // proof of a save. The value also gives DESK's row a diagonal for the clearing row to empty.
    EXPECT_TRUE(config::set_display_override(
        lock_display_overrides(*context.state.display_overrides)->overrides, "DESK", 27.0,
        std::nullopt));
    register_ui_handlers(window, context);

    // Publishing goes through the same sink type the shell uses. The loop turn that follows runs
    // what was posted, so the display metadata is filled before the rows are pushed from it.
    sink.publish(controller::ControllerUpdate{
        controller::ControllerUpdate::Displays{{display("DESK"), display("SIDE")}}});
    loop->run_turn();
    push_display_rows(*window, lock_display_metadata(*context.state.display_metadata)->entries,
                      false);
    // Shown here so that the dismissing handler has something to hide.
    window->set_launch_intro_visible(true);
    // These two texts differ on purpose from the selected draft's "15.6" and "2560". A handler
    // that pushes the draft again overwrites them, and one that leaves the form alone doesn't,
    // which is how several rows are told apart.
    window->set_stream_diagonal_text("17");
    window->set_reference_width_text("192");
    // None of the rows expects this page to be opened, so a handler that navigates has to leave
    // it.
    window->set_current_page(static_cast<kind::Int>(QuickAccessPage::Rendering));
    // `try_recv` doesn't wait, so this empties the channel of commands that set-up caused and then
    // stops.
    while (commands.second.try_recv()) {
    }
    store_before = machine.files().contents(k_store).value_or("");
    // Built last, since it would otherwise report the set-up's own writes as a handler's.
    log.emplace(*window);
  }

  // What happened since the desk was set up.
  Effects settle() {
    // The first turn runs what the handler posted, which may arm single shots or post more.
    // Advancing queues the shots due within a second, and the second turn runs both kinds. Work
    // posted during that second turn isn't run.
    loop->run_turn();
    loop->advance(1s);
    loop->run_turn();
    effects.writes = log->writes();
    // Appends to the member, as the program list below does, so a desk is meant to be settled
    // once.
    while (auto message = commands.second.try_recv())
      effects.sent.push_back(command_name(*message));
    for (const auto& run : machine.programs().requests()) {
      std::string arguments;
      // Joined without a separator: "/select," and a path read the same whether they were passed
      // as one argument or two.
      for (const auto& argument : run.request.arguments) arguments += argument;
      effects.opened.push_back(arguments);
    }
    const std::string store = machine.files().contents(k_store).value_or("");
    // Compares bytes before parsing. A rewrite with identical content counts as no change.
    if (store != store_before) effects.store = store_text(store);
    effects.overrides_written = machine.files().contents(k_overrides).has_value();
    return effects;
  }

  Effects effects;
  // Built before the constructor's body runs, from the window, loop and context that the base
  // class has already set up. It shares the context's state and values, so what it publishes is
  // what the handlers see.
  ShellUpdateSink sink{loop, UiSide{.window = WeakWindow(window),
                                    .state = context.state,
                                    .values = context.values,
                                    .tray_status = std::make_shared<TrayStatusCell>(),
                                    .loop = loop,
                                    .seams = std::make_shared<StatusSeams>()}};
  std::string store_before;
  std::optional<ui::test::WindowWriteLog> log;
};

// The arguments a callback is raised with; each callback reads the ones of its kind.
struct Args {
  // Rows set just the fields their callback reads; the rest keep these defaults and are ignored by
  // the lambda.
  kind::Int number = 0;
  kind::Text text{};
  kind::Text second{};
  kind::Int choice = 0;
  kind::Flag flag = false;
};

// Only callbacks that take the same arguments could be given each other's handler.
enum class Shape { None, Flag, Int, Text, TextText, IntText, IntTextInt };

// What a handler does on the desk, and no other handler does.
struct Expect {
  // Completes the sentence "expected the handler that ..." in the first test's failure message, so
  // it is phrased as a verb in the third person.
  const char* effect;
  std::function<bool(const Effects&)> holds;
};

// To add a row, give the callback's name as the window lists it, the `Shape` that fits the
// arguments its lambda passes on, and an `Expect`. The count in the first test changes with it.
struct Row {
  const char* callback;
  Shape shape;
  std::function<void(Model&, const Args&)> raise;
  Args args;
  // Compared by address in the second test: rows that point to the same `Expect` are held to be
  // interchangeable and aren't checked against each other.
  const Expect* expect;
};

// Matches the whole entry, so the value counts as well as the field's name.
bool has(const std::vector<std::string>& items, std::string_view item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}
// A write of `field`, whatever its value.
bool wrote(const Effects& e, std::string_view field) {
  // The " = " belongs to the prefix so that a field whose name merely begins with `field` doesn't
  // match.
  return std::any_of(e.writes.begin(), e.writes.end(), [&](const std::string& write) {
    return write.starts_with(std::string(field) + " = ");
  });
}
// A write of display row `row` holding `entry`.
bool wrote_row(const Effects& e, int row, std::string_view entry) {
  // For row 1 the prefix is "display_rows[1] = ", and `entry` may stand anywhere after it. The
  // quotes in entries such as `diagonal_text: "24"` keep "24.5" from matching.
  const std::string name = "display_rows[" + to_decimal(row) + "] = ";
  return std::any_of(e.writes.begin(), e.writes.end(), [&](const std::string& write) {
    return write.starts_with(name) && write.find(entry) != std::string::npos;
  });
}
// Holds when `current_page` wasn't written at all, whatever the value would have been.
bool page_stays(const Effects& e) {
  return !wrote(e, "current_page");
}

// The three groups saved, the first still selected.
const std::vector<std::string> k_same_groups_saved{"ids 0 1 2, selected 0"};

// Each callback the shell installs a handler on, in the order they are installed, raised with
// the arguments its control would give.
const std::vector<Row>& every_callback() {
  // Asking for exactly one hide also catches a handler that runs twice. These expectations are
  // static because the rows below keep their addresses.
  static const Expect hide{"hides the window", [](const Effects& e) { return e.hides == 1; }};
  // The whole list is compared, so a second command fails it. The count of three covers both the
  // stream-only groups and the mirror.
  static const Expect start{"sends a start of the three groups", [](const Effects& e) {
                              return e.sent == std::vector<std::string>{"start 3 groups"};
                            }};
  static const Expect stop{
      "sends a stop", [](const Effects& e) { return e.sent == std::vector<std::string>{"stop"}; }};
  static const Expect restart{"sends a restart", [](const Effects& e) {
                                return e.sent == std::vector<std::string>{"restart"};
                              }};
  static const Expect display_settings{
      "opens the display settings",
      [](const Effects& e) { return e.opened == std::vector<std::string>{"ms-settings:display"}; }};
  static const Expect web_panel{"opens the selected group's web panel", [](const Effects& e) {
                                  return e.opened ==
                                         std::vector<std::string>{"https://localhost:47990/"};
                                }};
  // Needs both halves: the switch in the store file with the profiles untouched, and the same
  // state written to the window.
  static const Expect map_on_login{"stores and shows the login switch", [](const Effects& e) {
                                     return e.store == "active work; default work; map on login" &&
                                            has(e.writes, "map_on_login_enabled = true");
                                   }};
  static const Expect rendering{
      "saves the group as the form holds it and redraws nothing",
      [](const Effects& e) { return e.saves == k_same_groups_saved && e.writes.empty(); }};
  // A change of one of the group's choices: the group is saved as the window holds it, then
  // pushed into the window again, so the manual width typed and not taken gives way to the
  // draft's.
  static const Expect choice{
      "saves the group and pushes it into the window again", [](const Effects& e) {
        // The "2560" replaces the typed "192", which proves the push. Three callbacks share this
        // expectation (target screen, mapping choice, manual reference edited), so a swap among
        // those three goes unnoticed.
        return e.saves == k_same_groups_saved && wrote(e, "group_strip_names") &&
               has(e.writes, "reference_width_text = \"2560\"") && page_stays(e) && e.sent.empty();
      }};
  static const Expect geometry_edited{
      "recomputes the geometry and saves, staying on the page", [](const Effects& e) {
        // `page_stays` parts this from `save_manual`, whose save and geometry write are the same
        // but which returns to page 0.
        return e.saves == k_same_groups_saved && has(e.writes, "geometry_savable = true") &&
               page_stays(e);
      }};
  static const Expect open_manual{"shows the manual reference page", [](const Effects& e) {
                                    return has(e.writes, "current_page = 3");
                                  }};
  // The write list has to be this single entry. That rules out the handlers of `leave_form`, which
  // also reach page 0 but put the draft's values back on the way. The displays page and the
  // diagnostics page share it.
  static const Expect back{"shows the main view and nothing else", [](const Effects& e) {
                             return e.writes == std::vector<std::string>{"current_page = 0"} &&
                                    e.saves.empty() && e.flyout_refreshes == 1;
                           }};
  static const Expect leave_form{
      "shows the main view with the selected draft's values again, saving nothing",
      [](const Effects& e) {
        // The typed "17" and "192" must give way to the draft's "15.6" and "2560", which shows
        // that unsaved input is discarded. Both form pages' back callbacks use this, and the
        // flyout is refreshed once.
        return has(e.writes, "current_page = 0") &&
               has(e.writes, "stream_diagonal_text = \"15.6\"") &&
               has(e.writes, "reference_width_text = \"2560\"") && e.saves.empty() &&
               !e.overrides_written && e.flyout_refreshes == 1;
      }};
  static const Expect preset_picked{
      "refreshes the manual form's suggestions and saves nothing", [](const Effects& e) {
        // Looks at the suggestion field, not at `reference_width_text`, which holds the typed
        // value.
        return has(e.writes, "reference_width_suggestion = \"1920\"") && e.saves.empty() &&
               page_stays(e);
      }};
  static const Expect save_manual{
      "recomputes the geometry, saves and goes back", [](const Effects& e) {
        // The return to page 0 is what tells this from `geometry_edited`.
        return e.saves == k_same_groups_saved && has(e.writes, "geometry_savable = true") &&
               has(e.writes, "current_page = 0");
      }};
  static const Expect open_stream{"shows the stream-only screen page", [](const Effects& e) {
                                    return has(e.writes, "current_page = 2");
                                  }};
  static const Expect stream_edited{
      "refreshes the stream-only preview and saves nothing", [](const Effects& e) {
        // The title may have any value, as its being written is enough. No save rules out
        // `save_stream`, and staying on the page rules out `open_stream`.
        return wrote(e, "stream_form_title") && e.saves.empty() && page_stays(e);
      }};
  static const Expect save_stream{
      "saves the stream-only screen and goes back", [](const Effects& e) {
        // Saving a stream-only screen must not touch `geometry_savable`; without that condition
        // `save_manual` would be harder to tell apart, since both save the same groups and go to
        // page 0.
        return e.saves == k_same_groups_saved && wrote(e, "stream_form_title") &&
               !wrote(e, "geometry_savable") && has(e.writes, "current_page = 0");
      }};
  static const Expect open_displays{"shows the displays page and asks for the displays",
                                    [](const Effects& e) {
                                      // Both parts are needed, because `reread` sends the very
                                      // same command without changing the page.
                                      return has(e.writes, "current_page = 1") &&
                                             e.sent == std::vector<std::string>{"refresh displays"};
                                    }};
  // Row 1 is SIDE, as the displays were published in the order DESK, SIDE. The callback is raised
  // with row 1, text "24" and choice 1, and the text must land in that row's diagonal.
  static const Expect row_value{"puts the typed diagonal into SIDE's row", [](const Effects& e) {
                                  return wrote_row(e, 1, "diagonal_text: \"24\"");
                                }};
  // Uses DESK because it has the saved 27" diagonal; clearing a row without one would prove
  // nothing.
  static const Expect row_cleared{"empties DESK's diagonal", [](const Effects& e) {
                                    return wrote_row(e, 0, "diagonal_text: \"\"");
                                  }};
  static const Expect row_refresh{"puts the typed refresh into DESK's row", [](const Effects& e) {
                                    return wrote_row(e, 0, "refresh_text: \"75\"");
                                  }};
  static const Expect reread{
      "asks for the displays and changes nothing shown", [](const Effects& e) {
        // The empty write list separates this from `open_displays`.
        return e.sent == std::vector<std::string>{"refresh displays"} && e.writes.empty();
      }};
  // The file doesn't exist on a fresh desk, so finding it means that this handler wrote it.
  static const Expect save_displays{
      "writes the overrides file and goes back",
      [](const Effects& e) { return e.overrides_written && has(e.writes, "current_page = 0"); }};
  // Raised with 2. Ids and positions coincide on this desk, so that means the third group either
  // way.
  static const Expect select{"selects the third group", [](const Effects& e) {
                               return e.saves == std::vector<std::string>{"ids 0 1 2, selected 2"};
                             }};
  // Raised with 2 while the first group is selected, yet the selection expected is 1. The number
  // isn't taken as a distance, and the result differs from `select`, which the same 2 takes to the
  // third group.
  static const Expect step{"steps forward to the second group", [](const Effects& e) {
                             return e.saves == std::vector<std::string>{"ids 0 1 2, selected 1"};
                           }};
  // The new group takes id 3, the next after 2, goes to the end and becomes the selected one.
  static const Expect add{"adds a fourth group and selects it", [](const Effects& e) {
                            return e.saves == std::vector<std::string>{"ids 0 1 2 3, selected 3"};
                          }};
  // Also raised with 2. The last group goes, and the selection stays at 0 because the selected
  // group wasn't the one removed.
  static const Expect remove{"removes the third group", [](const Effects& e) {
                               return e.saves == std::vector<std::string>{"ids 0 1, selected 0"};
                             }};
  static const Expect diagnostics{"fills and shows the diagnostics page", [](const Effects& e) {
                                    // Needs the text as well as the page number, so opening the
                                    // page without filling it fails.
                                    return wrote(e, "log_file_text") &&
                                           has(e.writes, "current_page = 4");
                                  }};
  static const Expect log_folder{
      "opens the log folder", [](const Effects& e) {
        // `k_local` is also what the desk sets as LOCALAPPDATA, so the folder expected lies under
        // the simulated user's directory.
        return e.opened == std::vector<std::string>{std::string(k_local) + "\\ZAVO\\logs"};
      }};
  // The new profile goes last and becomes active, while the existing two keep their order.
  static const Expect create{"creates \"lab\" on a worker", [](const Effects& e) {
                               return e.workers == 1 && e.store == "active lab; default work lab";
                             }};
  // The new name takes the old one's place in the list, and "work" stays active since it wasn't
  // the profile renamed.
  static const Expect rename{"renames \"default\" on a worker", [](const Effects& e) {
                               return e.workers == 1 && e.store == "active work; den work";
                             }};
  // Raised with "default", the same text as `switch_to`, so the two differ by what becomes of that
  // profile and not by their argument.
  static const Expect erase{"deletes \"default\" on a worker", [](const Effects& e) {
                              return e.workers == 1 && e.store == "active work; work";
                            }};
  // The list itself is unchanged and just the active name moves. The change must also be applied
  // once, which the store alone wouldn't show.
  static const Expect switch_to{
      "makes \"default\" active on a worker and applies it", [](const Effects& e) {
        return e.workers == 1 && e.store == "active default; default work" &&
               e.profile_changes == 1;
      }};
  static const Expect dismiss_intro{"hides the launch intro and stores it", [](const Effects& e) {
                                      // Checks the file and the window together: hiding the intro
                                      // without storing it would bring it back at the next launch.
                                      return e.store == "active work; default work; no intro" &&
                                             has(e.writes, "launch_intro_visible = false");
                                    }};
  static const Expect home_page{"opens the project home page", [](const Effects& e) {
                                  return e.opened ==
                                         std::vector<std::string>{std::string(k_project_home_page)};
                                }};
  static const Expect profile_folder{
      "opens the profile folder at the store", [](const Effects& e) {
        // "/select," is the explorer switch that opens a file's folder with the file highlighted,
        // so the store's own path follows it.
        return e.opened == std::vector<std::string>{std::string("/select,") + k_store};
      }};

  using M = Model;
  using A = const Args&;
  static const std::vector<Row> rows = {
      {"hide_window", Shape::None, [](M& m, A) { m.hide_window(); }, {}, &hide},
      {"start_mapping_requested",
       Shape::None,
       [](M& m, A) { m.start_mapping_requested(); },
       {},
       &start},
      {"stop_mapping_clicked", Shape::None, [](M& m, A) { m.stop_mapping_clicked(); }, {}, &stop},
      {"restart_mapping", Shape::None, [](M& m, A) { m.restart_mapping(); }, {}, &restart},
      {"open_display_settings_clicked",
       Shape::None,
       [](M& m, A) { m.open_display_settings_clicked(); },
       {},
       &display_settings},
      {"open_sunshine_web_panel_clicked",
       Shape::None,
       [](M& m, A) { m.open_sunshine_web_panel_clicked(); },
       {},
       &web_panel},
      {"auto_map_on_login_toggled",
       Shape::Flag,
       [](M& m, A a) { m.auto_map_on_login_toggled(a.flag); },
       {.flag = true},
       &map_on_login},
      {"rendering_settings_changed",
       Shape::None,
       [](M& m, A) { m.rendering_settings_changed(); },
       {},
       &rendering},
      {"target_screen_selected",
       Shape::None,
       [](M& m, A) { m.target_screen_selected(); },
       {},
       &choice},
      {"mapping_choice_changed",
       Shape::None,
       [](M& m, A) { m.mapping_choice_changed(); },
       {},
       &choice},
      {"manual_reference_edited",
       Shape::None,
       [](M& m, A) { m.manual_reference_edited(); },
       {},
       &choice},
      {"group_geometry_edited",
       Shape::None,
       [](M& m, A) { m.group_geometry_edited(); },
       {},
       &geometry_edited},
      {"open_manual_reference_page",
       Shape::None,
       [](M& m, A) { m.open_manual_reference_page(); },
       {},
       &open_manual},
      {"manual_reference_back",
       Shape::None,
       [](M& m, A) { m.manual_reference_back(); },
       {},
       &leave_form},
      {"manual_reference_preset_picked",
       Shape::None,
       [](M& m, A) { m.manual_reference_preset_picked(); },
       {},
       &preset_picked},
      {"save_manual_reference",
       Shape::None,
       [](M& m, A) { m.save_manual_reference(); },
       {},
       &save_manual},
      {"open_stream_screen_page",
       Shape::None,
       [](M& m, A) { m.open_stream_screen_page(); },
       {},
       &open_stream},
      {"stream_screen_back", Shape::None, [](M& m, A) { m.stream_screen_back(); }, {}, &leave_form},
      {"stream_screen_edited",
       Shape::None,
       [](M& m, A) { m.stream_screen_edited(); },
       {},
       &stream_edited},
      {"save_stream_screen",
       Shape::None,
       [](M& m, A) { m.save_stream_screen(); },
       {},
       &save_stream},
      {"open_displays_page",
       Shape::None,
       [](M& m, A) { m.open_displays_page(); },
       {},
       &open_displays},
      {"displays_back", Shape::None, [](M& m, A) { m.displays_back(); }, {}, &back},
      {"set_display_row_value",
       Shape::IntTextInt,
       [](M& m, A a) { m.set_display_row_value(a.number, a.text, a.choice); },
       {.number = 1, .text = "24", .choice = 1},
       &row_value},
      {"clear_display_row_value",
       Shape::Int,
       [](M& m, A a) { m.clear_display_row_value(a.number); },
       {.number = 0},
       &row_cleared},
      {"set_display_row_refresh",
       Shape::IntText,
       [](M& m, A a) { m.set_display_row_refresh(a.number, a.text); },
       {.number = 0, .text = "75"},
       &row_refresh},
      {"reread_display_edid", Shape::None, [](M& m, A) { m.reread_display_edid(); }, {}, &reread},
      {"save_display_settings",
       Shape::None,
       [](M& m, A) { m.save_display_settings(); },
       {},
       &save_displays},
      {"select_mapping_group",
       Shape::Int,
       [](M& m, A a) { m.select_mapping_group(a.number); },
       {.number = 2},
       &select},
      {"step_mapping_group",
       Shape::Int,
       [](M& m, A a) { m.step_mapping_group(a.number); },
       {.number = 2},
       &step},
      {"add_mapping_group", Shape::None, [](M& m, A) { m.add_mapping_group(); }, {}, &add},
      {"confirm_remove_mapping_group",
       Shape::Int,
       [](M& m, A a) { m.confirm_remove_mapping_group(a.number); },
       {.number = 2},
       &remove},
      {"open_diagnostics_page",
       Shape::None,
       [](M& m, A) { m.open_diagnostics_page(); },
       {},
       &diagnostics},
      {"diagnostics_back", Shape::None, [](M& m, A) { m.diagnostics_back(); }, {}, &back},
      {"open_log_folder_clicked",
       Shape::None,
       [](M& m, A) { m.open_log_folder_clicked(); },
       {},
       &log_folder},
      {"create_profile",
       Shape::Text,
       [](M& m, A a) { m.create_profile(a.text); },
       {.text = "lab"},
       &create},
      {"rename_profile",
       Shape::TextText,
       [](M& m, A a) { m.rename_profile(a.text, a.second); },
       {.text = "default", .second = "den"},
       &rename},
      {"delete_profile",
       Shape::Text,
       [](M& m, A a) { m.delete_profile(a.text); },
       {.text = "default"},
       &erase},
      {"switch_profile",
       Shape::Text,
       [](M& m, A a) { m.switch_profile(a.text); },
       {.text = "default"},
       &switch_to},
      {"dismiss_launch_intro",
       Shape::None,
       [](M& m, A) { m.dismiss_launch_intro(); },
       {},
       &dismiss_intro},
      {"open_project_home_page_clicked",
       Shape::None,
       [](M& m, A) { m.open_project_home_page_clicked(); },
       {},
       &home_page},
      {"open_profile_folder_clicked",
       Shape::None,
       [](M& m, A) { m.open_profile_folder_clicked(); },
       {},
       &profile_folder},
  };
  return rows;
}

// A name without a row throws, so a misspelt name in a test shows up as a failure and not as a
// null reference.
const Row& row_of(std::string_view callback) {
  for (const Row& row : every_callback()) {
    if (row.callback == callback) return row;
  }
  throw std::logic_error("no such callback");
}

// The effects of raising `row`'s callback with `args` on a fresh desk.
Effects raised(const Row& row, const Args& args) {
  // Each call builds its own desk, so a saved draft or a rewritten store can't carry over into the
  // next callback's result.
  Desk desk;
  row.raise(*desk.window, args);
  return desk.settle();
}

// Leaves out empty lists and an unchanged store, but prints the counters even at zero, so a
// failure message for a handler that did nothing still says so.
std::string describe(const Effects& e) {
  std::string text;
  auto list = [&](const char* name, const std::vector<std::string>& items) {
    if (items.empty()) return;
    text += std::string("\n  ") + name + ":";
    for (const auto& item : items) text += " [" + item + "]";
  };
  list("writes", e.writes);
  list("sent", e.sent);
  list("opened", e.opened);
  list("saves", e.saves);
  if (!e.store.empty()) text += "\n  store: " + e.store;
  if (e.overrides_written) text += "\n  overrides written";
  text += "\n  hides " + to_decimal(e.hides) + ", flyout refreshes " +
          to_decimal(e.flyout_refreshes) + ", workers " + to_decimal(e.workers) +
          ", profile changes " + to_decimal(e.profile_changes);
  return text;
}

TEST(Registration, EveryCallbackReachesItsHandlerOnce) {
  // An `ASSERT`, so a wrong count stops the test before the slower per-row checks.
  ASSERT_EQ(every_callback().size(), 41u);
  // A callback the window gains goes unchecked until it has a row; the intro's two raise other
  // callbacks' handlers (the last test).
  std::vector<std::string> rows{"intro_dismiss_clicked", "intro_star_clicked"};
  for (const Row& row : every_callback()) rows.emplace_back(row.callback);
  std::vector<std::string> callbacks(std::begin(k_window_callbacks), std::end(k_window_callbacks));
  // The rows follow installation order and the window's list has its own, so both are sorted
  // first. Comparing vectors then catches a missing name, an extra one and a name entered twice.
  std::sort(rows.begin(), rows.end());
  std::sort(callbacks.begin(), callbacks.end());
  EXPECT_EQ(rows, callbacks) << "every callback of the window has a row";
  for (const Row& row : every_callback()) {
    const Effects effects = raised(row, row.args);
    EXPECT_TRUE(row.expect->holds(effects))
        << row.callback << ": expected the handler that " << row.expect->effect
        << "; it did:" << describe(effects);
  }
}

// What makes the first test fail when two callbacks of one kind swap their handlers or one has
// none: each row's effect is found neither on the desk left alone nor from any other handler
// raised with that row's arguments.
TEST(Registration, NoOtherHandlerHasARowsEffect) {
  const std::vector<Row>& rows = every_callback();
  // Filled for each row, including those the loop below never reads, so that `own[other]` and
  // `rows[other]` share an index.
  std::vector<Effects> own;
  for (const Row& row : rows) own.push_back(raised(row, row.args));
  // A desk that is settled without raising a callback. An expectation that held here would pass
  // with no handler installed.
  const Effects nothing = Desk().settle();
  for (const Row& row : rows) {
    EXPECT_FALSE(row.expect->holds(nothing)) << row.callback << " left without its handler";
    for (std::size_t other = 0; other < rows.size(); ++other) {
      const Row& swapped = rows[other];
      // Callbacks with different arguments can't take each other's handler, and rows with a common
      // `Expect` can't be told apart. The second condition also skips the row itself.
      if (swapped.shape != row.shape || swapped.expect == row.expect) continue;
      // Without arguments, a handler does the same whichever row asks, so the cached result
      // serves. Otherwise the other callback is raised anew with this row's arguments: for
      // `select_mapping_group`, `step_mapping_group` gets the same 2 and must not end with the
      // third group selected.
      const Effects effects = row.shape == Shape::None ? own[other] : raised(swapped, row.args);
      EXPECT_FALSE(row.expect->holds(effects))
          << row.callback << " given the handler of " << swapped.callback
          << " would pass:" << describe(effects);
    }
  }
}

// These two callbacks are wired inside the window to raise others. The check is that a click still
// arrives at the other callback's effect once `register_ui_handlers` has run; a handler installed
// over the window's own would cut that link.
TEST(Registration, IntroCallbacksKeepTheWindowsOwnHandlers) {
  struct Case {
    std::function<void(Model&)> click;
    const char* raises;
  };
  const Case cases[] = {
      {[](Model& m) { m.intro_dismiss_clicked(); }, "dismiss_launch_intro"},
      {[](Model& m) { m.intro_star_clicked(); }, "open_project_home_page_clicked"}};
  for (const Case& c : cases) {
    Desk desk;
    c.click(*desk.window);
    const Effects effects = desk.settle();
    // Borrows the expectation from the row of the callback that should be raised, so the two can't
    // drift apart.
    EXPECT_TRUE(row_of(c.raises).expect->holds(effects)) << c.raises << describe(effects);
  }
}

}  // namespace
}  // namespace zavo::ui::shell
