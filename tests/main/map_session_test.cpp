// `map` and `plan run` in process on the simulated machine, with scripted renderers: the mode
// `map` derives from the saved configuration, the session's events on the console while it is
// held, and the hold itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "config/store.h"
#include "config/store_paths.h"
#include "main/map_commands.h"
#include "support/forwarding_environment.h"
#include "support/log_capture.h"
#include "support/session_fixture.h"

namespace zavo::cli {
namespace {

using namespace std::chrono_literals;
using mapping::fakes::SessionBench;
using virtual_display::DiagonalMm;
using virtual_display::DisplayGeometry;
using virtual_display::Rotation;

// The machine's standard streams, with standard input answered by a test function.
class ScriptedInput final : public test_support::ForwardingEnvironment {
 public:
  using Read = std::function<Result<std::optional<std::string>, platform::Win32Error>()>;
  // `real` is kept by reference in the forwarding base, so it has to outlive this object; in these
  // tests it is the fixture's `environment`.
  ScriptedInput(platform::Environment& real, Read read)
      : ForwardingEnvironment(real), read_(std::move(read)) {}
  // Interrupts still go through the real environment. That is what lets
  // `sim_environment().interrupt()` reach a command whose console was built on a `ScriptedInput`.
  Result<std::unique_ptr<platform::InterruptWatch>, platform::Win32Error> watch_interrupt(
      std::function<void()> on_interrupt) override {
    return real_.watch_interrupt(std::move(on_interrupt));
  }
  // The unchecked read reports the end of input at once and never consults the script; only the
  // checked read below does.
  std::optional<std::string> read_stdin_line() override { return std::nullopt; }
  // The script runs inside the read, on the thread that reads. Whatever it does therefore happens
  // while the command is holding, and is finished before the hold sees an answer.
  Result<std::optional<std::string>, platform::Win32Error> read_stdin_line_checked() override {
    return read_();
  }

 private:
  Read read_;
};

// Escapes only the backslash and the double quote, which is what a display id needs inside a JSON
// string: `\\?\D` becomes `\\\\?\\D`. Control characters pass through unchanged, so this does not
// suit arbitrary text.
std::string json_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Bases are constructed before members, so the `machine` and `services` inherited from
// `SessionBench` already exist when `environment` and `console` are initialised from them. Tests
// script the inherited displays and renderers, save groups, run a command on a console, then
// compare its output, log entries and the journal.
class MapCommandTest : public testing::Test, public SessionBench {
 protected:
  void SetUp() override {
    config::testing::start_logging();
    machine.set_variable("LOCALAPPDATA", "C:\\Users\\tester\\AppData\\Local");
  }

  // Each call saves a fresh `AppConfig` holding just these groups, so a test can call it again to
  // start over. The assertions return from this helper only: after a failure the calling test is
  // marked failed but carries on.
  void save_groups(std::vector<config::GroupConfig> groups) {
    auto paths = config::config_store_paths(machine.platform());
    ASSERT_TRUE(paths);
    config::AppConfig app;
    app.groups = std::move(groups);
    // The lock is held in a local that lives to the end of the function, so it spans the whole
    // save.
    auto lock = config::acquire_config_profiles_lock(machine.platform());
    ASSERT_TRUE(lock);
    auto saved = config::save_config_profiles(machine.platform(), *paths,
                                              config::new_config_profiles(std::move(app)));
    ASSERT_TRUE(saved) << saved.error();
  }

  // Passing no target gives a group whose route is a mirror but which names no display; preflight
  // refuses such a group when no target is given on the command either.
  static config::GroupConfig mirror(std::uint32_t id, std::optional<std::string> target) {
    config::GroupConfig group;
    group.id = id;
    group.route.value = config::GroupRouteConfig::Mirror{std::move(target)};
    return group;
  }

  // A 27-inch 4K reference shown on a 24-inch 1080p target: 2218 wide, fitted to 2240 x 1260.
  static config::GroupConfig sized(std::uint32_t id, std::string target,
                                   std::optional<std::uint32_t> refresh_millihz,
                                   Rotation rotation = Rotation::Deg0) {
    config::GroupConfig group = mirror(id, std::move(target));
    virtual_display::SizingRequest sizing;
    sizing.reference = DisplayGeometry{{3840, 2160}, DiagonalMm{685.8}, std::nullopt};
    // The ratio of the two diagonals scales the reference width: 396.24 / 685.8 is about 0.5778,
    // and 3840 times that is about 2218.7. The rotation belongs to the target, and the requested
    // mode is expected to follow it.
    sizing.target = DisplayGeometry{{1920, 1080}, DiagonalMm{396.24}, std::nullopt, rotation};
    // Without a value the refresh is taken from the target display, which must then be present.
    // With one, such as 50000 millihertz, the mode gets 50/1.
    sizing.preferred_refresh_millihz = refresh_millihz;
    group.sizing = sizing;
    return group;
  }

  // Calls `map_preflight` directly, so the chosen mode and the refusals can be checked without
  // running the command and its hold.
  Result<mapping::MappingPlan, MapPreflightError> preflight(std::optional<std::string> target) {
    return map_preflight(
        machine.platform(), target,
        diagnostics::new_mapping_session_id(machine.platform().environment->process_id()));
  }

  std::string out() { return machine.main_process().environment().standard_output(); }
  platform::sim::SimEnvironment& sim_environment() { return machine.main_process().environment(); }
  // Counts journal entries equal to the whole text, so it serves any entry, for example "renderer
  // 0 signal" as well as "renderer 0 stop". The entries are held in a local so that both iterators
  // come from the same container.
  long stops(const std::string& entry) {
    const auto entries = journal.entries();
    return std::count(entries.begin(), entries.end(), entry);
  }
  std::string err() { return machine.main_process().environment().standard_error(); }

  // Has to be declared before `console`, because members are initialised in declaration order and
  // the console takes this reference.
  platform::Environment& environment = *machine.platform().environment;
  Console console{machine.platform(), environment, &services};
};

// One leading plus and leading zeros are accepted, while a minus is refused even for zero and
// blanks are not trimmed. The largest value is 2^64 - 1, and one more is an overflow. A sign alone
// counts as an invalid digit, not as empty text.
TEST(HoldValue, ParsesOnlyPlainDecimals) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::pair<const char*, Result<std::uint64_t, ParseIntKind>> cases[] = {
      {"0", 0},
      {"+5", 5},
      {"007", 7},
      {"18446744073709551615", max},
      {"", fail(ParseIntKind::Empty)},
      {"+", fail(ParseIntKind::InvalidDigit)},
      {"-", fail(ParseIntKind::InvalidDigit)},
      {"-5", fail(ParseIntKind::InvalidDigit)},
      {"-0", fail(ParseIntKind::InvalidDigit)},
      {"++5", fail(ParseIntKind::InvalidDigit)},
      {"1e3", fail(ParseIntKind::InvalidDigit)},
      {" 5", fail(ParseIntKind::InvalidDigit)},
      {"5 ", fail(ParseIntKind::InvalidDigit)},
      {"18446744073709551616", fail(ParseIntKind::PosOverflow)},
      {"99999999999999999999", fail(ParseIntKind::PosOverflow)},
      // Not a number at all, however long.
      {"99999999999999999999x", fail(ParseIntKind::InvalidDigit)},
  };
  // In the last row the digits exceed 64 bits before the `x` is reached, so a parser that returned
  // at the first overflow would give the wrong kind. Overflow may be reported only once every
  // character is known to be a digit.
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_hold_ms(text), expected) << "[" << text << "]";
  }
}

TEST_F(MapCommandTest, TheModeComesFromTheSavedGroupOfTheTarget) {
  const std::string first = target(0);
  const std::string second = target(1);
  // Both numbers share the factor 20: 59940 / 20 is 2997 and 1000 / 20 is 50, so the expected mode
  // shows that the fraction is reduced.
  displays.output(1).refresh = {59940, 1000};
  config::GroupConfig plain = mirror(2, first);
  // Both options are set explicitly so that the expected request can show that they are carried
  // over from the saved group.
  plain.rendering.full_frame_copy = true;
  plain.rendering.high_performance_sampling = false;
  // Order matters: the group with id 2 stands first and so answers when no target is given. The
  // ids differ from the positions, so a request carrying a position instead of the id would not
  // match.
  save_groups({plain, sized(5, second, std::nullopt, Rotation::Deg90),
               sized(6, "\\\\?\\ELSEWHERE", 50000)});

  struct Case {
    const char* name;
    std::optional<std::string> target;
    mapping::MappingGroupRequest expected;
  };
  auto request = [](std::uint32_t id, mapping::VirtualMode mode, std::string target,
                    Rotation rotation = Rotation::Deg0) {
    mapping::MappingGroupRequest group = mapping::fakes::mirror_group(id, std::move(target), mode);
    group.rotation = rotation;
    return group;
  };
  // A saved group without sizing gets the default virtual mode, together with its own rendering
  // options.
  mapping::MappingGroupRequest with_rendering =
      request(2, virtual_display::k_default_virtual_mode, first);
  with_rendering.rendering = plain.rendering;
  std::string shouted = first;
  // The cast to `unsigned char` is needed because `std::toupper` is undefined for negative values,
  // which a plain `char` can hold.
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The sizes come from `sized`: 2240 x 1260 for an unturned target, and 1260 x 2240 with width
  // and height swapped for the one at 90 degrees. The group saved for ELSEWHERE names no display
  // of the machine, yet it must succeed, because its preferred refresh makes a lookup unnecessary.
  const Case cases[] = {
      // The first group's saved target when none is given; it has no sizing.
      {"first group", std::nullopt, with_rendering},
      // Matched ignoring case; the request keeps the text as typed.
      {"other case", shouted,
       [&] {
         auto group = with_rendering;
         group.route = mapping::MirrorRoute{shouted};
         return group;
       }()},
      // Sized, with the target display's own refresh: 59.94 Hz as 2997/50; turned as the target.
      {"measured refresh", second, request(5, {1260, 2240, 2997, 50}, second, Rotation::Deg90)},
      // Sized, with a preferred refresh: the display is not looked for.
      {"preferred refresh", "\\\\?\\elsewhere",
       request(6, {2240, 1260, 50, 1}, "\\\\?\\elsewhere")},
      // No saved group: the default group, and the target is left to the session start.
      {"unsaved target", "\\\\?\\NOWHERE", request(0, {3840, 2160, 240, 1}, "\\\\?\\NOWHERE")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = preflight(c.target);
    ASSERT_TRUE(plan) << plan.error().display();
    // Asserted rather than expected, since the next line reads the first element.
    ASSERT_EQ(plan->groups.size(), 1u);
    EXPECT_EQ(plan->groups[0], c.expected);
  }
}

TEST_F(MapCommandTest, PreflightRefusals) {
  const std::string first = target(0);
  struct Case {
    const char* name;
    std::vector<config::GroupConfig> groups;
    // Applied after the groups are saved and the refresh is reset, just before preflight; it may
    // be left empty.
    std::function<void()> machine_change;
    std::optional<std::string> target;
    MapPreflightError expected;
  };
  config::GroupConfig stream;
  stream.id = 0;
  stream.route.value = config::GroupRouteConfig::StreamOnly{[] {
    config::StoredStreamScreenConfig screen;
    screen.width = 2560;
    screen.height = 1440;
    screen.refresh_millihz = 60000;
    screen.aspect_ratio = {16, 9};
    return screen;
  }()};
  // The first two messages say Output 1 although the saved group has id 0: the number shown to the
  // user counts from one.
  const Case cases[] = {
      {"stream-only first group",
       {stream},
       {},
       std::nullopt,
       {"config", "Output 1 is stream-only; use `zavo plan run` or provide --target"}},
      {"no saved target",
       {mirror(0, std::nullopt)},
       {},
       std::nullopt,
       {"config", "Output 1 has no saved target display"}},
      {"zero denominator",
       {sized(1, first, std::nullopt)},
       [&] {
         displays.output(0).refresh = {60, 0};
       },
       std::nullopt,
       {"mode", "target display reported an invalid refresh rate"}},
      {"zero numerator",
       {sized(1, first, std::nullopt)},
       [&] {
         displays.output(0).refresh = {0, 1};
       },
       std::nullopt,
       {"mode", "target display reported an invalid refresh rate"}},
      {"refresh beyond 32 bits",
       {sized(1, first, std::nullopt)},
       [&] {
         // 4294967295 Hz is 4294967295000 millihertz, far more than 32 bits can hold, although the
         // numerator itself fits.
         displays.output(0).refresh = {4294967295u, 1};
       },
       std::nullopt,
       {"mode", "target refresh rate is outside the supported range"}},
      {"below a millihertz",
       {sized(1, first, std::nullopt)},
       [&] {
         // 1/2000 Hz is half a millihertz, which is less than the smallest whole step.
         displays.output(0).refresh = {1, 2000};
       },
       std::nullopt,
       {"mode", "target refresh rate is outside the supported range"}},
      {"refresh too high",
       {sized(1, first, std::nullopt)},
       [&] {
         // 2000 Hz is 2000000 millihertz and fits in 32 bits, so it passes the range check and is
         // stopped by the separate limit of 1000 Hz.
         displays.output(0).refresh = {2000, 1};
       },
       std::nullopt,
       {"mode", "virtual refresh must not exceed 1000 Hz"}},
      // The one-group plan's own check.
      {"blank target",
       {mirror(0, first)},
       {},
       std::string(" \t"),
       {"plan", "mirror target id must not be empty"}},
      // Last: the display does not come back.
      {"target gone",
       {sized(1, first, std::nullopt)},
       [&] { displays.remove_output(0); },
       std::nullopt,
       {"target", "active display id not found: " + first}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    save_groups(c.groups);
    // Undoes the refresh left by the previous case. It has to come before `machine_change`, or it
    // would overwrite the value under test.
    displays.output(0).refresh = {60, 1};
    if (c.machine_change) c.machine_change();
    auto plan = preflight(c.target);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), c.expected);
  }
}

// While `map` holds, renderer trouble is shown and logged but does not end the command.
TEST_F(MapCommandTest, MapShowsRendererEventsWhileItHolds) {
  save_groups({mirror(0, target(1))});
  // The script runs when `run_map` reads standard input, so the session is up and the sink of
  // group 0 is registered; `at` would throw otherwise. The events are sent one after another on
  // the reading thread, which fixes their order in the output.
  ScriptedInput input(environment,
                      [this]() -> Result<std::optional<std::string>, platform::Win32Error> {
                        auto& sink = renderers.sinks.at(0);
                        sink(renderer::RendererFrameRate{59});
                        sink(renderer::RendererTopologyLost{});
                        sink(renderer::RendererError{"device removed\x1b[2J"});
                        sink(renderer::RendererFrameRate{60});
                        // An empty line stands for the Enter key and ends the hold.
                        return std::optional<std::string>("");
                      });
  const Console scripted{machine.platform(), input, &services};
  const std::vector<std::string> none;
  const std::string mark = config::testing::mark_logged();

  auto result = run_map(scripted, Arguments(none));
  ASSERT_TRUE(result) << result.error().debug();
  // `regex_match` has to cover the whole output, so a line too many or out of order fails. The two
  // frame rates stand between the prompt and "stopped", which shows that the errors sent between
  // them did not end the hold.
  EXPECT_TRUE(
      std::regex_match(out(), std::regex(R"(running=\\\\\?\\DISPLAY#ZVD0001#[^\n]+\n)"
                                         "Press Enter to stop.\nfps=59\nfps=60\nstopped\n")))
      << out();
  EXPECT_EQ(err(), "renderer_topology_lost\nrenderer_error=device removed\\u{1b}[2J\n");
  // The 0 is the group's id, while `target(1)` is the second display; the two numbers are
  // unrelated.
  EXPECT_EQ(journal.entries().at(1), "renderer 0 start on " + target(1));
  const auto lost = config::testing::logged("renderer", "topology-lost");
  ASSERT_FALSE(lost.empty());
  EXPECT_EQ(lost.back().message, "desktop duplication topology was lost");
  const auto errors = config::testing::logged("renderer", "renderer", mark);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.back().message, "device removed\x1b[2J");
  EXPECT_FALSE(gate_exists());
}

TEST_F(MapCommandTest, PlanRunShowsEachGroupAndItsEvents) {
  const std::string plan_path = "C:\\plans\\two.json";
  // The JSON is split around the target because a display id contains backslashes, which must be
  // doubled inside a JSON string. Group 4 stands before group 1, so the expected output shows that
  // the plan's order is kept and not sorted by id.
  machine.files().put_file(plan_path, R"({"groups": [
    {"id": 4, "mode": {"width": 1920, "height": 1080, "refresh_numerator": 60, "refresh_denominator": 1},
     "route": {"kind": "mirror", "target": ")" +
                                          json_escaped(target(0)) + R"("}},
    {"id": 1, "mode": {"width": 1280, "height": 720, "refresh_numerator": 60, "refresh_denominator": 1},
     "route": {"kind": "stream_only"}}]})");
  ScriptedInput input(environment,
                      [this]() -> Result<std::optional<std::string>, platform::Win32Error> {
                        // Sinks are looked up by group id, not by position: group 4 is the first
                        // in the plan.
                        auto& sink = renderers.sinks.at(4);
                        sink(renderer::RendererFrameRate{30});
                        sink(renderer::RendererTopologyLost{});
                        sink(renderer::RendererError{"lost"});
                        return std::optional<std::string>();  // the end of input
                      });
  const Console scripted{machine.platform(), input, &services};
  const std::vector<std::string> arguments{"run", plan_path};
  const std::string mark = config::testing::mark_logged();

  auto result = run_plan(scripted, Arguments(arguments));
  ASSERT_TRUE(result) << result.error().debug();
  // Builds the regular expression for one group's ready line. Only the group and the route are
  // fixed; the device number, the 36-character id in braces and the rest of the source path may
  // vary between runs.
  const auto line = [](std::uint32_t group, const char* route) {
    return "group_ready=" + to_decimal(group) + " route=" + route +
           R"( device=\\\\\.\\DISPLAY[0-9]+ sunshine=\{[0-9a-f-]{36}\})"
           R"( source=\\\\\?\\DISPLAY#ZVD0001#\S+\n)";
  };
  // The end of input ends the hold just as Enter does, and the command still succeeds. Unlike
  // `map`, `plan run` puts the group's id before each event, here and on standard error.
  EXPECT_TRUE(std::regex_match(out(), std::regex(line(4, "mirror") + line(1, "stream_only") +
                                                 "running_groups=2\nPress Enter to stop.\n"
                                                 "group=4 fps=30\nstopped\n")))
      << out();
  EXPECT_EQ(err(), "group=4 renderer_topology_lost\ngroup=4 renderer_error=lost\n");
  EXPECT_EQ(config::testing::logged("renderer", "topology-lost").back().message,
            "group=4: desktop duplication topology was lost");
  EXPECT_EQ(config::testing::logged("renderer", "renderer").back().message, "group=4: lost");
  // The bring-up's progress notes are kept in the log only.
  EXPECT_FALSE(config::testing::logged("mapping", "topology", mark).empty());
}

TEST_F(MapCommandTest, AHoldThatCannotReadStandardInputStillStopsTheSession) {
  save_groups({mirror(0, target(0))});
  // This test uses the fixture's own `console`, so the error is queued on the simulated
  // environment and meets the read that waits for Enter.
  machine.main_process().environment().push_stdin_error(platform::k_error_invalid_handle);
  const std::vector<std::string> none;
  auto result = run_map(console, Arguments(none));
  ASSERT_FALSE(result);
  // `rfind` with position 0 tests for a prefix. Code 6 is Windows' invalid handle error, and the
  // system's message after it is left unchecked.
  EXPECT_EQ(result.error().debug().rfind("Os { code: 6, kind: Uncategorized, message: ", 0), 0u)
      << result.error().debug();
  // A failed read leaves the prompt as the last line: "stopped" is not printed, even though the
  // journal shows that the renderer was stopped.
  EXPECT_TRUE(out().ends_with("\nPress Enter to stop.\n")) << out();
  const auto entries = journal.entries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "renderer 0 stop"), entries.end());
  EXPECT_FALSE(gate_exists());
}

TEST_F(MapCommandTest, AnInterruptEndsATimedHoldWhenItComes) {
  save_groups({mirror(0, target(0))});
  // Once the session starts, only the test moves time.
  renderers.scripts[0].during_start = [this] { machine.clock().set_auto_advance(false); };
  const std::vector<std::string> arguments{"--hold-ms", "10000"};
  std::optional<CommandResult> result;
  // Set after `result` is assigned, so the loop below ends only when the command has returned.
  std::atomic<bool> done = false;
  std::thread command([&] {
    result = run_map(console, Arguments(arguments));
    done = true;
  });
  // Both conditions are needed. The running line is printed before the hold begins, so moving time
  // on that alone could come before the command is waiting on the clock.
  while (out().find("running=") == std::string::npos || machine.clock().timed_waiters() == 0) {
    std::this_thread::yield();
  }
  const auto holding_since = machine.clock().now();
  // Three of the ten seconds pass, so the hold cannot have ended by itself when the interrupt
  // comes.
  machine.advance(3s);
  EXPECT_TRUE(sim_environment().interrupt());
  while (stops("renderer 0 signal") == 0) std::this_thread::yield();
  // Read while the clock still stands still. A hold that slept on after the interrupt would not
  // have signalled the renderer at this point. The checks before `join` must not be assertions:
  // returning with the thread still joinable would call `std::terminate`.
  EXPECT_EQ(machine.clock().now() - holding_since, 3s) << "the stop begins at the interrupt";
  // The stop may wait on the clock too, so time has to move again or the command might never
  // return.
  machine.clock().set_auto_advance(true);
  while (!done) {
    machine.advance(100ms);
    std::this_thread::yield();
  }
  // `result` is a plain optional written by the other thread; it is read only after the join.
  command.join();
  ASSERT_TRUE(*result) << result->error().debug();
  EXPECT_TRUE(out().ends_with("\nstopped\n")) << out();
  EXPECT_EQ(stops("renderer 0 stop"), 1);
  EXPECT_FALSE(gate_exists());
}

TEST_F(MapCommandTest, AnInterruptDuringTheStartEndsTheHoldAsItBegins) {
  save_groups({mirror(0, target(0))});
  // The interrupt comes while the renderer is starting, before there is a hold to end. It has to
  // be remembered until the hold begins.
  renderers.scripts[0].during_start = [this] { EXPECT_TRUE(sim_environment().interrupt()); };
  const auto start = machine.clock().now();
  // 864000000 ms is 10 times 86400000 ms, the length of a day. The time is simulated, so a hold
  // that missed the interrupt would show as ten days on the clock and fail the 24-hour limit
  // below.
  const std::vector<std::string> ten_days{"--hold-ms", "864000000"};
  auto result = run_map(console, Arguments(ten_days));
  ASSERT_TRUE(result) << result.error().debug();
  EXPECT_LT(machine.clock().now() - start, std::chrono::hours(24));
  EXPECT_TRUE(out().ends_with("\nstopped\n")) << out();
  EXPECT_EQ(stops("renderer 0 stop"), 1);
}

// Once the stop runs, an interrupt changes nothing: the stop runs to its end, once.
TEST_F(MapCommandTest, AnInterruptDuringTheStopIsIgnored) {
  save_groups({mirror(0, target(0))});
  renderers.scripts[0].stop_takes = 1s;
  // No interrupt comes before this one: the hold has already ended through standard input, and the
  // stop is under way.
  renderers.scripts[0].during_stop = [this] { EXPECT_TRUE(sim_environment().interrupt()); };
  const std::vector<std::string> none;
  auto result = run_map(console, Arguments(none));
  ASSERT_TRUE(result) << result.error().debug();
  const std::string printed = out();
  // Three lines are expected: the running line, the prompt and "stopped". Anything printed because
  // of the late interrupt would raise the count.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 3) << printed;
  EXPECT_TRUE(printed.ends_with("Press Enter to stop.\nstopped\n")) << printed;
  EXPECT_EQ(stops("renderer 0 stop"), 1);
  EXPECT_FALSE(gate_exists());
}

TEST_F(MapCommandTest, AnInterruptThenAFailedStopIsTheStopsError) {
  save_groups({mirror(0, target(0))});
  renderers.scripts[0].stop_failure = "exit report lost";
  const std::string mark = config::testing::mark_logged();
  // The read returns an error once the interrupt came: it is the interrupt all the same.
  ScriptedInput input(environment,
                      [this]() -> Result<std::optional<std::string>, platform::Win32Error> {
                        // The interrupt is raised inside the read, before the read returns its own
                        // error. The command's result must then be the stop's failure, not the
                        // aborted read.
                        EXPECT_TRUE(sim_environment().interrupt());
                        return fail(platform::k_error_operation_aborted);
                      });
  const Console scripted{machine.platform(), input, &services};
  const std::vector<std::string> none;
  auto result = run_map(scripted, Arguments(none));
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().debug().find("exit report lost"), std::string::npos)
      << result.error().debug();
  const auto logged = config::testing::logged("mapping", "stop", mark);
  // The failed stop is logged once, at error level, besides being returned to the caller.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged.back().level, diagnostics::Level::Error);
  // "stopped" is printed for a stop that succeeded, so it must be absent here.
  EXPECT_FALSE(out().ends_with("stopped\n")) << out();
}

TEST_F(MapCommandTest, AHoldOfMillisecondsSleepsExactlyThatLong) {
  for (const std::uint64_t hold : {0ull, 1ull, 1234ull}) {
    const auto start = machine.clock().now();
    // A new interrupt for each pass, so no state carries over from the hold before.
    HoldInterrupt interrupt;
    ASSERT_TRUE(hold_mapping(console, hold, interrupt));
    // Exact equality works because the clock is simulated. A hold of 0 ms must return without
    // moving it at all.
    EXPECT_EQ(machine.clock().now() - start, std::chrono::milliseconds(hold));
  }
  // A timed hold prints no prompt; "Press Enter to stop." belongs to the hold that reads standard
  // input.
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace zavo::cli
