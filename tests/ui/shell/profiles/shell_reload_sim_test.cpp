// A profile change while a mapping runs, on the real controller thread and the simulated
// machine: the mapping stops, the new profile is loaded once it has stopped, and it starts again
// with the new profile's groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/document.h"
#include "config/profile_operations.h"
#include "config/store_paths.h"
#include "support/log_capture.h"
#include "ui/shell/controller_bench.h"
#include "ui/shell/profiles/config_reload.h"

namespace zavo::ui::shell {
namespace {

using controller::Headline;

// Sits under the LOCALAPPDATA set in SetUp, which also decides where the switch in the test below
// finds the store.
constexpr const char* k_store = "C:\\Users\\ada\\AppData\\Local\\ZAVO\\config-profiles-v1.json";

// A stream-only group sized against the display `reference`.
config::GroupConfig stream_group(std::uint32_t id, const std::string& reference) {
  config::GroupConfig group;
  group.id = id;
  config::StoredStreamScreenConfig screen;
  screen.width = 1920;
  screen.height = 1080;
  screen.diagonal_inches = 15.6;
  // In thousandths of a hertz, so this is 60 Hz.
  screen.refresh_millihz = 60000;
  screen.aspect_ratio = {16, 9};
  group.route.value = config::GroupRouteConfig::StreamOnly{screen};
  group.reference_source = config::ReferenceSource{config::ReferenceSource::Display{reference}};
  return group;
}

// Puts a recording step in front of the reload that the shell performs once a mapping has stopped.
// Each entry tells whether the window still showed a running or busy mapping at that moment.
class ReloadOnController : public test::ShellControllerBench {
 protected:
  void SetUp() override {
    config::testing::start_logging();
    machine.set_variable("LOCALAPPDATA", "C:\\Users\\ada\\AppData\\Local");
    config::ConfigProfiles profiles;
    profiles.active_profile = "work";
    // The profiles differ in their group id, 0 for "work" and 4 for "home", so the draft ids alone
    // tell which one is loaded.
    for (auto [name, id] : {std::pair{"work", 0u}, std::pair{"home", 4u}}) {
      config::AppConfig app = config::default_app_config();
      app.groups = {stream_group(id, target(0))};
      app.selected_group_id = id;
      profiles.profiles.push_back({name, 1, app});
    }
    machine.files().put_file(k_store, config::render_config_profiles(profiles));
    context.platform = &machine.platform();
    start_shell();
    // Notes the state before the reload, because the reload itself may change what the window
    // shows.
    seams->apply_config_reload = [this](QuickAccessWindowModel& shown) {
      reloaded_while_active.push_back(shown.mapping_running() || shown.mapping_busy());
      return apply_config_reload(weak, context);
    };
  }

  std::vector<std::uint32_t> draft_ids() {
    std::vector<std::uint32_t> ids;
    for (const GroupDraft& draft : lock_group_drafts(*context.state.group_drafts)->drafts) {
      ids.push_back(draft.id);
    }
    return ids;
  }
  // The headline alone is not enough: the window can say "Running" while it is still busy with the
  // start.
  bool running_idle() { return window->status_headline() == "Running" && !window->mapping_busy(); }

  std::vector<bool> reloaded_while_active;
};

TEST_F(ReloadOnController, ASwitchWhileMappingStopsReloadsAfterTheStopAndStartsOnce) {
  controller::request_display_discovery(context.client);
  ASSERT_TRUE(pump_until(
      [&] { return !lock_display_metadata(*context.state.display_metadata)->entries.empty(); }));
  // This first load calls the function directly and not through the seam, so it leaves no entry in
  // reloaded_while_active.
  ASSERT_TRUE(apply_config_reload(weak, context)) << window->error_text();
  ASSERT_EQ(draft_ids(), std::vector<std::uint32_t>{0});
  window->start_mapping_requested();
  ASSERT_TRUE(pump_until([&] { return running_idle(); }))
      << window->status_headline() << " / " << window->error_text();

  // What the switch's worker does to the store, then what its result does on the UI loop.
  auto paths = config::config_store_paths(machine.platform());
  ASSERT_TRUE(paths);
  // Changes the store alone. The drafts keep showing "work" until a reload reads the file again.
  ASSERT_TRUE(config::activate_config_profile(machine.platform(), *paths, "home"));
  // Drops the headlines of the first start, so that the counts below see nothing but the switch.
  headlines.clear();
  // Stands for a start that was asked for but has not got through yet. The switch must cancel it,
  // or it could start the old profile's groups.
  const auto pending_start = controller::register_startup(context.client);
  apply_or_defer_profile_change(weak, context);
  EXPECT_TRUE(pending_start->is_cancelled());
  EXPECT_EQ(draft_ids(), std::vector<std::uint32_t>{0}) << "kept until the mapping stopped";

  ASSERT_TRUE(pump_until([&] { return draft_ids() == std::vector<std::uint32_t>{4}; }));
  ASSERT_TRUE(pump_until([&] { return running_idle(); }))
      << window->status_headline() << " / " << window->error_text();
  // A single false proves two things: one reload took place, and the window was neither running
  // nor busy when it did.
  EXPECT_EQ(reloaded_while_active, std::vector<bool>{false});
  const auto stopped = std::find(headlines.begin(), headlines.end(), Headline::Stopped);
  ASSERT_NE(stopped, headlines.end());
  // Splitting the list at the first Stopped checks the order as well as the number: no start
  // before the stop, one after it.
  EXPECT_EQ(std::count(headlines.begin(), stopped, Headline::Starting), 0);
  EXPECT_EQ(std::count(stopped, headlines.end(), Headline::Starting), 1) << "one start";
  EXPECT_EQ(lock_config_profile_revision(*context.state.config_profile_revision)->id, "home");
  EXPECT_FALSE(context.values.reload_pending->load());
}

}  // namespace
}  // namespace zavo::ui::shell
