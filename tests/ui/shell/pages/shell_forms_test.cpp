// The geometry view, the target and reference choices and the two form pages on the real window
// model, with display lists as discovery builds them: two monitors with EDID sizes and one
// without.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "controller/discovery.h"
#include "controller/messages.h"
#include "support/error_of.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/drafts/window_choices.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/handlers.h"
#include "ui/shell/main_view/display_choices.h"
#include "ui/shell/pages/manual_reference_form.h"
#include "ui/shell/pages/stream_screen_form.h"
#include "ui/shell/shell_desk.h"
#include "ui/support/window_write_log.h"

namespace zavo::ui::shell {
namespace {

using config::ReferenceSource;
using Model = QuickAccessWindowModel;

// A 2560 × 1440 monitor at 60/1 Hz whose left edge is given. Callers space the edges 2560 apart
// (0, 2560, 5120), so the monitors stand side by side without overlap. Empty sizes stand for a
// monitor that reports no physical size. No EDID refresh is set, so sizing has to use the current
// one.
display::DisplayInfo monitor(const char* id, const char* name, std::int32_t left,
                             std::optional<double> width_mm, std::optional<double> height_mm) {
  display::DisplayInfo info;
  info.id = id;
  info.name = name;
  info.left = left;
  info.right = left + 2560;
  info.bottom = 1440;
  info.native_width = 2560;
  info.native_height = 1440;
  info.refresh_numerator = 60;
  info.refresh_denominator = 1;
  info.physical_width_mm = width_mm;
  info.physical_height_mm = height_mm;
  return info;
}

// DESK (27 in) and SIDE (24 in) have EDID sizes; TV has none.
DisplayList machine_displays() {
  auto desk = monitor("DESK", "Desk", 0, 597.0, 336.0);
  desk.primary = true;
  return controller::display_entries({desk, monitor("SIDE", "Side", 2560, 531.0, 299.0),
                                      monitor("TV", "Living room", 5120, {}, {})});
}

// The default reference of both draft helpers. A draft that targets DESK therefore clashes with
// its own reference unless the test passes another one.
const ReferenceSource k_desk{ReferenceSource::Display{"DESK"}};
const ReferenceSource k_manual{ReferenceSource::Manual{}};

// A nullopt target is a group for which no screen has been chosen; a nullopt reference is likewise
// a choice not yet made, which differs from Manual.
GroupDraft mirror_draft(std::uint32_t id, std::optional<std::string> target,
                        std::optional<ReferenceSource> reference = k_desk) {
  GroupDraft draft = default_group_draft(id);
  draft.target_id = std::move(target);
  draft.reference_source = std::move(reference);
  return draft;
}

// Sizes are texts, as typed into the form, so tests can replace them with values that do not
// parse. On its own this draft is complete: with DESK connected it can be sized and saved.
GroupDraft stream_draft(std::uint32_t id, std::optional<ReferenceSource> reference = k_desk) {
  GroupDraft draft = default_group_draft(id);
  draft.stream_only = true;
  draft.diagonal_text = "15.6";
  draft.width_text = "1920";
  draft.height_text = "1080";
  draft.reference_source = std::move(reference);
  return draft;
}

// The real window model and handlers on top of state that a test chooses, without the simulated
// machine. Drafts, selected group and displays go in first, then the handlers are registered and
// the window is filled from that state. Saving ends in the recorded callback, so a test reads
// saved for what would have been stored, drafts() for the state and window for what is shown. The
// callback captures this, so the object must stay where it was built.
struct Forms : test::ShellDesk {
  explicit Forms(std::vector<GroupDraft> drafts, std::size_t selected = 0,
                 DisplayList displays = machine_displays())
      : ShellDesk(test::without_machine) {
    context.save_drafts = [this](const std::vector<ResolvedGroup>& groups,
                                 std::size_t) -> Status<> {
      // The groups are recorded before the refusal is looked at, so saved counts attempts: a
      // refused save adds an entry too.
      saved.push_back(groups);
      if (save_refusal.empty()) return {};
      return fail(save_refusal);
    };
    lock_group_drafts(*context.state.group_drafts)->drafts = std::move(drafts);
    lock_active_group(*context.state.active_group)->index = selected;
    lock_display_metadata(*context.state.display_metadata)->entries = std::move(displays);
    register_ui_handlers(window, context);
    push();
    // The log starts after the first push, on a window that is already filled.
    log.emplace(*window);
  }

  // The selected group pushed into the window, as the handlers that change it end.
  void push() {
    // Both locks are held until the function returns, because the call reads the entries and the
    // drafts by reference. The lock on the active group is a temporary and lasts until the call
    // has ended.
    auto metadata = lock_display_metadata(*context.state.display_metadata);
    auto drafts = lock_group_drafts(*context.state.group_drafts);
    build_display_choices(*window, metadata->entries, drafts->drafts,
                          lock_active_group(*context.state.active_group)->index,
                          context.sampling_default);
  }
  std::vector<GroupDraft> drafts() {
    // Returns a copy, and the lock ends with the statement. A result taken earlier does not show
    // later changes, so tests call it again after each step.
    return lock_group_drafts(*context.state.group_drafts)->drafts;
  }
  DisplayList displays() { return lock_display_metadata(*context.state.display_metadata)->entries; }
  // Picks a target as the window does: the id is turned into its place in the offered list, the
  // index is set, and then the handler is told. The handler gets no argument, so the index has to
  // be set first. When the id is not offered, the assertion leaves this helper, but the calling
  // test goes on.
  void choose_target(const std::string& id) {
    const auto& ids = window->target_screen_choice_ids();
    const auto at = std::find(ids.begin(), ids.end(), id);
    ASSERT_NE(at, ids.end()) << id;
    window->set_target_screen_index(static_cast<kind::Int>(at - ids.begin()));
    window->target_screen_selected();
  }

  std::vector<std::vector<ResolvedGroup>> saved;
  // Empty means that saves succeed; any other text is returned as the error of the save.
  std::string save_refusal;
  std::optional<ui::test::WindowWriteLog> log;
};

TEST(TargetChoices, OfferFreeDisplaysAndKeepASavedOneVisible) {
  // Group 1 mirrors SIDE, group 2 is selected and mirrors the disconnected GONE.
  Forms forms({mirror_draft(0, "SIDE"), mirror_draft(1, "GONE")}, 1);
  // Of the three monitors only TV is free for the selected group. The missing GONE gets a place of
  // its own as "Unavailable", and "Stream only" closes the list.
  EXPECT_EQ(forms.window->target_screen_choices(),
            (kind::TextList{"Living room", "Unavailable", "Stream only"}))
      << "DESK is the reference and SIDE another group's";
  EXPECT_EQ(forms.window->target_screen_choice_details(),
            (kind::TextList{"Living room · 2560×1440 · Size unavailable",
                            "Unavailable · Saved target screen",
                            "Stream only · Create a virtual display"}));
  EXPECT_EQ(forms.window->target_screen_index(), 1);
  EXPECT_FALSE(forms.window->stream_only_selected());
  // Being shown is not being usable: the saved id keeps its place in the list, but no sizing can
  // be built for it.
  EXPECT_EQ(error_of(build_draft_sizing_request(forms.drafts()[1], forms.displays())),
            "Target screen is unavailable");

  forms.choose_target("GONE");
  EXPECT_EQ(forms.drafts()[1].target_id, "GONE") << "choosing Unavailable keeps the saved id";

  // The first group's own target is offered to it.
  Forms first({mirror_draft(0, "SIDE"), mirror_draft(1, "TV")}, 0);
  // SIDE is offered because this group itself holds it, TV is left out because the second group
  // does, and DESK because it is the reference.
  EXPECT_EQ(first.window->target_screen_choice_ids(),
            (kind::TextList{"SIDE", std::string(k_stream_only_choice_id)}));
  EXPECT_EQ(first.window->target_screen_index(), 0);
}

TEST(TargetChoices, WithoutDisplaysOnlyStreamOnlyIsOffered) {
  Forms forms({mirror_draft(0, std::nullopt, std::nullopt)}, 0, DisplayList{});
  EXPECT_EQ(forms.window->target_screen_choices(), kind::TextList{"Stream only"});
  EXPECT_TRUE(forms.window->stream_only_selected());
  // The window and the draft differ here: filling the list moved the window to "Stream only" but
  // did not write that into the draft.
  EXPECT_FALSE(forms.drafts()[0].stream_only) << "the draft waits for the next capture";
  EXPECT_EQ(forms.window->reference_choices(), kind::TextList{"Manual"});
  EXPECT_EQ(forms.window->reference_choice_index(), 0);
  // Manual has no id and sits one place after the last one. With no ids that place is 0.
  EXPECT_EQ(selected_reference_choice(*forms.window), k_manual);
}

TEST(ReferenceChoices, NeverOfferTheChosenTargetAndKeepAVanishedReference) {
  Forms forms({mirror_draft(0, "SIDE", ReferenceSource{ReferenceSource::Display{"OLD"}})});
  // Four texts but three ids, since Manual has none. SIDE is missing because it is the target, and
  // the vanished OLD keeps a place so that the saved choice stays selected.
  EXPECT_EQ(forms.window->reference_choices(),
            (kind::TextList{"Desk", "Living room", "Unavailable", "Manual"}));
  EXPECT_EQ(forms.window->reference_choice_ids(), (kind::TextList{"DESK", "TV", "OLD"}));
  EXPECT_EQ(forms.window->reference_choice_details()[2], "Unavailable · Saved reference screen");
  EXPECT_EQ(forms.window->reference_choice_index(), 2);

  // An index of -1 means that nothing is chosen, 3 equals the number of ids and so means Manual,
  // and 0 is the first id.
  forms.window->set_reference_choice_index(-1);
  EXPECT_EQ(selected_reference_choice(*forms.window), std::nullopt);
  forms.window->set_reference_choice_index(3);
  EXPECT_EQ(selected_reference_choice(*forms.window), k_manual);
  forms.window->set_reference_choice_index(0);
  EXPECT_EQ(selected_reference_choice(*forms.window), k_desk);

  // Choosing DESK as the target takes it out of the reference list at once, and SIDE, no longer
  // anyone's target, comes in.
  forms.choose_target("DESK");
  EXPECT_EQ(forms.window->reference_choice_ids(), (kind::TextList{"SIDE", "TV", "OLD"}));
}

TEST(ReferenceChoices, TheTargetShownForAGroupWithoutOneIsNotOffered) {
  Forms forms({mirror_draft(0, std::nullopt, std::nullopt)});
  EXPECT_EQ(forms.window->target_screen_index(), 0) << "the first candidate is shown";
  EXPECT_EQ(forms.window->target_screen_choice_ids()[0], "DESK");
  // The draft has no target, yet DESK is left out: the list goes by the target that the window
  // shows. The first remaining display is then shown as the reference.
  EXPECT_EQ(forms.window->reference_choice_ids(), (kind::TextList{"SIDE", "TV"}));
  EXPECT_EQ(forms.window->reference_choice_index(), 0);
}

TEST(ReferenceGeometry, AReferenceThatIsAlsoTheTargetIsNotSelected) {
  Forms forms({mirror_draft(0, "DESK", std::nullopt)});
  // The lists are written by hand because the normal filling leaves the target out of the
  // references. This puts DESK on both sides, so that the check in reference_display_geometry
  // itself is reached.
  forms.window->set_reference_choice_ids({"DESK"});
  forms.window->set_reference_choice_details({"Desk", "Manual · Enter display geometry"});
  forms.window->set_reference_choice_index(0);
  const GeometryResult found = reference_display_geometry(*forms.window, forms.displays());
  EXPECT_EQ(error_of(found), "Reference display is not selected");
  // The same clash, met from the draft: the default reference DESK is also the target. This path
  // has its own message.
  EXPECT_EQ(error_of(build_draft_sizing_request(mirror_draft(0, "DESK"), forms.displays())),
            "The reference screen is also selected as an output target");
}

TEST(DraftSizing, ChecksInOrder) {
  const DisplayList displays = machine_displays();
  struct Row {
    GroupDraft draft;
    std::string message;
  };
  GroupDraft wide = stream_draft(0);
  // Each of these drafts starts from a complete one and spoils a single choice, so the expected
  // message can come from that choice alone.
  wide.ratio_index = 6;
  GroupDraft turned = stream_draft(0);
  turned.direction_index = -1;
  GroupDraft no_reference = stream_draft(0, std::nullopt);
  GroupDraft manual = stream_draft(0, k_manual);
  GroupDraft tv = mirror_draft(0, "TV");
  GroupDraft tv_reference =
      mirror_draft(0, "DESK", ReferenceSource{ReferenceSource::Display{"TV"}});
  // In the TV rows the other side is DESK, which has a size, so the message tells which side lacks
  // one. The last row differs from a usable draft in letter case alone: unlike saved overrides,
  // drafts match ids exactly.
  const std::vector<Row> rows = {
      {wide, "Choose a supported aspect ratio"},
      {turned, "Choose a supported display orientation"},
      {no_reference, "Choose a reference screen"},
      {manual, "Configure the manual reference geometry"},
      {tv, "Target display physical size is unavailable; choose Manual or reconnect it directly"},
      {tv_reference,
       "Reference display physical size is unavailable; choose Manual or reconnect it directly"},
      {mirror_draft(0, "desk", ReferenceSource{ReferenceSource::Display{"SIDE"}}),
       "Target screen is unavailable"},  // ids are exact here
  };
  for (const Row& row : rows) {
    const auto request = build_draft_sizing_request(row.draft, displays);
    // error() may be read only from a failed result, so the test has to stop here if a request was
    // built.
    ASSERT_FALSE(request) << row.message;
    EXPECT_EQ(request.error(), row.message);
  }
  const auto request = build_draft_sizing_request(mirror_draft(0, "SIDE"), displays);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->alignment, 2u);
  // 60/1 Hz from the monitor becomes 60000 mHz.
  EXPECT_EQ(request->preferred_refresh_millihz, 60000u) << "the current refresh, no EDID one";
}

TEST(SavedScreens, TheCheckBeforeAStartNamesTheGroupByPosition) {
  const DisplayList displays = machine_displays();
  // The message counts places in the list from 1 and ignores draft ids: GONE belongs to the draft
  // with id 9 but stands third, hence "Group 3". The stream-only draft before it has no target to
  // look up, yet still counts.
  EXPECT_EQ(error_of(check_drafts_against_displays(
                {mirror_draft(0, "SIDE"), stream_draft(4), mirror_draft(9, "GONE")}, displays)),
            "Group 3: saved target screen is unavailable");
  EXPECT_EQ(error_of(check_drafts_against_displays(
                {stream_draft(0, ReferenceSource{ReferenceSource::Display{"OLD"}})}, displays)),
            "Group 1: saved reference screen is unavailable");
  // The clash between reference and target is reported without a group number, unlike the missing
  // screens.
  EXPECT_EQ(
      error_of(check_drafts_against_displays({stream_draft(0), mirror_draft(1, "DESK")}, displays)),
      "The reference screen is also selected as an output target");
  EXPECT_TRUE(check_drafts_against_displays({stream_draft(0), mirror_draft(1, "SIDE")}, displays));
  // With no displays at all, the first draft still passes, because it has neither a target nor a
  // reference screen to find. The first failure is therefore in group 2.
  EXPECT_EQ(error_of(check_drafts_against_displays(
                {stream_draft(0, k_manual), mirror_draft(1, "SIDE")}, {})),
            "Group 2: saved target screen is unavailable");
}

TEST(SavedScreens, AVanishedReferenceKeepsTheLastGeometry) {
  std::vector<GroupDraft> drafts = {mirror_draft(0, "SIDE")};
  // The first refresh, with DESK present, fills both the geometry and the sizing. Without it there
  // would be nothing for the second refresh to keep.
  refresh_draft_sizing_requests(drafts, machine_displays());
  ASSERT_TRUE(drafts[0].reference_geometry);
  const auto geometry = drafts[0].reference_geometry;
  ASSERT_TRUE(drafts[0].stored_sizing);
  DisplayList without_desk = machine_displays();
  // DESK is the first entry of the list, so this removes the reference and leaves the target SIDE
  // connected.
  without_desk.erase(without_desk.begin());
  refresh_draft_sizing_requests(drafts, without_desk);
  EXPECT_EQ(drafts[0].reference_geometry, geometry);
  EXPECT_EQ(drafts[0].reference_source, k_desk);
  EXPECT_TRUE(drafts[0].stored_sizing) << "a request that cannot be built keeps the old one";
}

TEST(GeometryPreview, AnInvalidConfigurationShowsThePreviewButCannotBeSaved) {
  Forms forms({mirror_draft(0, "SIDE")});
  EXPECT_TRUE(forms.window->geometry_savable());
  EXPECT_EQ(forms.window->status_detail(), "Ready to start");
  const std::string planned = forms.window->preview_resolution_text();
  EXPECT_EQ(forms.window->preview_mode_text(), "Planned · 60 Hz");
  forms.window->set_config_invalid(true);
  // The flag alone does not update the other values; they are worked out again when the choices
  // are rebuilt.
  forms.push();
  EXPECT_TRUE(forms.window->geometry_ready());
  EXPECT_EQ(forms.window->preview_resolution_text(), planned);
  // Saving is the one thing blocked. The plan is still computed and its inputs still count as
  // ready, so the user sees the same preview as before.
  EXPECT_FALSE(forms.window->geometry_savable());
  EXPECT_TRUE(forms.window->geometry_inputs_ready());
}

TEST(ManualReferenceForm, ShowsWhatIsMissingOrWrong) {
  Forms forms({mirror_draft(0, "SIDE", k_manual)});
  ASSERT_TRUE(forms.window->manual_reference_selected());
  forms.window->open_manual_reference_page();
  EXPECT_EQ(forms.window->current_page(), 3);
  EXPECT_EQ(forms.window->manual_form_title(), "Enter display measurements");
  EXPECT_EQ(forms.window->manual_form_subtitle(),
            "Enter pixels, diagonal inches, and aspect ratio");
  // The three measurements are still empty. The save has to refuse them itself and stay on the
  // page, numbered 3.
  forms.window->save_manual_reference();
  EXPECT_TRUE(forms.saved.empty()) << "an incomplete form saves nothing";
  EXPECT_EQ(forms.window->current_page(), 3);

  forms.window->set_reference_width_text("25");
  forms.window->set_reference_height_text("1440");
  forms.window->set_reference_diagonal_text("500");
  forms.window->manual_reference_edited();
  // "25" is taken as the start of "2560". The completion is just the part not yet typed, "60", so
  // typed text and completion together give the suggestion.
  EXPECT_EQ(forms.window->reference_width_suggestion(), "2560");
  EXPECT_EQ(forms.window->reference_width_completion(), "60");
  EXPECT_EQ(forms.window->manual_form_title(), "Check the values");
  // The diagonal of 500 is over the limit of 393.7, and its message is the one shown although the
  // width is still unfinished.
  EXPECT_EQ(forms.window->config_error_text(),
            "Reference diagonal must be between 0.4 and 393.7 inches");

  // A plan larger than any virtual display: the form refuses it before the save would.
  forms.window->set_reference_width_text("99999");
  forms.window->set_reference_diagonal_text("27");
  forms.window->manual_reference_edited();
  EXPECT_EQ(forms.window->manual_form_title(), "Check the values");
  // Here each field can be read, but the planned size passes the 16384 limit, so the error comes
  // from the plan and not from a field.
  EXPECT_EQ(forms.window->config_error_text(), "virtual dimensions must be between 1 and 16384");
  EXPECT_FALSE(forms.window->geometry_savable());
  forms.window->save_manual_reference();
  EXPECT_TRUE(forms.saved.empty()) << "a plan no virtual display can take saves nothing";
  EXPECT_EQ(forms.window->current_page(), 3);

  forms.window->set_reference_width_text("2560");
  forms.window->set_reference_diagonal_text("27");
  // Picking a preset runs the same check as typing does: the values just set are good, so the form
  // becomes savable without a separate edit call.
  forms.window->manual_reference_preset_picked();
  EXPECT_TRUE(forms.window->geometry_savable());
  EXPECT_EQ(forms.window->manual_form_subtitle().substr(0, 6), "Scale ");
  forms.window->save_manual_reference();
  ASSERT_EQ(forms.saved.size(), 1u);
  EXPECT_EQ(forms.window->current_page(), 0);
  // A reference into saved. It stays valid because no further save follows that could make the
  // vector grow and move its entries.
  const auto& group = forms.saved[0][0].group;
  EXPECT_EQ(group.reference_source, k_manual);
  ASSERT_TRUE(group.sizing);
  EXPECT_EQ(group.sizing->reference.native_pixels, (virtual_display::PixelSize{2560, 1440}));
  // The draft must hold the same geometry that was handed to the save, or the next preview would
  // start from other values.
  EXPECT_EQ(forms.drafts()[0].reference_geometry, group.sizing->reference);
}

TEST(ManualReferenceForm, AnEditFromTheMainViewSavesAsItStands) {
  Forms forms({mirror_draft(0, "SIDE")});
  // Manual stands right after the last display id, so its index equals the number of ids.
  forms.window->set_reference_choice_index(
      static_cast<kind::Int>(forms.window->reference_choice_ids().size()));  // Manual
  // The same handler as on the manual page, where an edit just refreshes the preview. From the
  // main view it saves at once, with the measurements still missing.
  forms.window->manual_reference_edited();
  ASSERT_EQ(forms.saved.size(), 1u) << "no validity check off the manual page";
  EXPECT_EQ(forms.drafts()[0].reference_source, k_manual);
  // A change of source leaves no stored sizing, since one made for DESK would not fit Manual. This
  // is unlike a reference that has merely been unplugged, whose sizing is kept.
  EXPECT_FALSE(forms.drafts()[0].stored_sizing) << "no geometry for the new reference yet";
}

TEST(StreamScreenForm, PreviewShowsTheFirstProblem) {
  Forms manual({stream_draft(0, k_manual)});
  manual.window->open_stream_screen_page();
  EXPECT_EQ(manual.window->current_page(), 2);
  // The draft's own fields are fine; what is missing is the manual geometry they would be measured
  // against. The form names that and refuses the save.
  EXPECT_EQ(manual.window->stream_form_error(), "Enter the reference display measurements");
  manual.window->save_stream_screen();
  EXPECT_TRUE(manual.saved.empty());
  EXPECT_EQ(manual.window->current_page(), 2);

  Forms forms({stream_draft(0)});
  forms.window->open_stream_screen_page();
  EXPECT_EQ(forms.window->stream_form_error(), "");
  // Title and resolution of the last good preview, copied so that they can be compared after the
  // failed edit.
  const std::string title = forms.window->stream_form_title();
  const std::string planned = forms.window->preview_resolution_text();
  forms.window->set_stream_diagonal_text("");
  forms.window->stream_screen_edited();
  EXPECT_EQ(forms.window->stream_form_error(), "Enter a valid diagonal in inches");
  EXPECT_EQ(forms.window->stream_form_title(), title) << "a failure leaves the preview";
  EXPECT_EQ(forms.window->preview_resolution_text(), planned);
  forms.window->save_stream_screen();
  EXPECT_TRUE(forms.saved.empty());

  forms.window->set_stream_diagonal_text("15.6");
  // The spaces are there on purpose. The labels below repeat the text as typed, giving " 60  Hz"
  // with two spaces, while the saved rate is parsed to 60000 mHz.
  forms.window->set_stream_refresh_text(" 60 ");
  forms.window->set_stream_width_text("2560");
  forms.window->stream_screen_edited();
  EXPECT_EQ(forms.window->stream_form_error(), "");
  // 2560 × 1080 divided by the common factor 40 gives 64:27.
  EXPECT_EQ(forms.window->stream_form_note(), "64:27");
  EXPECT_TRUE(forms.window->stream_form_subtitle().starts_with(" 60  Hz · "))
      << forms.window->stream_form_subtitle();
  EXPECT_TRUE(forms.window->preview_mode_text().ends_with(" ·  60  Hz"))
      << forms.window->preview_mode_text();
  forms.window->save_stream_screen();
  ASSERT_EQ(forms.saved.size(), 1u);
  EXPECT_EQ(forms.window->current_page(), 0);
  // The pointer is null when the route is not stream-only, so it is checked before it is followed.
  const auto* route = forms.saved[0][0].group.route.stream_only();
  ASSERT_TRUE(route);
  EXPECT_EQ(route->screen.width, 2560u);
  EXPECT_EQ(route->screen.refresh_millihz, 60000u);
  EXPECT_TRUE(forms.saved[0][0].planned_mode);
}

TEST(StreamScreenForm, AFailedSaveKeepsThePageAndSaysWhy) {
  Forms forms({stream_draft(0)});
  forms.save_refusal = "The configuration is read-only";
  forms.window->open_stream_screen_page();
  forms.window->save_stream_screen();
  // The one entry is the refused attempt. It shows that the form was valid and that the error came
  // from the save callback.
  EXPECT_EQ(forms.saved.size(), 1u);
  EXPECT_EQ(forms.window->current_page(), 2);
  EXPECT_EQ(forms.window->stream_form_error(), "The configuration is read-only");
}

TEST(FormHandlers, DoNothingOnceTheWindowIsGone) {
  Forms forms({stream_draft(0)});
  // The weak handle is made while the window still exists; afterwards it no longer leads to one.
  const WeakWindow weak(forms.window);
  // The log was built on the window, so it is dropped first.
  forms.log.reset();
  forms.window.reset();
  // The handlers are called directly, because there is no window left to call them through. Each
  // has to return without saving or queuing work on the loop.
  handle_open_stream_screen_page(weak, forms.context);
  handle_save_stream_screen(weak, forms.context);
  handle_save_manual_reference(weak, forms.context);
  handle_target_screen_selected(weak, forms.context);
  handle_mapping_choice_changed(weak, forms.context);
  EXPECT_TRUE(forms.saved.empty());
  EXPECT_EQ(forms.loop->pending(), 0u);
}

}  // namespace
}  // namespace zavo::ui::shell
