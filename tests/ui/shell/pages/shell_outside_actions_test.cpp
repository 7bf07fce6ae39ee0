// The controls that leave the program, raised through the window's callbacks on the simulated
// machine: what explorer.exe is started with, where a failure is shown and logged, and the
// diagnostics page.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/channel.h"
#include "controller/messages.h"
#include "diagnostics/log.h"
#include "diagnostics/record.h"
#include "diagnostics/report.h"
#include "diagnostics/startup.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_processes.h"
#include "ui/shell/core/failure.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/handlers.h"
#include "ui/shell/main_view/status_refresh.h"
#include "ui/shell/pages/outside_actions.h"
#include "ui/shell/shell_desk.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;
using diagnostics::Level;
using Model = QuickAccessWindowModel;

constexpr const char* k_folder = "C:\\Users\\ada\\AppData\\Local\\ZAVO";
constexpr const char* k_store = "C:\\Users\\ada\\AppData\\Local\\ZAVO\\config-profiles-v1.json";
// The ending of the expected messages when a start fails with code 2, the code injected below;
// another code there needs another text here.
constexpr const char* k_not_found = "The system cannot find the file specified. (os error 2)";

// The process's log, kept on a machine of its own for the rest of the process.
std::vector<diagnostics::Record> logged() {
  // A static local is initialised once per process, so diagnostics start on the first call and
  // later fixtures share the same log. The machine is never deleted, which keeps it alive after
  // the fixture that happened to create it.
  static platform::sim::Machine* log_machine = [] {
    auto* machine = new platform::sim::Machine;
    EXPECT_TRUE(diagnostics::init_diagnostics(machine->platform()));
    return machine;
  }();
  (void)log_machine;
  return diagnostics::recent_log_records();
}

// A desk whose selected group is ready for its web panel: a stream-only draft, ready, in state 2,
// with port 47989. The tests of a panel that is held back spoil one of these conditions, so a new
// condition in the handler must be met here too.
struct Outside : test::ShellDesk {
  Outside() {
    context.refresh_flyout = [this](Model&) { ++flyout_refreshes; };
    machine.set_variable("LOCALAPPDATA", "C:\\Users\\ada\\AppData\\Local");
    machine.programs().script("C:\\Windows\\explorer.exe", platform::sim::ScriptedRun{});
    // The draft is built with 3 but sits at position 1 of the list, and the selection below is by
    // position, so a lookup that confused the two would go wrong.
    GroupDraft stream = default_group_draft(3);
    stream.stream_only = true;
    stream.ready = true;
    stream.sunshine_state = 2;
    stream.sunshine_port = 47989;
    lock_group_drafts(*context.state.group_drafts)->drafts = {default_group_draft(0), stream};
    lock_active_group(*context.state.active_group)->index = 1;
    register_ui_handlers(window, context);
    // Taken last, so that anything logged while the fixture was being built stays out of
    // new_records().
    log_size = logged().size();
  }

  std::vector<platform::sim::RecordedRun> starts() { return machine.programs().requests(); }
  // The records logged since the fixture was made.
  std::vector<diagnostics::Record> new_records() {
    // The log outlives the fixture, so the slice starts at the size noted by the constructor. The
    // list must not have shrunk since then, or the start would lie past its end.
    auto all = logged();
    return {all.begin() + static_cast<std::ptrdiff_t>(log_size), all.end()};
  }
  std::uint64_t error_generation() { return context.values.error_generation->load(); }
  void after(std::chrono::milliseconds time) {
    loop->advance(time);
    loop->run_turn();
  }

  int flyout_refreshes = 0;
  std::size_t log_size = 0;
};

TEST(OutsideActions, EachStartsExplorerByFullPathWithItsOneArgument) {
  struct Case {
    const char* control;
    std::function<void(Outside&)> set_up;
    std::function<void(Model&)> click;
    std::string argument;
  };
  const auto none = [](Outside&) {};
  // The profile folder depends on what is at the store's path: a file gives "/select," plus that
  // path, while nothing there or a directory there gives the plain folder. The web panel's 47990
  // is the fixture's port 47989 plus one.
  const Case cases[] = {
      {"home page", none, [](Model& w) { w.open_project_home_page_clicked(); },
       std::string(k_project_home_page)},
      {"display settings", none, [](Model& w) { w.open_display_settings_clicked(); },
       "ms-settings:display"},
      {"web panel", none, [](Model& w) { w.open_sunshine_web_panel_clicked(); },
       "https://localhost:47990/"},
      {"profile folder before the store exists", none,
       [](Model& w) { w.open_profile_folder_clicked(); }, k_folder},
      {"profile folder with the store file",
       [](Outside& o) { o.machine.files().put_file(k_store, "{}"); },
       [](Model& w) { w.open_profile_folder_clicked(); }, std::string("/select,") + k_store},
      {"profile folder with a folder where the store belongs",
       [](Outside& o) { o.machine.files().put_directory(k_store); },
       [](Model& w) { w.open_profile_folder_clicked(); }, k_folder},
      {"log folder", none, [](Model& w) { w.open_log_folder_clicked(); },
       "C:\\Users\\ada\\AppData\\Local\\ZAVO\\logs"},
  };
  for (const auto& c : cases) {
    Outside outside;
    c.set_up(outside);
    c.click(*outside.window);
    const auto starts = outside.starts();
    ASSERT_EQ(starts.size(), 1u) << c.control;
    EXPECT_TRUE(starts[0].detached) << c.control;
    EXPECT_EQ(starts[0].request.program, "C:\\Windows\\explorer.exe") << c.control;
    // Comparing the whole vector also catches an extra argument or a split one; "/select," and the
    // path have to arrive as one string.
    EXPECT_EQ(starts[0].request.arguments, std::vector<std::string>{c.argument}) << c.control;
    EXPECT_EQ(outside.window->error_text(), "") << c.control;
    EXPECT_TRUE(outside.new_records().empty()) << c.control;
  }
}

TEST(OutsideActions, TheWebPanelIsOnePortUpAndTheLastPortIsRefused) {
  struct Case {
    std::uint16_t port;
    const char* opened;  // null: refused
  };
  // 65534 gives 65535, the highest port there is, while 65535 would give 65536, which does not fit
  // in 16 bits and is refused before anything starts. Zero is accepted by this function and gives
  // port 1; the "no port" case further down is an empty optional, not a zero.
  const Case cases[] = {{47989, "https://localhost:47990/"},
                        {65534, "https://localhost:65535/"},
                        {0, "https://localhost:1/"},
                        {65535, nullptr}};
  for (const auto& c : cases) {
    Outside outside;
    auto opened = open_sunshine_web_panel(outside.machine.platform(), c.port);
    const auto starts = outside.starts();
    if (c.opened == nullptr) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), "The Sunshine Web port is outside the valid range");
      EXPECT_TRUE(starts.empty());
      continue;
    }
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].request.arguments, std::vector<std::string>{c.opened});
  }
}

TEST(OutsideActions, AFailedStartIsLoggedAndShownWhereItsControlShowsIt) {
  struct Case {
    const char* stage;
    std::function<void(Model&)> click;
    std::string error;
    // Whether the line is taken down after k_error_line_lifetime; a line that is not stays until
    // something else replaces it.
    bool clears_itself;
  };
  const Case cases[] = {
      {"open-project-home", [](Model& w) { w.open_project_home_page_clicked(); },
       std::string("Couldn\u2019t open the ZAVO repository: ") + k_not_found, false},
      {"open-profile-directory", [](Model& w) { w.open_profile_folder_clicked(); },
       std::string("Couldn\u2019t open the profile folder: ") + k_not_found, false},
      {"open-display-settings", [](Model& w) { w.open_display_settings_clicked(); },
       std::string("Couldn\u2019t open Windows display settings: ") + k_not_found, true},
      {"open-sunshine-panel", [](Model& w) { w.open_sunshine_web_panel_clicked(); },
       std::string("Couldn\u2019t open the Sunshine Web panel: ") + k_not_found, true},
  };
  for (const auto& c : cases) {
    Outside outside;
    // The 1 picks the next start and the 2 is the error code, which is why the expected texts end
    // in k_not_found.
    outside.machine.faults().fail(platform::sim::k_processes_start_detached, 1, 2);
    c.click(*outside.window);
    EXPECT_EQ(outside.window->error_text(), c.error) << c.stage;
    const auto records = outside.new_records();
    ASSERT_EQ(records.size(), 1u) << c.stage;
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[0].module, "ui");
    EXPECT_EQ(records[0].stage, c.stage);
    EXPECT_EQ(records[0].message, c.error);
    EXPECT_EQ(outside.error_generation(), c.clears_itself ? 1u : 0u) << c.stage;
    // One millisecond short of the lifetime the text must still stand; the next millisecond
    // completes it, so the two steps pin the limit exactly.
    outside.after(k_error_line_lifetime - 1ms);
    EXPECT_EQ(outside.window->error_text(), c.error) << c.stage;
    outside.after(1ms);
    EXPECT_EQ(outside.window->error_text(), c.clears_itself ? "" : c.error) << c.stage;
  }
}

// This control reports to last_error_text and leaves error_text alone. The successful click proves
// the emptying, since no new failure overwrites the old text; the second click then has to write
// there.
TEST(OutsideActions, TheLogFolderEmptiesTheLastErrorFirstAndShowsItsOwnFailureThere) {
  Outside outside;
  outside.window->set_last_error_text("an older read failure");
  outside.window->open_log_folder_clicked();
  EXPECT_EQ(outside.window->last_error_text(), "");

  // Faults are counted from the moment they are set: the click above has already started explorer
  // once, and 1 still means the next start.
  outside.machine.faults().fail(platform::sim::k_processes_start_detached, 1, 5);
  outside.window->open_log_folder_clicked();
  // rfind with position 0 matches at the very start or not at all, so this checks the prefix and
  // leaves the system's text for code 5 open.
  EXPECT_EQ(outside.window->last_error_text().rfind("Couldn\u2019t open the log folder: ", 0), 0u)
      << outside.window->last_error_text();
  EXPECT_EQ(outside.window->error_text(), "");
  const auto records = outside.new_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].stage, "open-log-folder");
  EXPECT_EQ(records[0].message, outside.window->last_error_text());
}

TEST(OutsideActions, AWebPanelNotStartedYetIsReportedForAWhileAndNothingOpens) {
  struct Case {
    const char* draft;
    std::function<void(GroupDraft&)> change;
    std::size_t selected = 1;
  };
  // Each case but the last undoes one condition of the fixture's draft; states 1 and 3 are both
  // refused, where the fixture's 2 opens the panel. The last changes no draft but selects position
  // 2, one past the end of the two drafts.
  const Case cases[] = {
      {"a mirror group", [](GroupDraft& d) { d.stream_only = false; }},
      {"waiting for its host", [](GroupDraft& d) { d.sunshine_state = 1; }},
      {"a failed host", [](GroupDraft& d) { d.sunshine_state = 3; }},
      {"not ready", [](GroupDraft& d) { d.ready = false; }},
      {"no port", [](GroupDraft& d) { d.sunshine_port.reset(); }},
      {"no group at the selected position", [](GroupDraft&) {}, 2},
  };
  for (const auto& c : cases) {
    Outside outside;
    c.change(lock_group_drafts(*outside.context.state.group_drafts)->drafts[1]);
    lock_active_group(*outside.context.state.active_group)->index = c.selected;
    outside.window->open_sunshine_web_panel_clicked();
    EXPECT_EQ(outside.window->error_text(), "This Sunshine instance is not ready yet") << c.draft;
    EXPECT_TRUE(outside.starts().empty()) << c.draft;
    // Recorded, so that the diagnostics page the error card opens has it as its latest error.
    const auto records = outside.new_records();
    ASSERT_EQ(records.size(), 1u) << c.draft;
    // An error here, whereas a start that fails is logged as a warning.
    EXPECT_EQ(records[0].level, Level::Error) << c.draft;
    EXPECT_EQ(records[0].module, "ui") << c.draft;
    EXPECT_EQ(records[0].stage, "open-sunshine-panel") << c.draft;
    EXPECT_EQ(records[0].message, "This Sunshine instance is not ready yet") << c.draft;
    outside.after(k_error_line_lifetime);
    EXPECT_EQ(outside.window->error_text(), "") << c.draft;
  }
}

TEST(OutsideActions, TheDiagnosticsPageIsFilledThenShownThenTheFlyoutPlacedAgain) {
  Outside outside;
  const diagnostics::Record record{1'740'825'000'456,   "", Level::Error, "ui", "test", "-",
                                   "a recorded failure"};
  // The file has to exist before the page is opened, because its text is already on the page when
  // the call returns.
  outside.machine.files().put_file("C:\\Users\\ada\\AppData\\Local\\ZAVO\\logs\\zavo.log",
                                   diagnostics::serialize_log_record(record).value() + "\n");
  outside.window->set_current_page(static_cast<kind::Int>(QuickAccessPage::Displays));
  outside.window->open_diagnostics_page();
  EXPECT_EQ(outside.window->current_page(), static_cast<kind::Int>(QuickAccessPage::Diagnostics));
  EXPECT_EQ(outside.window->log_file_text(),
            "C:\\Users\\ada\\AppData\\Local\\ZAVO\\logs\\zavo.log");
  EXPECT_NE(outside.window->diagnostics_text().find("a recorded failure"), std::string::npos)
      << outside.window->diagnostics_text();
  // The flyout is placed by a task on the loop, not inside the call: the count is still 0 here and
  // becomes 1 after a turn.
  EXPECT_EQ(outside.flyout_refreshes, 0);
  outside.loop->run_turn();
  EXPECT_EQ(outside.flyout_refreshes, 1);
}

}  // namespace
}  // namespace zavo::ui::shell
