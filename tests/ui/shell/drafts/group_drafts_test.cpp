// The mapping-group handlers on the real window model: selection, stepping, adding and removing
// groups, rendering changes, and the save after each of them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/text.h"
#include "controller/messages.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/handlers.h"
#include "ui/shell/shell_desk.h"
#include "ui/support/window_write_log.h"

namespace zavo::ui::shell {
namespace {

using config::ReferenceSource;
using Model = QuickAccessWindowModel;

// Fires the mapping-group events of a real window and checks what they leave in the drafts, the
// selection, the window and the recorded saves. The fixture fills the presenter state under its
// locks, registers the handlers, brings the window in line with the selected draft and starts the
// write log last. Selecting a group takes the window's fields into the old draft, moves the
// selection, shows the new draft and saves all the groups. The window must therefore match the
// selected draft before an event fires, or stale fields would end up in it.
struct Save {
  std::vector<std::uint32_t> ids;
  std::size_t selected;
};

controller::DisplayEntry display(const char* id) {
  controller::DisplayEntry entry;
  entry.id = id;
  // The diagonal is about 27 inches, which the capture test expects to see as the label of a group
  // that targets this display.
  entry.effective_physical_size = {597.0, 336.0};
  entry.edid_physical_size = entry.effective_physical_size;
  entry.native_width = 2560;
  entry.native_height = 1440;
  entry.current_refresh_millihz = 60000;
  return entry;
}

// A shell whose drafts are stream-only groups with the given ids; the window shows the target
// list "DISPLAY1", "Stream only" with the stream-only entry chosen, as the selected group would.
struct Groups : test::ShellDesk {
  explicit Groups(std::vector<std::uint32_t> ids, std::size_t selected = 0)
      : ShellDesk(test::without_machine) {
    context.save_drafts = [this](const std::vector<ResolvedGroup>& groups,
                                 std::size_t at) -> Status<> {
      Save save{{}, at};
      // Ids and selected index are enough to show which groups were saved and in what order; the
      // save itself always succeeds.
      for (const auto& group : groups) save.ids.push_back(group.group.id);
      saves.push_back(save);
      return {};
    };
    {
      // The inner scope releases the drafts before the display metadata is locked below. Taking
      // the metadata with the drafts still held would end the process as out of order.
      auto drafts = lock_group_drafts(*context.state.group_drafts);
      for (std::uint32_t id : ids) {
        GroupDraft draft = default_group_draft(id);
        draft.stream_only = true;
        // The diagonal identifies the group: id 2 gets 22, so its label reads 22″.
        draft.diagonal_text = to_decimal(20 + id);
        drafts->drafts.push_back(draft);
      }
    }
    // The guards here and on the next line are temporaries, released at the end of each statement,
    // so no two locks are held together.
    lock_active_group(*context.state.active_group)->index = selected;
    lock_display_metadata(*context.state.display_metadata)->entries = {display("DISPLAY1")};
    register_ui_handlers(window, context);
    show(selected);
    // Started after the setup, so a test that expects no writes sees only those of the event it
    // fires.
    log.emplace(*window);
  }

  // What the window would show for the draft at `index`.
  void show(std::size_t index) {
    // The handlers read the target from the chosen place in this list, where entry 1 is
    // stream-only. Without these values the next capture would overwrite the draft with whatever
    // the window happened to hold.
    window->set_target_screen_choice_ids({"DISPLAY1", std::string(k_stream_only_choice_id)});
    window->set_target_screen_index(1);
    window->set_stream_diagonal_text(drafts()[index].diagonal_text);
  }

  // Returns a copy, and the lock is gone once it is returned. Do not call this while holding the
  // drafts lock, since a second take on the same thread ends the process.
  std::vector<GroupDraft> drafts() {
    return lock_group_drafts(*context.state.group_drafts)->drafts;
  }
  std::size_t selected() { return lock_active_group(*context.state.active_group)->index; }
  std::vector<std::uint32_t> ids() {
    std::vector<std::uint32_t> out;
    for (const auto& draft : drafts()) out.push_back(draft.id);
    return out;
  }

  std::vector<Save> saves;
  std::optional<ui::test::WindowWriteLog> log;
};

TEST(GroupSelection, SelectingCapturesTheOldGroupAndShowsTheNewOne) {
  Groups groups({0, 1, 2});
  // The edit exists only in the window at this point; selecting another group is what carries it
  // into draft 0.
  groups.window->set_stream_width_text("1920");
  groups.window->select_mapping_group(2);
  EXPECT_EQ(groups.selected(), 2u);
  EXPECT_EQ(groups.drafts()[0].width_text, "1920") << "the old group kept the edit";
  // Draft 2 was never edited, so its width is the default 3840 and its diagonal 20 + 2. Seeing
  // 1920 here would mean the old group's text had stayed on screen.
  EXPECT_EQ(groups.window->stream_width_text(), "3840");
  EXPECT_EQ(groups.window->stream_diagonal_text(), "22");
  EXPECT_EQ(groups.window->selected_group_index(), 2);
  EXPECT_EQ(groups.window->group_strip_names(), (kind::TextList{"20″", "21″", "22″"}));
  ASSERT_EQ(groups.saves.size(), 1u);
  EXPECT_EQ(groups.saves[0].selected, 2u);
  EXPECT_EQ(groups.saves[0].ids, (std::vector<std::uint32_t>{0, 1, 2}));

  // Out of range: nothing at all.
  groups.log->clear();
  // Index 3 is one past the last of three groups. The log was cleared so that even a rewrite of
  // unchanged values would show.
  groups.window->select_mapping_group(3);
  groups.window->select_mapping_group(-1);
  EXPECT_TRUE(groups.log->writes().empty());
  EXPECT_EQ(groups.saves.size(), 1u);
}

TEST(GroupSelection, SteppingStopsAtTheEnds) {
  struct Row {
    std::size_t from;
    int direction;
    std::size_t to;
  };
  // A step past either end stays at that end and does not wrap, and a step of 0 stays put. From 1
  // by -5 lands on 0: a large step is neither refused nor carried out of range.
  for (const Row& row : std::vector<Row>{{0, -1, 0}, {2, 1, 2}, {0, 0, 0}, {1, 1, 2}, {1, -5, 0}}) {
    Groups groups({0, 1, 2}, row.from);
    groups.window->step_mapping_group(row.direction);
    EXPECT_EQ(groups.selected(), row.to) << row.from << " by " << row.direction;
  }
}

TEST(GroupList, RemovingKeepsASensibleSelection) {
  struct Row {
    std::size_t count, selected;
    int removed;
    std::vector<std::uint32_t> ids;
    std::size_t now_selected;
    bool saved;
  };
  const std::vector<Row> rows = {
      {3, 2, 2, {0, 1}, 1, true},      // the selected last: the new last
      {3, 2, 0, {1, 2}, 1, true},      // one before the selection: the same group
      {3, 0, 0, {1, 2}, 0, true},      // the selected first: the next one
      {3, 0, 2, {0, 1}, 0, true},      // one after the selection
      {1, 0, 0, {0}, 0, false},        // the only group stays
      {3, 1, 7, {0, 1, 2}, 1, false},  // no such group
      {3, 1, -1, {0, 1, 2}, 1, false},
  };
  for (const Row& row : rows) {
    std::vector<std::uint32_t> ids;
    // Ids equal the starting positions, so the ids left over show exactly which group was removed,
    // and the selected position can be traced to its group.
    for (std::uint32_t i = 0; i < row.count; ++i) ids.push_back(i);
    Groups groups(ids, row.selected);
    groups.window->confirm_remove_mapping_group(row.removed);
    EXPECT_EQ(groups.ids(), row.ids) << row.count << "/" << row.selected << " -" << row.removed;
    EXPECT_EQ(groups.selected(), row.now_selected);
    EXPECT_EQ(groups.saves.size(), row.saved ? 1u : 0u);
    // A refused removal must not even refresh the window, let alone save.
    if (!row.saved) {
      EXPECT_TRUE(groups.log->writes().empty());
    }
  }
}

TEST(GroupList, AddingTakesTheSmallestFreeIdUpToSixteenGroups) {
  // Ids 0, 1 and 3 leave 2 as the smallest free one. The new group goes to the end of the list and
  // is not sorted by id, so it is selected at position 3.
  Groups groups({0, 1, 3});
  groups.window->add_mapping_group();
  EXPECT_EQ(groups.ids(), (std::vector<std::uint32_t>{0, 1, 3, 2}));
  EXPECT_EQ(groups.selected(), 3u);
  EXPECT_EQ(groups.window->group_count(), 4);
  // The existing groups are all stream-only and occupy no display, so the only one in the list is
  // still available.
  EXPECT_EQ(groups.drafts()[3].target_id, "DISPLAY1") << "the free display";
  ASSERT_EQ(groups.saves.size(), 1u);
  EXPECT_EQ(groups.saves[0].selected, 3u);

  std::vector<std::uint32_t> full;
  // The ids run from 15 down to 0, so the list is full although its last id is the smallest.
  for (std::uint32_t i = 0; i < 16; ++i) full.push_back(15 - i);
  Groups sixteen(full);
  sixteen.window->add_mapping_group();
  EXPECT_EQ(sixteen.drafts().size(), 16u);
  EXPECT_TRUE(sixteen.log->writes().empty()) << "nothing shown";
  EXPECT_TRUE(sixteen.saves.empty());
}

TEST(GroupCapture, TheStreamOnlyChoiceClearsTheTarget) {
  Groups groups({0, 1});
  {
    // This lock must be gone before the event fires, because the handler locks the drafts itself.
    // The draft now targets DISPLAY1 while the window still shows stream-only, and the capture has
    // to follow the window.
    auto drafts = lock_group_drafts(*groups.context.state.group_drafts);
    drafts->drafts[0].stream_only = false;
    drafts->drafts[0].target_id = "DISPLAY1";
  }
  groups.window->rendering_settings_changed();
  EXPECT_TRUE(groups.drafts()[0].stream_only);
  EXPECT_FALSE(groups.drafts()[0].target_id);

  // Entry 0 is DISPLAY1. The label must then come from that display's size, 27″, and no longer
  // from the group's own diagonal of 20.
  groups.window->set_target_screen_index(0);
  groups.window->rendering_settings_changed();
  EXPECT_FALSE(groups.drafts()[0].stream_only);
  EXPECT_EQ(groups.drafts()[0].target_id, "DISPLAY1");
  EXPECT_EQ(groups.drafts()[0].label, "27″");
  EXPECT_EQ(groups.saves.size(), 2u);
}

TEST(GroupCapture, SamplingIsStoredOnlyWhenItDiffersFromTheDefault) {
  Groups groups({0});
  groups.context.sampling_default = true;
  // The fixture registered the handlers before the default was changed, so they are registered
  // again with the updated context.
  register_ui_handlers(groups.window, groups.context);
  groups.window->set_group_high_performance_sampling(true);
  groups.window->rendering_settings_changed();
  EXPECT_FALSE(groups.drafts()[0].high_performance_sampling) << "the default stays unset";
  groups.window->set_group_high_performance_sampling(false);
  groups.window->set_group_full_frame_copy(true);
  groups.window->rendering_settings_changed();
  // The draft holds an optional: unset means "use the default", and false is a choice of its own.
  // Comparing with false also fails for an unset value, so this proves that the choice was stored.
  EXPECT_EQ(groups.drafts()[0].high_performance_sampling, false);
  EXPECT_TRUE(groups.drafts()[0].full_frame_copy);
}

TEST(GroupCapture, RenderingChangesWaitWhileAMappingRunsOrIsBusy) {
  for (int which = 0; which < 2; ++which) {
    // A fresh fixture for each flag shows that running alone and busy alone are each enough to
    // hold the change back.
    Groups groups({0});
    (which == 0 ? groups.window->set_mapping_running(true) : groups.window->set_mapping_busy(true));
    groups.window->set_group_static_refresh(true);
    groups.window->rendering_settings_changed();
    EXPECT_FALSE(groups.drafts()[0].static_refresh);
    EXPECT_TRUE(groups.saves.empty());
  }
}

TEST(GroupSave, AnInvalidConfigurationRefusesEveryEdit) {
  // Each edit would be valid with two groups and the first selected, so the refusal can only come
  // from the invalid configuration.
  const std::vector<std::function<void(Model&)>> edits = {
      [](Model& m) { m.select_mapping_group(1); }, [](Model& m) { m.step_mapping_group(1); },
      [](Model& m) { m.add_mapping_group(); }, [](Model& m) { m.confirm_remove_mapping_group(1); },
      [](Model& m) { m.rendering_settings_changed(); }};
  for (const auto& edit : edits) {
    Groups groups({0, 1});
    groups.window->set_config_invalid(true);
    edit(*groups.window);
    EXPECT_TRUE(groups.saves.empty());
    // The failure shows in three places: a short status, the bare reason as the configuration
    // error, and the two joined in the error text.
    EXPECT_EQ(groups.window->status_detail(), "Mapping group changes were not saved");
    EXPECT_EQ(groups.window->config_error_text(),
              "The saved configuration is invalid; reset or repair it before saving");
    EXPECT_EQ(groups.window->error_text(),
              "Couldn’t save mapping groups: The saved configuration is invalid; reset or "
              "repair it before saving");
  }
}

TEST(GroupSave, TheFirstDraftThatDoesNotResolveIsReported) {
  Groups groups({0, 1, 2});
  {
    auto drafts = lock_group_drafts(*groups.context.state.group_drafts);
    // The broken draft is neither the selected group nor the one about to be selected. A save
    // resolves every group, so it still stops this one.
    drafts->drafts[1].refresh_text = "0";
  }
  groups.window->select_mapping_group(2);
  EXPECT_TRUE(groups.saves.empty());
  // Outputs are counted from 1, so this is the draft at index 1 and not the group with index 2
  // that was just selected.
  EXPECT_EQ(groups.window->config_error_text(), "Output 2: Refresh rate must be a positive number");
  EXPECT_EQ(groups.window->error_text(),
            "Couldn’t save mapping groups: Output 2: Refresh rate must be a positive number");
  EXPECT_EQ(groups.selected(), 2u) << "the edit stays in memory";
}

TEST(GroupHandlers, DoNothingOnceTheWindowIsGone) {
  Groups groups({0, 1});
  // The handlers are called directly below, because the window that would raise these events is
  // gone. The drafts and the selection live in the context, so they can still be read afterwards.
  const WeakWindow weak(groups.window);
  groups.log.reset();
  groups.window.reset();
  handle_select_mapping_group(weak, groups.context, 1);
  handle_add_mapping_group(weak, groups.context);
  handle_remove_mapping_group(weak, groups.context, 0);
  EXPECT_EQ(groups.ids(), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(groups.selected(), 0u);
}

TEST(ProfileDraftsTest, LoadingSharesOneReferenceAndFindsTheSelectedGroup) {
  config::ConfigProfile profile;
  profile.id = "work";
  profile.revision = 7;
  // The ids are out of order, so a position cannot be mistaken for an id: 4 is at 0, 9 at 1 and 2
  // at 2.
  for (std::uint32_t id : {4u, 9u, 2u}) {
    config::GroupConfig group;
    group.id = id;
    // The first group, which ends up selected, gets no manual reference. It has to take the one
    // the other two share.
    if (id != 4) group.reference_source = ReferenceSource{ReferenceSource::Manual{}};
    profile.config.groups.push_back(group);
  }
  const ProfileDrafts first = drafts_from_profile(profile);
  EXPECT_EQ(first.selected, 0u);
  EXPECT_EQ(first.profile_id, "work");
  EXPECT_EQ(first.revision, 7u);
  for (const GroupDraft& draft : first.drafts) {
    EXPECT_EQ(draft.reference_source, ReferenceSource{ReferenceSource::Manual{}});
  }
  profile.config.selected_group_id = 2;
  EXPECT_EQ(drafts_from_profile(profile).selected, 2u);
  // No group has id 5, so the selection falls back to the first group and loading does not fail.
  profile.config.selected_group_id = 5;
  EXPECT_EQ(drafts_from_profile(profile).selected, 0u);
}

}  // namespace
}  // namespace zavo::ui::shell
