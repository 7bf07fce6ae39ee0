// What the window shows after one step of a user, on the real controller thread and the
// simulated machine with a profile store: the planned size, the status line, the tiles, the save
// status, the target list and what the store then holds. Each row starts from a store of its
// own, filled into the window as the tray's start fills it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/document.h"
#include "config/profile_operations.h"
#include "config/store.h"
#include "config/store_paths.h"
#include "platform/sim/sim_files.h"
#include "support/log_capture.h"
#include "ui/shell/controller_bench.h"
#include "ui/shell/main_view/status_refresh.h"
#include "ui/shell/profiles/config_reload.h"
#include "ui/shell/profiles/profile_workers.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;
using config::GroupConfig;
using config::ReferenceSource;

constexpr const char* k_store = "C:\\Users\\ada\\AppData\\Local\\ZAVO\\config-profiles-v1.json";
constexpr const char* k_gone = "\\\\?\\DISPLAY#GONE#4&1&UID9";
constexpr std::uint32_t k_access_denied = 5;

// What the window shows that the rows look at.
struct Shown {
  std::string resolution, mode, detail, error, pill;
  std::vector<std::string> tiles, targets;
  bool login = false;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend void PrintTo(const Shown& s, std::ostream* out) {
    *out << "\n  preview: " << s.resolution << " / " << s.mode << "\n  detail: " << s.detail
         << "\n  error: " << s.error << "\n  pill: " << s.pill << "\n  tiles:";
    for (const auto& tile : s.tiles) *out << " [" << tile << "]";
    *out << "\n  targets:";
    for (const auto& target : s.targets) *out << " [" << target << "]";
    *out << "\n  map on login: " << (s.login ? "on" : "off");
  }
};

GroupConfig mirror_group(std::uint32_t id, std::optional<std::string> target,
                         const std::string& reference) {
  GroupConfig group;
  group.id = id;
  group.route.value = config::GroupRouteConfig::Mirror{std::move(target)};
  group.reference_source = ReferenceSource{ReferenceSource::Display{reference}};
  return group;
}

GroupConfig stream_group(std::uint32_t id, const std::string& reference,
                         std::optional<double> diagonal = 15.6) {
  GroupConfig group;
  group.id = id;
  config::StoredStreamScreenConfig screen;
  screen.width = 1920;
  screen.height = 1080;
  screen.diagonal_inches = diagonal;
  screen.refresh_millihz = 60000;
  screen.aspect_ratio = {16, 9};
  group.route.value = config::GroupRouteConfig::StreamOnly{screen};
  group.reference_source = ReferenceSource{ReferenceSource::Display{reference}};
  return group;
}

// The rows' steps reach the bench through this.
class UserSteps : public test::ShellControllerBench {
 public:
  using ShellControllerBench::context;
  using ShellControllerBench::loop;
  using ShellControllerBench::machine;
  using ShellControllerBench::pump_until;
  using ShellControllerBench::target;
  using ShellControllerBench::weak;
  using ShellControllerBench::window;

  void SetUp() override { config::testing::start_logging(); }

  // The store holds `groups` in its one profile; the window is filled from it, then from the
  // first display list, in the order of the tray's start.
  void launch(std::vector<GroupConfig> groups) {
    machine.set_variable("LOCALAPPDATA", "C:\\Users\\ada\\AppData\\Local");
    config::ConfigProfiles profiles;
    profiles.active_profile = "default";
    config::AppConfig app = config::default_app_config();
    app.groups = std::move(groups);
    app.selected_group_id = app.groups.front().id;
    profiles.profiles.push_back({"default", 1, app});
    machine.files().put_file(k_store, config::render_config_profiles(profiles));
    context.platform = &machine.platform();
    start_shell();
    seams->apply_config_reload = [this](QuickAccessWindowModel&) {
      return apply_config_reload(weak, context);
    };
    ASSERT_TRUE(apply_config_reload(weak, context)) << window->error_text();
    controller::request_display_discovery(context.client);
    ASSERT_TRUE(pump_until(
        [&] { return !lock_display_metadata(*context.state.display_metadata)->entries.empty(); }));
    settle();
  }

  // Lets the save status's 800 ms and any posted work pass.
  void settle() {
    loop->advance(1000ms);
    loop->run_turn();
  }

  Shown shown() {
    return {window->preview_resolution_text(),
            window->preview_mode_text(),
            window->status_detail(),
            window->error_text(),
            window->profile_action_busy() ? "Saving…"
            : window->last_save_failed()  ? "Not saved"
                                          : "Saved",
            window->group_strip_names(),
            window->target_screen_choice_details(),
            window->map_on_login_enabled()};
  }

  config::AppConfig stored() {
    auto paths = config::config_store_paths(machine.platform());
    auto loaded = config::load_active_profile_config(machine.platform(), *paths);
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
    return loaded ? loaded->config : config::AppConfig{};
  }

  // What a reload of the same store shows, the save status and error line aside.
  Shown reloaded() {
    EXPECT_TRUE(apply_config_reload(weak, context));
    settle();
    return shown();
  }

  // The target list's entry for physical display `index`.
  std::string choice(std::size_t index) {
    auto metadata = lock_display_metadata(*context.state.display_metadata);
    return metadata->entries.at(index).summary;
  }
  int target_position(const std::string& id) {
    const auto ids = window->target_screen_choice_ids();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == id) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no target choice " << id;
    return -1;
  }
  void pick_target(const std::string& id) {
    window->set_target_screen_index(target_position(id));
    window->target_screen_selected();
  }
  void pick_sizing(int strategy) {
    window->set_sizing_strategy_index(strategy);
    window->manual_reference_edited();
  }
  void fail_saves() {
    machine.faults().fail_from(platform::sim::k_files_create_new, 1, k_access_denied);
  }
  void allow_saves() { machine.faults().clear(platform::sim::k_files_create_new); }
  bool running() { return window->status_headline() == "Running" && !window->mapping_busy(); }
  // Asks for a start and waits until the mapping runs.
  void start_running() {
    window->start_mapping_requested();
    ASSERT_TRUE(pump_until([&] { return running(); })) << window->error_text();
  }
};

const std::string k_stream_choice = "Stream only · Create a virtual display";
const std::string k_unavailable_choice = "Unavailable · Saved target screen";
const std::string k_missing_host =
    "The Sunshine instance manager is missing from this installation";

// One user step: the store it starts from, the step, what the window then shows and what the
// store then holds. A row that ends without a failure shows what a reload of the store shows.
struct StepRow {
  const char* name;
  std::function<std::vector<GroupConfig>(UserSteps&)> store;
  std::function<void(UserSteps&)> step;
  std::function<Shown(UserSteps&)> expected;
  std::function<void(UserSteps&, const config::AppConfig&)> stored;
  bool as_after_reload = true;
};

// A mirror of the second display, sized against the first.
std::vector<GroupConfig> mirror_of_second(UserSteps& t) {
  return {mirror_group(0, t.target(1), t.target(0))};
}
std::vector<GroupConfig> stream_only(UserSteps& t) {
  return {stream_group(0, t.target(0))};
}
config::SizingStrategy strategy_of(const GroupConfig& group) {
  if (group.sizing) return group.sizing->strategy;
  return group.sizing_strategy.value_or(config::SizingStrategy::MatchPhysicalSize);
}
std::optional<std::string> target_of(const GroupConfig& group) {
  const auto* mirror = group.route.mirror();
  return mirror ? mirror->target_id : std::nullopt;
}

// What the window shows of a mirror of the second display, planned to match the physical size
// against the first, everything saved, with `detail` in the status line.
Shown mirror_of_second_shown(UserSteps& t, std::string detail) {
  return Shown{"2304 × 1296",
               "Planned · 60 Hz",
               std::move(detail),
               "",
               "Saved",
               {"24″"},
               {t.choice(1), k_stream_choice}};
}
// ... and ready to start.
Shown ready_mirror_of_second(UserSteps& t) {
  return mirror_of_second_shown(t, "Ready to start");
}
// What the window shows of the stream-only group of `stream_only`, planned at 60 Hz and saved,
// with `detail` in the status line.
Shown stream_only_shown(UserSteps& t, std::string detail, std::string resolution = "1504 × 846",
                        std::string tile = "16″") {
  return Shown{
      std::move(resolution), "Stream only · Landscape · 60 Hz", std::move(detail), "", "Saved",
      {std::move(tile)},     {t.choice(1), k_stream_choice}};
}
void stored_physical_size(UserSteps&, const config::AppConfig& app) {
  EXPECT_EQ(strategy_of(app.groups.at(0)), config::SizingStrategy::MatchPhysicalSize);
}
void stored_second_target(UserSteps& t, const config::AppConfig& app) {
  EXPECT_EQ(target_of(app.groups.at(0)), t.target(1));
}

const std::vector<StepRow>& step_rows() {
  static const std::vector<StepRow> rows = {
      // The launch: a group with a target and a plan is ready to start.
      {"Launch", mirror_of_second, [](UserSteps&) {}, ready_mirror_of_second,
       [](UserSteps&, const config::AppConfig&) {}},
      // A sizing pick on the main view plans the new strategy's size.
      {"SizingPick",
       [](UserSteps& t) {
         auto groups = mirror_of_second(t);
         groups[0].sizing_strategy = config::SizingStrategy::IntegerScale;
         return groups;
       },
       [](UserSteps& t) { t.pick_sizing(0); }, ready_mirror_of_second, stored_physical_size},
      // A target picked in place of the stream-only route plans a mirror of it.
      {"TargetPickFromStreamOnly", stream_only, [](UserSteps& t) { t.pick_target(t.target(1)); },
       ready_mirror_of_second, stored_second_target},
      // The first target of a group that had none.
      {"FirstTargetPick",
       [](UserSteps& t) { return std::vector{mirror_group(0, std::nullopt, t.target(0))}; },
       [](UserSteps& t) { t.pick_target(t.target(1)); }, ready_mirror_of_second,
       stored_second_target},
      // A connected display picked in place of a saved one that is gone: the gone one is no
      // longer offered.
      {"TargetPickInPlaceOfAMissingOne",
       [](UserSteps& t) { return std::vector{mirror_group(0, k_gone, t.target(0))}; },
       [](UserSteps& t) { t.pick_target(t.target(1)); }, ready_mirror_of_second,
       stored_second_target},
      // A pick whose save the store refuses: shown as the pick, told as not saved.
      {"RefusedSave", mirror_of_second,
       [](UserSteps& t) {
         t.fail_saves();
         t.pick_sizing(2);
       },
       [](UserSteps& t) {
         const std::string error = t.window->error_text();
         EXPECT_EQ(
             error.rfind("Couldn’t save mapping groups: could not create temporary config ", 0), 0u)
             << error;
         return Shown{
             "1920 × 1080", "Planned · 60 Hz", "Mapping group changes were not saved", error,
             "Not saved",   {"24″"},           {t.choice(1), k_stream_choice}};
       },
       stored_physical_size, false},
      // The next save that goes through takes the refusal away at once.
      {"SaveAfterARefusal", mirror_of_second,
       [](UserSteps& t) {
         t.fail_saves();
         t.pick_sizing(2);
         t.allow_saves();
         t.pick_sizing(0);
       },
       ready_mirror_of_second, stored_physical_size},
      // ... and a reload of the store, which the window then shows as saved.
      {"SaveRefusalThenAReload", mirror_of_second,
       [](UserSteps& t) {
         t.fail_saves();
         t.pick_sizing(2);
         t.allow_saves();
         EXPECT_TRUE(apply_config_reload(t.weak, t.context));
       },
       ready_mirror_of_second, stored_physical_size},
      // Its error line goes after 12 s; the save status still says what is so.
      {"RefusalAfterTwelveSeconds", mirror_of_second,
       [](UserSteps& t) {
         t.fail_saves();
         t.pick_sizing(2);
         t.loop->advance(12000ms);
       },
       [](UserSteps& t) {
         return Shown{"1920 × 1080",
                      "Planned · 60 Hz",
                      "Ready to start",
                      "",
                      "Not saved",
                      {"24″"},
                      {t.choice(1), k_stream_choice}};
       },
       stored_physical_size, false},
      // An outside program that does not start: its failure stands in the status line while it
      // shows, and the group's own line comes back with its expiry.
      {"PassingErrorExpires", mirror_of_second,
       [](UserSteps& t) {
         t.window->open_display_settings_clicked();
         EXPECT_NE(t.window->error_text(), "");
         EXPECT_EQ(t.window->status_detail(), t.window->error_text());
         t.loop->advance(12000ms);
       },
       ready_mirror_of_second, [](UserSteps&, const config::AppConfig&) {}},
      // A start refused for a missing diagonal; the diagonal saved on the stream-only page.
      {"PlanRefusalThenTheMissingValueSaved",
       [](UserSteps& t) { return std::vector{stream_group(0, t.target(0), std::nullopt)}; },
       [](UserSteps& t) {
         t.window->start_mapping_requested();
         EXPECT_EQ(t.window->error_text(), "Group 1: Enter a valid diagonal in inches");
         t.window->open_stream_screen_page();
         t.window->set_stream_diagonal_text("15.6");
         t.window->stream_screen_edited();
         t.window->save_stream_screen();
       },
       [](UserSteps& t) { return stream_only_shown(t, "Ready to start"); },
       [](UserSteps&, const config::AppConfig& app) {
         EXPECT_EQ(app.groups.at(0).route.stream_only()->screen.diagonal_inches, 15.6);
       }},
      // A start refused for a saved target that is gone; another display picked.
      {"PlanRefusalThenAnotherTarget",
       [](UserSteps& t) { return std::vector{mirror_group(0, k_gone, t.target(0))}; },
       [](UserSteps& t) {
         t.window->start_mapping_requested();
         EXPECT_EQ(t.window->error_text(), "Group 1: saved target screen is unavailable");
         t.pick_target(t.target(1));
       },
       ready_mirror_of_second, stored_second_target},
      // ... or a reload of the store.
      {"PlanRefusalThenAReload",
       [](UserSteps& t) { return std::vector{mirror_group(0, k_gone, t.target(0))}; },
       [](UserSteps& t) {
         t.window->start_mapping_requested();
         EXPECT_EQ(t.window->error_text(), "Group 1: saved target screen is unavailable");
         EXPECT_TRUE(apply_config_reload(t.weak, t.context));
       },
       [](UserSteps& t) {
         return Shown{"3840 × 2160",
                      "Driver · 240 Hz",
                      "Target screen is unavailable",
                      "",
                      "Saved",
                      {"—"},
                      {t.choice(1), k_unavailable_choice, k_stream_choice}};
       },
       [](UserSteps&, const config::AppConfig& app) {
         EXPECT_EQ(target_of(app.groups.at(0)), k_gone);
       }},
      // A profile create the store refuses: its reason stands under the headline.
      {"RefusedProfileCreate", mirror_of_second,
       [](UserSteps& t) {
         t.fail_saves();
         t.window->create_profile("lab");
         EXPECT_TRUE(t.pump_until([&] { return !t.window->error_text().empty(); }));
       },
       [](UserSteps& t) {
         const std::string error = t.window->error_text();
         EXPECT_EQ(error.rfind("Couldn’t create profile: ", 0), 0u) << error;
         return Shown{"2304 × 1296",
                      "Planned · 60 Hz",
                      error,
                      error,
                      "Not saved",
                      {"24″"},
                      {t.choice(1), k_stream_choice}};
       },
       [](UserSteps&, const config::AppConfig& app) { EXPECT_EQ(app.groups.size(), 1u); }, false},
      // The login switch set from another shell, then a reload.
      {"LoginSwitchFromOutside", mirror_of_second,
       [](UserSteps& t) {
         auto paths = config::config_store_paths(t.machine.platform());
         ASSERT_TRUE(config::set_auto_map_on_login(t.machine.platform(), *paths, true));
         EXPECT_TRUE(apply_config_reload(t.weak, t.context));
       },
       [](UserSteps& t) {
         Shown shown = ready_mirror_of_second(t);
         shown.login = true;
         return shown;
       },
       [](UserSteps&, const config::AppConfig&) {}},
      // A mapping started and stopped cleanly: the group is ready to start again.
      {"CleanStop", stream_only,
       [](UserSteps& t) {
         ASSERT_NO_FATAL_FAILURE(t.start_running());
         t.window->stop_mapping_clicked();
         ASSERT_TRUE(t.pump_until(
             [&] { return !t.window->mapping_running() && !t.window->mapping_busy(); }));
       },
       [](UserSteps& t) { return stream_only_shown(t, "Ready to start"); },
       [](UserSteps&, const config::AppConfig& app) { EXPECT_EQ(app.groups.size(), 1u); }},
      // A group selected whose plan cannot be computed says why, not the last group's ready.
      {"SelectAGroupWithoutAPlan",
       [](UserSteps& t) {
         return std::vector{mirror_group(0, t.target(1), t.target(0)),
                            stream_group(1, t.target(0), std::nullopt)};
       },
       [](UserSteps& t) { t.window->select_mapping_group(1); },
       [](UserSteps&) {
         return Shown{"3840 × 2160",
                      "Driver · 240 Hz",
                      "Configure a stream-only screen to start",
                      "",
                      "Saved",
                      {"24″", "--"},
                      {k_stream_choice}};
       },
       [](UserSteps&, const config::AppConfig& app) { EXPECT_EQ(app.selected_group_id, 1u); }},
      // A stored target that is the reference too: the conflict is told before any start.
      {"TargetIsTheReference",
       [](UserSteps& t) { return std::vector{mirror_group(0, t.target(0), t.target(0))}; },
       [](UserSteps&) {},
       [](UserSteps& t) {
         return Shown{"3840 × 2160",
                      "Driver · 240 Hz",
                      "The reference screen is also selected as an output target",
                      "",
                      "Saved",
                      {"27″"},
                      {t.choice(0), t.choice(1), k_stream_choice}};
       },
       [](UserSteps&, const config::AppConfig&) {}},
      // Back from the manual reference page drops its edits; a start stores the group as saved.
      {"BackFromTheManualReferencePage", mirror_of_second,
       [](UserSteps& t) {
         t.window->open_manual_reference_page();
         t.window->set_reference_width_text("3840");
         t.window->set_sizing_strategy_index(2);
         t.window->manual_reference_edited();
         t.window->manual_reference_back();
         EXPECT_EQ(t.window->sizing_strategy_index(), 0);
         t.start_running();
       },
       [](UserSteps& t) { return mirror_of_second_shown(t, "Mapping is active"); },
       stored_physical_size, false},
      // Back from the stream-only page drops its edits.
      {"BackFromTheStreamOnlyPage", stream_only,
       [](UserSteps& t) {
         t.window->open_stream_screen_page();
         t.window->set_stream_width_text("2560");
         t.window->set_stream_height_text("2160");
         t.window->set_stream_diagonal_text("34");
         t.window->stream_screen_edited();
         t.window->stream_screen_back();
         t.start_running();
       },
       [](UserSteps& t) { return stream_only_shown(t, "Mapping is active"); },
       [](UserSteps&, const config::AppConfig& app) {
         const auto& screen = app.groups.at(0).route.stream_only()->screen;
         EXPECT_EQ(screen.width, 1920u);
         EXPECT_EQ(screen.diagonal_inches, 15.6);
       },
       false},
      // A start that takes a value the window held and the draft did not: the tile and the
      // preview follow it.
      {"StartTakesAValueFromTheWindow", stream_only,
       [](UserSteps& t) {
         t.window->set_stream_diagonal_text("34");
         t.start_running();
       },
       [](UserSteps& t) { return stream_only_shown(t, "Mapping is active", "3232 × 1818", "34″"); },
       [](UserSteps&, const config::AppConfig& app) {
         EXPECT_EQ(app.groups.at(0).route.stream_only()->screen.diagonal_inches, 34.0);
       }},
      // A stream-only start with no streaming-host manager installed: once its error line went,
      // the status line and the streaming button still say why.
      {"MissingStreamingHost", stream_only,
       [](UserSteps& t) {
         ASSERT_TRUE(t.machine.platform().files->delete_file(controller::testing::k_script));
         t.window->start_mapping_requested();
         ASSERT_TRUE(t.pump_until([&] {
           return t.running() &&
                  t.window->sunshine_state() == sunshine_state_number(SunshineState::Unavailable);
         })) << t.window->error_text();
         t.loop->advance(12000ms);
         t.loop->run_turn();
         EXPECT_EQ(t.window->sunshine_error_text(), k_missing_host);
       },
       [](UserSteps& t) { return stream_only_shown(t, k_missing_host); },
       [](UserSteps&, const config::AppConfig& app) { EXPECT_EQ(app.groups.size(), 1u); }},
  };
  return rows;
}

class UserStepRows : public UserSteps, public ::testing::WithParamInterface<StepRow> {};

TEST_P(UserStepRows, TheWindowShowsWhatIsSoAfterTheStep) {
  const StepRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(launch(row.store(*this)));
  row.step(*this);
  settle();
  const Shown after = shown();
  EXPECT_EQ(after, row.expected(*this));
  row.stored(*this, stored());
  if (row.as_after_reload) {
    Shown again = reloaded();
    EXPECT_EQ(after, again) << "a reload of the same store shows the same";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, UserStepRows, ::testing::ValuesIn(step_rows()),
                         [](const ::testing::TestParamInfo<StepRow>& info) {
                           return std::string(info.param.name);
                         });

// The plan saved on the manual reference page and the same store reloaded name one rate, the
// one the start uses: here the target's refresh override.
TEST_F(UserSteps, ThePlanOfTheManualPageAndOfAReloadNameOneRate) {
  lock_display_overrides(*context.state.display_overrides)
      ->overrides.refresh_rates.push_back({target(1), 144000});
  ASSERT_NO_FATAL_FAILURE(launch(mirror_of_second(*this)));
  window->set_reference_choice_index(
      static_cast<kind::Int>(window->reference_choice_ids().size()));  // "Manual"
  window->mapping_choice_changed();
  window->open_manual_reference_page();
  window->set_reference_width_text("2560");
  window->set_reference_height_text("1440");
  window->set_reference_diagonal_text("27");
  window->manual_reference_edited();
  window->save_manual_reference();
  ASSERT_EQ(window->current_page(), static_cast<kind::Int>(QuickAccessPage::MainView))
      << window->config_error_text();
  settle();
  const Shown saved = shown();
  EXPECT_EQ(saved.mode, "Planned · 144 Hz");
  EXPECT_EQ(saved.detail, "Ready to start");
  EXPECT_EQ(reloaded(), saved);
}

}  // namespace
}  // namespace zavo::ui::shell
