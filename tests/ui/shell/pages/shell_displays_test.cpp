// The displays page on the simulated machine's files: the rows and their texts, typed values
// across a new display list, the gates of the edits and the save into the overrides file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "config/overrides_store.h"
#include "controller/messages.h"
#include "platform/sim/machine.h"
#include "support/log_capture.h"
#include "ui/shell/core/update_sink.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/geometry_view.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/handlers.h"
#include "ui/shell/pages/displays_page.h"
#include "ui/shell/shell_desk.h"

namespace zavo::ui::shell {
namespace {

using Model = QuickAccessWindowModel;
using controller::DisplayEntry;

// Page gives this path to the context, puts the seed file there and reads it back in file(), so
// one constant keeps the three uses together.
constexpr const char* k_overrides =
    "C:\\Users\\ada\\AppData\\Local\\ZAVO\\display-overrides-v1.json";

// A 27-inch 3840 × 2160 display with its EDID size and no EDID refresh, running at 60 Hz.
DisplayEntry display(std::string id, std::string name) {
  DisplayEntry entry;
  entry.id = std::move(id);
  entry.name = std::move(name);
  entry.native_width = 3840;
  entry.native_height = 2160;
  entry.current_refresh_millihz = 60000;
  // The diagonal is √(597² + 336²) ≈ 685.1 mm, or 26.97 inches, which the rows show as "27.0".
  // That is a little under a typed 27, so the two give different sizes: 597 × 336 mm from the EDID
  // and 598 × 336 mm from the typed value.
  entry.edid_physical_size = {597.0, 336.0};
  // No override is applied yet, so the effective size starts equal to the EDID size. It is a copy:
  // a test that changes the EDID size afterwards leaves this one as it was.
  entry.effective_physical_size = entry.edid_physical_size;
  return entry;
}

config::DisplayOverrides overrides_of(std::vector<config::DisplayOverride> sizes,
                                      std::vector<config::DisplayRefreshOverride> rates) {
  config::DisplayOverrides overrides;
  overrides.displays = std::move(sizes);
  overrides.refresh_rates = std::move(rates);
  return overrides;
}

// A shell whose display overrides agree in three places before a test starts: the JSON file, the
// state in memory and the values applied to the display entries. The handlers are registered last,
// on state that is already filled. The rows are not built here: a test has to call
// open_displays_page() before it reads or edits them.
struct Page : test::ShellDesk {
  explicit Page(DisplayList displays = {display("DESK", "Desk"), display("SIDE", "Side")},
                config::DisplayOverrides saved = {}) {
    context.overrides_path = k_overrides;
    machine.files().put_file(k_overrides, config::print_display_overrides_json(saved) + "\n");
    lock_display_overrides(*context.state.display_overrides)->overrides = saved;
    // The overrides go into the entries while displays still holds them; the next statement moves
    // the list into the metadata.
    apply_display_overrides(displays, saved);
    lock_display_metadata(*context.state.display_metadata)->entries = std::move(displays);
    GroupDraft draft = default_group_draft(0);
    // The one draft mirrors SIDE, so a new diagonal for SIDE has to show up in the draft's label
    // and in the group strip, which the save test checks.
    draft.target_id = "SIDE";
    lock_group_drafts(*context.state.group_drafts)->drafts = {draft};
    register_ui_handlers(window, context);
  }

  // at() throws for a row that is not there, so a list that came out too short fails the test
  // instead of being read past its end.
  const DisplayRowData& row(std::size_t i) const { return window->display_rows().at(i); }
  // The optional keeps a missing file apart from an empty one, so comparing two results also
  // notices a file that has gone.
  std::optional<std::string> file() { return machine.files().contents(k_overrides); }
};

TEST(DisplayRows, ShowWhatTheDisplayReportsAndWhatTheValuesGive) {
  DisplayEntry edid_rate = display("A", "A");
  // The entry now has two rates, 59940 mHz from the EDID and 60000 mHz as the current one, and the
  // row takes the first: "EDID · 59.94". Entry B has no EDID rate and falls back to its current
  // 144000 mHz, shown as "Current · 144".
  edid_rate.edid_refresh_millihz = 59940;
  DisplayEntry no_size = display("B", "B");
  // Just the EDID size is emptied. effective_physical_size still holds 597 × 336, so "Size
  // unavailable" below shows that the row does not fall back on it.
  no_size.edid_physical_size = {};
  no_size.current_refresh_millihz = 144000;

  const DisplayRowData first = display_row_from_entry(edid_rate, {});
  EXPECT_EQ(first.source_text, "EDID · 59.94");
  EXPECT_EQ(first.edid_diagonal_text, "27.0");
  EXPECT_EQ(first.size_text, "597 × 336 mm") << "the EDID size while no diagonal is typed";
  EXPECT_EQ(first.resolution_text, "3840 × 2160");
  EXPECT_EQ(first.display_name, "A");
  EXPECT_EQ(first.problem_text, "");

  const DisplayRowData second = display_row_from_entry(no_size, {});
  EXPECT_EQ(second.source_text, "Current · 144");
  EXPECT_EQ(second.edid_diagonal_text, "");
  EXPECT_EQ(second.size_text, "Size unavailable");

  struct Case {
    const char* diagonal;
    std::int32_t aspect;
    const char* size;
    const char* problem;
  };
  // 27 inches × 25.4 = 685.8 mm. 3840:2160 is 16:9, so the width is 685.8 × 16 / √337 ≈ 597.7 and
  // the height about 336.2, rounded to 598 × 336. For 4:3 the factors are 0.8 and 0.6, giving
  // 548.64 and 411.48, rounded to 549 × 411. Spaces around the number are ignored. A bad diagonal
  // or aspect index also empties the size text.
  const Case cases[] = {
      {"27", 0, "598 × 336 mm", ""},    // 685.8 mm over the 3840:2160 shape
      {" 27 ", 4, "549 × 411 mm", ""},  // over 4:3
      {"big", 0, "", "Enter a valid diagonal in inches"},
      {"27", 7, "", "Choose a supported aspect ratio"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that a problem or size left by one case cannot pass for the
    // result of the next.
    DisplayRowData row = first;
    row.diagonal_text = c.diagonal;
    row.aspect_index = c.aspect;
    recompute_display_row(row, edid_rate);
    EXPECT_EQ(row.size_text, c.size) << c.diagonal << " / " << c.aspect;
    EXPECT_EQ(row.problem_text, c.problem) << c.diagonal << " / " << c.aspect;
  }
  // A bad refresh sets the problem text but leaves the size alone, unlike a bad diagonal: the
  // diagonal is still empty here, so the EDID size stays.
  DisplayRowData bad_refresh = first;
  bad_refresh.refresh_text = "fast";
  recompute_display_row(bad_refresh, edid_rate);
  EXPECT_EQ(bad_refresh.problem_text, "Refresh rate must be a positive number");
  EXPECT_EQ(bad_refresh.size_text, "597 × 336 mm");
}

TEST(DisplayRows, OpeningStartsFromTheSavedOverrides) {
  // The saved ids differ from the displays' ids in letter case ("desk", "side", "Desk"), and the
  // rows below still find their values. SIDE has no saved refresh and no saved ratio, which gives
  // an empty text and index 0.
  Page page({display("DESK", "Desk"), display("SIDE", "Side")},
            overrides_of({{"desk", 27.0, AspectRatio{64, 27}}, {"side", 27.5, std::nullopt}},
                         {{"Desk", 144000}}));
  page.window->open_displays_page();
  EXPECT_EQ(page.window->current_page(), static_cast<kind::Int>(QuickAccessPage::Displays));
  ASSERT_EQ(page.window->display_rows().size(), 2u);
  EXPECT_EQ(page.row(0).diagonal_text, "27");
  EXPECT_EQ(page.row(0).refresh_text, "144");
  // A saved ratio need not be one of the page's choices: 64/27 ≈ 2.37 is shown as 21/9 ≈ 2.33.
  EXPECT_EQ(page.row(0).aspect_index, 5) << "64:27 is nearest to 21:9";
  EXPECT_EQ(page.row(1).diagonal_text, "27.5");
  EXPECT_EQ(page.row(1).refresh_text, "");
  EXPECT_EQ(page.row(1).aspect_index, 0);
  EXPECT_TRUE(page.window->display_settings_savable());
  const auto sent = page.sent();
  // Opening also asks the controller for the displays, once. The assertion stops the test before
  // sent[0] is read from an empty list.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(
      std::holds_alternative<controller::ControllerCommand::RefreshDisplays>(sent[0].value));

  // What was typed and not saved is gone at the next opening; so is an old save failure.
  page.window->set_display_row_value(1, "24", 1);
  EXPECT_EQ(page.row(1).diagonal_text, "24");
  page.window->set_display_settings_error("old failure");
  page.window->open_displays_page();
  EXPECT_EQ(page.row(1).diagonal_text, "27.5");
  EXPECT_EQ(page.window->display_settings_error(), "");

  // Clearing a row empties the diagonal and goes back to the native shape and the EDID size.
  page.window->clear_display_row_value(0);
  EXPECT_EQ(page.row(0).diagonal_text, "");
  EXPECT_EQ(page.row(0).aspect_index, 0);
  EXPECT_EQ(page.row(0).size_text, "597 × 336 mm");
  // Clearing covers the diagonal and the shape, not the refresh. To drop a saved refresh, the text
  // has to be set to empty as well, as the save test does.
  EXPECT_EQ(page.row(0).refresh_text, "144");
}

TEST(DisplayRows, ANewDisplayListKeepsWhatWasTypedIntoRowsStillListed) {
  // The override for NEW is saved before any such display is connected. It waits in the state
  // until the second list brings "new".
  Page page({display("DESK", "Desk"), display("SIDE", "Side")},
            overrides_of({{"NEW", 32.0, std::nullopt}}, {}));
  auto seams = std::make_shared<StatusSeams>();
  seams->push_display_rows = [](Model& window, const DisplayList& displays) {
    push_display_rows(window, displays, true);
  };
  // The sink gets the same window, state, values and loop as the page, so a published list passes
  // through the real update path and ends in the seam above, which rebuilds the rows.
  ShellUpdateSink sink{page.loop, UiSide{.window = WeakWindow(page.window),
                                         .state = page.context.state,
                                         .values = page.context.values,
                                         .tray_status = std::make_shared<TrayStatusCell>(),
                                         .loop = page.loop,
                                         .seams = seams}};
  page.window->open_displays_page();
  page.window->set_display_row_value(0, "24", 2);
  page.window->set_display_row_refresh(0, "75");

  // The same desk display, its id now spelt in lower case; the side display gone; a new one.
  sink.publish(controller::ControllerUpdate{
      controller::ControllerUpdate::Displays{{display("desk", "Desk"), display("new", "New")}}});
  // The update reaches the window on the loop's turn, so the rows are read after it.
  page.loop->run_turn();
  ASSERT_EQ(page.window->display_rows().size(), 2u);
  // The row takes the new spelling of the id while the typed 24, aspect 2 and 75 stay: old and new
  // rows are matched without regard to letter case.
  EXPECT_EQ(page.row(0).display_id, "desk");
  EXPECT_EQ(page.row(0).diagonal_text, "24");
  EXPECT_EQ(page.row(0).aspect_index, 2);
  EXPECT_EQ(page.row(0).refresh_text, "75");
  EXPECT_EQ(page.row(1).display_id, "new");
  EXPECT_EQ(page.row(1).diagonal_text, "32") << "a display that appeared gets its saved values";
}

TEST(DisplayRows, EditsOutsideTheRowsOrWhileMappingChangeNothing) {
  // Each edit would visibly change a row holding "27", aspect 0 and no refresh, so equal rows
  // afterwards mean that the edit was refused.
  const std::vector<std::function<void(Model&, std::int32_t)>> edits = {
      [](Model& m, std::int32_t row) { m.set_display_row_value(row, "24", 1); },
      [](Model& m, std::int32_t row) { m.clear_display_row_value(row); },
      [](Model& m, std::int32_t row) { m.set_display_row_refresh(row, "75"); },
  };
  const std::vector<std::function<void(Model&)>> gates = {
      [](Model& m) { m.set_mapping_running(true); },
      [](Model& m) { m.set_mapping_busy(true); },
      [](Model& m) { m.set_display_overrides_invalid(true); },
  };
  for (std::size_t e = 0; e < edits.size(); ++e) {
    // The default page has rows 0 and 1, so 2 is the first index past the end, 5 lies well beyond
    // it and -1 is below the range.
    for (std::int32_t row : {5, 2, -1}) {
      Page page;
      page.window->open_displays_page();
      page.window->set_display_row_value(0, "27", 0);
      const kind::Rows before = page.window->display_rows();
      edits[e](*page.window, row);
      EXPECT_EQ(page.window->display_rows(), before) << "edit " << e << ", row " << row;
    }
    for (std::size_t g = 0; g < gates.size(); ++g) {
      Page page;
      page.window->open_displays_page();
      page.window->set_display_row_value(0, "27", 0);
      const kind::Rows before = page.window->display_rows();
      // The gate is closed after the page has been opened and the row typed, because it would stop
      // those steps too.
      gates[g](*page.window);
      edits[e](*page.window, 0);
      EXPECT_EQ(page.window->display_rows(), before) << "edit " << e << ", gate " << g;
    }
  }

  // While mapping, the page neither opens nor asks for the displays again.
  for (const auto& gate : {gates[0], gates[1]}) {
    Page page;
    gate(*page.window);
    page.window->open_displays_page();
    page.window->reread_display_edid();
    // Page 0 is where a new window stands. With no rows and nothing sent, neither call got past
    // the gate.
    EXPECT_EQ(page.window->current_page(), 0);
    EXPECT_TRUE(page.window->display_rows().empty());
    EXPECT_TRUE(page.sent().empty());
  }
}

TEST(DisplaySave, RowsThatCannotBeSavedLeaveTheFileAlone) {
  struct Case {
    const char* what;
    DisplayList displays;
    std::function<void(Page&)> edit;
    bool savable;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"no display", {}, [](Page&) {}, false, "No connected screens"},
      {"a refresh that is no rate",
       {display("DESK", "Desk")},
       [](Page& p) { p.window->set_display_row_refresh(0, "fast"); },
       false,
       "Refresh rate must be a positive number"},
      {"a diagonal out of range",
       {display("DESK", "Desk")},
       [](Page& p) { p.window->set_display_row_value(0, "0.1", 0); },
       false,
       "Desk: Diagonal must be between 0.4 and 393.7 inches"},
      {"a display that came after the rows",
       {display("DESK", "Desk")},
       [](Page& p) {
         // The display is added to the metadata without rebuilding the rows. The savable flag
         // therefore stays true, and it is the save itself that finds a display without a row.
         lock_display_metadata(*p.context.state.display_metadata)
             ->entries.push_back(display("LATE", "Late"));
       },
       true,
       "Late: screen is no longer available"},
  };
  for (const Case& c : cases) {
    Page page(c.displays, overrides_of({{"DESK", 24.0, std::nullopt}}, {}));
    const auto before = page.file();
    page.window->open_displays_page();
    c.edit(page);
    EXPECT_EQ(page.window->display_settings_savable(), c.savable) << c.what;
    // The save is called even where the flag is false, so the handler's own refusal is tested and
    // not just the flag.
    page.window->save_display_settings();
    EXPECT_EQ(page.window->display_settings_error(), c.error) << c.what;
    EXPECT_EQ(page.file(), before) << c.what;
    EXPECT_EQ(page.window->current_page(), static_cast<kind::Int>(QuickAccessPage::Displays))
        << c.what;
    // The overrides in memory must also keep the seeded 24 inches; otherwise state and file would
    // disagree after a refused save.
    EXPECT_EQ(lock_display_overrides(*page.context.state.display_overrides)
                  ->overrides.displays[0]
                  .diagonal_inches,
              24.0)
        << c.what;
  }
}

TEST(DisplaySave, WritesTheRowsAndKeepsOverridesOfDisplaysNotConnected) {
  Page page({display("DESK", "Desk"), display("SIDE", "Side")},
            // Stored ids match displays without regard to letter case.
            overrides_of({{"desk", 24.0, std::nullopt}, {"GONE", 32.0, std::nullopt}},
                         {{"DESK", 75000}, {"GONE", 50000}}));
  page.window->open_displays_page();
  page.window->clear_display_row_value(0);
  page.window->set_display_row_refresh(0, "");
  page.window->set_display_row_value(1, "32", 0);
  page.window->set_display_row_refresh(1, "144");
  // Opening the page empties the error text, so this is set after it. The successful save is
  // expected to leave it as it stands.
  page.window->set_display_settings_error("kept");
  // Takes out the request sent by the opening, so that the last check on sent() sees what the save
  // alone has sent.
  page.sent();
  page.window->save_display_settings();

  // DESK loses both its 24 inches and its 75000 mHz because its row was emptied. GONE has no row
  // and keeps its values. SIDE gets 32 inches and, from "144", 144000 mHz.
  const config::DisplayOverrides expected =
      overrides_of({{"GONE", 32.0, std::nullopt}, {"SIDE", 32.0, std::nullopt}},
                   {{"GONE", 50000}, {"SIDE", 144000}});
  auto stored = config::parse_display_overrides(page.file().value_or(""));
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, expected);
  EXPECT_EQ(lock_display_overrides(*page.context.state.display_overrides)->overrides, expected);
  {
    // The named lock lasts until the closing brace, so it is released before the page is opened
    // again below.
    auto metadata = lock_display_metadata(*page.context.state.display_metadata);
    EXPECT_FALSE(metadata->entries[0].diagonal_override);
    EXPECT_FALSE(metadata->entries[0].refresh_override_millihz);
    EXPECT_EQ(metadata->entries[1].refresh_override_millihz, 144000u);
  }
  EXPECT_EQ(lock_group_drafts(*page.context.state.group_drafts)->drafts[0].label, "32″")
      << "the target's new size";
  EXPECT_EQ(page.window->group_strip_names(), kind::TextList{"32″"});
  EXPECT_EQ(page.window->current_page(), 0);
  EXPECT_EQ(page.window->display_settings_error(), "kept");
  EXPECT_TRUE(page.sent().empty());

  // A store that cannot write: its text shown, nothing else changed.
  page.window->open_displays_page();
  page.window->set_display_row_value(1, "20", 0);
  const auto before = page.file();
  // The fault is set after the good save and after the file has been read, so the next save is the
  // one that meets it.
  page.machine.faults().fail_from(platform::sim::k_files_create_new, 1,
                                  platform::k_error_access_denied);
  config::testing::start_logging();
  // The mark is taken just before the failing save, so exactly one record is expected after it.
  const std::string mark = config::testing::mark_logged();
  page.window->save_display_settings();
  EXPECT_NE(page.window->display_settings_error(), "");
  // Recorded as an error, so that the diagnostics page has the reason too.
  const auto records = config::testing::logged("ui", "save-display-settings", mark);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, diagnostics::Level::Error);
  EXPECT_EQ(records[0].message, page.window->display_settings_error());
  EXPECT_EQ(page.file(), before);
  // Neither the file nor the state takes the typed 20 inches, and the page stays open with the
  // error on it.
  EXPECT_EQ(lock_display_overrides(*page.context.state.display_overrides)->overrides, expected);
  EXPECT_EQ(page.window->current_page(), static_cast<kind::Int>(QuickAccessPage::Displays));
}

}  // namespace
}  // namespace zavo::ui::shell
