// The save of the drafts into the profile store on the simulated machine, with the busy flag
// that the profile section shows.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "config/document.h"
#include "config/store_paths.h"
#include "controller/messages.h"
#include "platform/sim/machine.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/drafts/profile_save.h"
#include "ui/shell/fake_ui_loop.h"
#include "ui/shell/handlers.h"
#include "ui/shell/shell_desk.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;
using Model = QuickAccessWindowModel;

// Must stay under the LOCALAPPDATA value that the fixture sets below. If the two drift apart, the
// seeded file is no longer the one that the shell loads and saves.
constexpr const char* k_store = "C:\\Users\\ada\\AppData\\Local\\ZAVO\\config-profiles-v1.json";

// Starts with the file and the UI state in agreement: both hold profile "work" at revision 4. A
// test that wants a refused save breaks that agreement itself, by changing the revision held in
// the state.
struct Store : test::ShellDesk {
  Store() {
    machine.set_variable("LOCALAPPDATA", "C:\\Users\\ada\\AppData\\Local");
    config::ConfigProfiles profiles;
    profiles.active_profile = "work";
    profiles.profiles.push_back({"work", 4, config::default_app_config()});
    machine.files().put_file(k_store, config::render_config_profiles(profiles));
    {
      // The guard ends with this block, so the revision is unlocked again before the handlers are
      // registered.
      auto revision = lock_config_profile_revision(*context.state.config_profile_revision);
      revision->id = "work";
      revision->revision = 4;
    }
    GroupDraft stream = default_group_draft(6);
    stream.stream_only = true;
    lock_group_drafts(*context.state.group_drafts)->drafts = {default_group_draft(2), stream};
    // A position in the draft list, not a group id: position 1 is the stream-only draft, whose id
    // is 6.
    lock_active_group(*context.state.active_group)->index = 1;
    register_ui_handlers(window, context);
  }

  // Reads the file anew on each call, so it shows what was really written. A parse error is
  // recorded as a failure and an empty profile comes back, because a function with a return value
  // cannot use the ASSERT macros.
  config::ConfigProfile stored() {
    auto parsed = config::parse_config_profiles(machine.files().contents(k_store).value_or(""));
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
    return parsed ? parsed->profiles.at(0) : config::ConfigProfile{};
  }
  // The window's list of groups saved as they stand (the rendering change takes them all).
  void save() { window->rendering_settings_changed(); }
};

TEST(DraftSave, WritesTheGroupsAndTheSelectionUnderTheRevisionCheck) {
  Store store;
  // The selected draft is stream only, so the drop-down offers that one choice at index 0 and the
  // window agrees with the draft when the save happens.
  store.window->set_target_screen_choice_ids({std::string(k_stream_only_choice_id)});
  store.window->set_target_screen_index(0);
  store.save();
  const config::ConfigProfile saved = store.stored();
  EXPECT_EQ(saved.revision, 5u);
  ASSERT_EQ(saved.config.groups.size(), 2u);
  EXPECT_EQ(saved.config.groups[0].id, 2u);
  EXPECT_TRUE(saved.config.groups[1].route.stream_only());
  // The selection is stored as an id: position 1 in the drafts becomes group id 6.
  EXPECT_EQ(saved.config.selected_group_id, 6u);
  // The revision in the state has to follow the file from 4 to 5. If it stayed at 4, the next save
  // would be refused as a change made elsewhere.
  EXPECT_EQ(lock_config_profile_revision(*store.context.state.config_profile_revision)->revision,
            5u);

  // Busy for 800 ms after the save, unless a newer action took the flag over.
  test::expect_delayed_release(store);

  // Counted from this save, its release is due at 800 ms and that of the save at 400 ms is due at
  // 1200 ms. At 800 ms the flag must still be set, since the later save owns it by then.
  store.save();
  store.loop->advance(400ms);
  store.save();  // a second save within the delay
  store.loop->advance(400ms);
  store.loop->run_turn();
  EXPECT_TRUE(store.window->profile_action_busy()) << "the first save's release is stale";
  store.loop->advance(400ms);
  store.loop->run_turn();
  EXPECT_FALSE(store.window->profile_action_busy());
  // The first save gave revision 5, and the two saves of the timing check add one each.
  EXPECT_EQ(store.stored().revision, 7u);
}

TEST(DraftSave, AProfileChangedElsewhereIsNotOverwritten) {
  Store store;
  // Pretends that the UI loaded an older revision: 3 here against the 4 in the file. Both numbers
  // come back in the message below.
  lock_config_profile_revision(*store.context.state.config_profile_revision)->revision = 3;
  const auto before = store.machine.files().contents(k_store);
  store.save();
  // Compares the whole text of the file, so a rewrite with the same revision number would show as
  // well.
  EXPECT_EQ(store.machine.files().contents(k_store), before);
  EXPECT_FALSE(store.window->profile_action_busy()) << "released at once";
  const std::string message =
      "config profile work changed from revision 3 to 4; reload before saving";
  EXPECT_EQ(store.window->config_error_text(), message);
  EXPECT_EQ(store.window->error_text(), "Couldn’t save mapping groups: " + message);
  EXPECT_EQ(store.window->status_detail(), "Mapping group changes were not saved");
}

TEST(DraftSave, ASelectionPastTheEndIsRefusedWithoutTouchingTheBusyFlag) {
  Store store;
  UiHandlerContext context = store.context;
  std::vector<ResolvedGroup> groups = {*resolve_group_draft(default_group_draft(0), 1)};
  // Called directly rather than through a window event, so that a position outside the list can be
  // passed: with one group, position 0 is the last valid one and 1 is past the end.
  const auto saved = save_drafts_to_active_profile(*store.window, context, groups, 1);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "The selected mapping group no longer exists");
  EXPECT_FALSE(store.window->profile_action_busy());
  EXPECT_EQ(store.stored().revision, 4u);
}

config::ConfigProfiles whole_store(Store& store) {
  return *config::parse_config_profiles(store.machine.files().contents(k_store).value_or(""));
}

void forbid_writes(Store& store) {
  // Fails the first creation of a file and those after it, so a second attempt within the same
  // action cannot succeed either.
  store.machine.faults().fail_from(platform::sim::k_files_create_new, 1,
                                   platform::k_error_access_denied);
}

TEST(StorePreferences, MapOnLoginIsShownOnlyOnceSaved) {
  Store store;
  store.window->auto_map_on_login_toggled(true);
  EXPECT_TRUE(store.window->map_on_login_enabled());
  EXPECT_TRUE(whole_store(store).auto_map_on_login);

  forbid_writes(store);
  // The switch asks for false while the store cannot be written, so both the window and the store
  // have to keep the true of the first toggle.
  store.window->auto_map_on_login_toggled(false);
  EXPECT_TRUE(store.window->map_on_login_enabled()) << "left as it was";
  EXPECT_TRUE(store.window->error_text().starts_with("Couldn’t save login preference: "))
      << store.window->error_text();
  EXPECT_TRUE(whole_store(store).auto_map_on_login);
}

TEST(StorePreferences, DismissingTheIntroHidesItForGood) {
  // The intro must go away in both passes; what differs is the stored preference and the error
  // line.
  for (bool writable : {true, false}) {
    Store store;
    if (!writable) forbid_writes(store);
    store.context.values.launch_intro_pending->store(true);
    store.window->set_launch_intro_visible(true);
    // The counter outlives a single Store and the second pass starts from a raised value, so the
    // check compares with the value read just before the click.
    const std::uint64_t generation = launch_intro_generation.load();
    store.window->intro_dismiss_clicked();
    EXPECT_FALSE(store.window->launch_intro_visible());
    EXPECT_FALSE(store.context.values.launch_intro_pending->load());
    EXPECT_EQ(launch_intro_generation.load(), generation + 1);
    EXPECT_EQ(whole_store(store).launch_intro_disabled, writable);
    EXPECT_EQ(store.window->error_text().starts_with("Couldn’t save the launch logo preference: "),
              !writable)
        << store.window->error_text();
  }
}

}  // namespace
}  // namespace zavo::ui::shell
