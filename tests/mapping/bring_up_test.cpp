/*
 * Checks how `apply_topology` brings virtual displays into the modes that mapping groups ask for,
 * using a simulated machine and its clock. A test describes the connectors, creates the software
 * device, runs the bring-up, and compares the sources or the error with the progress lines, the
 * counted Windows calls and the time that passed. The connectors are described before the device
 * is created, and the call counts are cleared after that, so they cover the bring-up alone. Tests
 * that loop over cases build a separate machine for each one but report through the fixture's
 * reporter.
 */
#include "mapping/bring_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "base/text.h"
#include "mapping/session_gate.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/session_gate_driver.h"
#include "virtual_display/virtual_display_device.h"

namespace zavo::mapping {
namespace {

namespace sim = platform::sim;
using namespace std::chrono_literals;

// The route text is derived from the id, so groups with different ids get different targets: id 4
// gives `target 4`.
MappingGroupRequest group(std::uint32_t id, VirtualMode mode = {2560, 1440, 60, 1},
                          Rotation rotation = Rotation::Deg0) {
  MappingGroupRequest g;
  g.id = id;
  g.mode = mode;
  g.rotation = rotation;
  g.route = MirrorRoute{"target " + to_decimal(id)};
  return g;
}

// The default mode equals the default of `group`, so a connector and a group made with the same
// number already agree and no mode change is needed.
sim::VirtualConnector connector(std::uint32_t index,
                                sim::SimVirtualMode mode = {2560, 1440, 60, 1}) {
  sim::VirtualConnector c;
  c.connector = index;
  c.mode = mode;
  return c;
}

// Holds one simulated machine and records what a bring-up does to it. Progress texts collect in
// `lines`, and `elapsed` holds the simulated time of the latest `run`.
class BringUpTest : public testing::Test {
 protected:
  void SetUp() override { displays.load_default(); }

  // Creates the software device; the driver stand-in exposes `connectors` under it.
  void expose(std::vector<sim::VirtualConnector> connectors) {
    displays.set_driver_connectors(std::move(connectors));
    create_device();
  }
  void create_device() {
    auto created = virtual_display::create_virtual_display(platform, cancel);
    ASSERT_TRUE(created.has_value()) << created.error().message();
    device.emplace(std::move(*created));
    // Drops the calls made while creating the device, so `reads` and `mode_sets` count from the
    // start of the bring-up.
    displays.clear_calls();
  }

  Result<std::vector<display::DisplayInfo>, MappingError> run(
      const std::vector<MappingGroupRequest>& groups) {
    // Time is read from the machine's clock, not the real one, which is why tests can demand exact
    // values such as 15 seconds.
    const auto start = machine.clock().now();
    auto result = apply_topology(platform, groups, reporter, cancel);
    elapsed = machine.clock().now() - start;
    return result;
  }

  std::size_t lines_with(std::string_view text) const {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != line.npos; });
  }
  std::size_t mode_sets() { return displays.count_calls("ChangeDisplaySettingsExW"); }
  std::size_t reads() { return displays.count_calls("QueryDisplayConfig"); }

  sim::Machine machine;
  sim::DisplayModel& displays = sim::attach_displays(machine);
  platform::Platform& platform = machine.platform();
  virtual_display::StartupCancel cancel;
  // Kept in the fixture so the device outlives `create_device` and exists during the bring-up. It
  // is declared after the machine and is therefore destroyed before it.
  std::optional<virtual_display::VirtualDisplayDevice> device;
  std::vector<std::string> lines;
  // Optional hook, called from inside the report after the line is stored, so a test can act in
  // the middle of a bring-up.
  std::function<void(const std::string&)> on_line;
  // Only topology progress is recorded; other session events are ignored.
  SessionReporter reporter{[this](const SessionEvent& event) {
    if (const auto* progress = std::get_if<TopologyProgress>(&event)) {
      lines.push_back(progress->text);
      if (on_line) on_line(progress->text);
    }
  }};
  platform::Duration elapsed{};
};

TEST_F(BringUpTest, DisplayAlreadyInModeIsReadyWithoutSleeping) {
  expose({connector(0)});
  // The group's own rotation is reported but never asked of the display.
  const auto sources = run({group(0, {2560, 1440, 60, 1}, Rotation::Deg90)});
  ASSERT_TRUE(sources.has_value()) << sources.error().display();
  ASSERT_EQ(sources->size(), 1u);
  EXPECT_EQ((*sources)[0].connector, 0u);
  EXPECT_TRUE((*sources)[0].sunshine.has_value()) << "the confirming read must be a full one";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "group 0 ready device=" + (*sources)[0].device +
                          " actual=2560x1440@60/1 rotation=0 requested=2560x1440@60/1"
                          " orientation=90 topology_rotation=0");
  EXPECT_EQ(elapsed, 0ns);
  // One read finds the display ready and a second confirms it, with no sleep between them.
  EXPECT_EQ(reads(), 2u);
  EXPECT_EQ(mode_sets(), 0u);
}

TEST_F(BringUpTest, WrongModeIsSetOnceThenWaitedFor) {
  // Starts at 1920x1080, accepts the change to 2560x1440, but goes on showing the old mode until
  // five polls have passed.
  auto late = connector(0);
  late.initial_mode = sim::SimVirtualMode{1920, 1080, 60, 1};
  late.mode_set = sim::VirtualConnector::ModeSet::ApplyLater;
  late.apply_after_polls = 5;
  expose({late});
  const auto sources = run({group(0)});
  ASSERT_TRUE(sources.has_value()) << sources.error().display();
  // The polls that still see the old mode must not ask for the change again.
  EXPECT_EQ(mode_sets(), 1u);
  EXPECT_EQ(lines_with("applying mode on device="), 1u);
  EXPECT_EQ(lines_with("mode apply accepted on device="), 1u);
  EXPECT_EQ(lines_with("; waiting for topology"), 1u);
  EXPECT_EQ(lines_with("observed"), 1u) << "an unchanged status is reported once";
  // The text `group 0 ready ` is 14 characters long, so this compares exactly that prefix of the
  // final line.
  EXPECT_EQ(lines.back().substr(0, 14), "group 0 ready ");
  EXPECT_GT(elapsed, 0ns);
}

TEST_F(BringUpTest, GivesUpAtTheDeadlineWhenTheModeNeverShows) {
  // Accepts the mode change but keeps showing 1920x1080, so only the deadline can end the wait.
  auto never = connector(0);
  never.initial_mode = sim::SimVirtualMode{1920, 1080, 60, 1};
  never.mode_set = sim::VirtualConnector::ModeSet::NeverShows;
  // Right size and rotation, 59.94 Hz for 60: observed, never ready.
  auto slow = connector(1);
  slow.initial_mode = sim::SimVirtualMode{2560, 1440, 60000, 1001};
  slow.mode_set = sim::VirtualConnector::ModeSet::NeverShows;
  expose({never, slow});
  const auto result = run({group(0), group(1)});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().stage, k_stage_topology);
  // The time-out covers the groups together, so the error names no single one in its field; the
  // message lists their states instead.
  EXPECT_EQ(result.error().group_id, std::nullopt);
  EXPECT_TRUE(result.error().message.starts_with(
      "virtual displays were not ready after 15 seconds; group 0 observed device="))
      << result.error().message;
  EXPECT_NE(result.error().message.find("actual=2560x1440@60000/1001 rotation=0"),
            std::string::npos);
  EXPECT_EQ(elapsed, 15s);
  // Two groups give two mode changes, however many polls follow. With one status line before them,
  // two lines for each change and the time-out, that makes 1 + 2 * 2 + 1 = 6 lines.
  EXPECT_EQ(mode_sets(), 2u) << "each mode is set once";
  EXPECT_EQ(lines_with(" ready "), 0u);
  // First status, two applies with their acceptance, the time-out; nothing repeated.
  ASSERT_EQ(lines.size(), 6u);
  // The final line and the error carry the same group details. Cutting the error's opening words
  // off and putting the time-out words in front must give the line exactly.
  EXPECT_EQ(lines.back(),
            "timeout after 15 seconds; " +
                result.error().message.substr(
                    std::string("virtual displays were not ready after 15 seconds; ").size()));
}

TEST_F(BringUpTest, SixteenGroupsWaitThirtyOneSeconds) {
  std::vector<sim::VirtualConnector> connectors;
  std::vector<MappingGroupRequest> groups;
  for (std::uint32_t id = 0; id < 16; ++id) {
    // Connector 7 is left out while its group is still requested. The other fifteen are already in
    // their modes, so the one absent display keeps the whole bring-up waiting.
    if (id != 7) connectors.push_back(connector(id, {1280, 720, 60, 1}));
    groups.push_back(group(id, {1280, 720, 60, 1}));
  }
  expose(connectors);
  const auto result = run(groups);
  ASSERT_FALSE(result.has_value());
  // The limit grows with the number of groups: two groups give up after 15 seconds in the test
  // above, sixteen after 31.
  EXPECT_EQ(elapsed, 31s);
  EXPECT_TRUE(
      result.error().message.starts_with("virtual displays were not ready after 31 seconds"));
  EXPECT_NE(result.error().message.find(
                "group 7 absent requested=1280x720@60/1 orientation=0 topology_rotation=0"),
            std::string::npos);
  EXPECT_TRUE(lines.back().starts_with("timeout after 31 seconds; "));
  EXPECT_NE(lines.back().find("group 7 absent"), std::string::npos);
}

TEST_F(BringUpTest, TopologiesThatCannotWorkFailAtOnce) {
  auto clone = connector(1);
  // Connector 1 shares the source of connector 0, which is what the cloned case below must detect.
  clone.clone_of = 0;
  // `exposed` is what the driver shows and `plan` holds the ids of the groups asked for. They can
  // differ: the repeated case shows connector 0 twice for a single group.
  const struct {
    const char* name;
    std::vector<sim::VirtualConnector> exposed;
    std::vector<std::uint32_t> plan;
    bool leftover_nine;
    const char* display;
  } cases[] = {
      {"leftover connector",
       {connector(0), connector(1)},
       {0, 1},
       true,
       "topology: unexpected ZAVO virtual connector 9 is active"},
      {"cloned source",
       {connector(0), clone},
       {0, 1},
       false,
       "group 1 topology: virtual connectors were cloned onto one GDI source"},
      {"repeated connector",
       {connector(0), connector(0)},
       {0},
       false,
       "group 0 topology: more than one virtual source reported the same connector"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own machine, so a leftover display or a clone from one case cannot affect
    // the next.
    sim::Machine local;
    auto& model = sim::attach_displays(local);
    model.load_default();
    // Added straight to the display model and not through the driver's list, so connector 9 is
    // active before the device exists and no group in the plan asks for it.
    if (c.leftover_nine) model.add_virtual(9, {2560, 1440, 60, 1});
    model.set_driver_connectors(c.exposed);
    virtual_display::StartupCancel never;
    auto made = virtual_display::create_virtual_display(local.platform(), never);
    ASSERT_TRUE(made.has_value());
    model.clear_calls();
    std::vector<MappingGroupRequest> groups;
    for (const auto id : c.plan) groups.push_back(group(id));
    const auto result = apply_topology(local.platform(), groups, reporter, never);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), c.display);
    // A successful bring-up needs at least two reads, a poll and the confirming one. A single read
    // shows that the error ended the run without another try.
    EXPECT_EQ(model.count_calls("QueryDisplayConfig"), 1u) << "fails at the first poll";
  }
}

TEST_F(BringUpTest, RejectedModeFailsWithTheDisplayText) {
  auto refusing = connector(0);
  // The display must start in a different mode. If it already matched the request, no change would
  // be asked for and there would be nothing to reject.
  refusing.initial_mode = sim::SimVirtualMode{1920, 1080, 60, 1};
  refusing.mode_set = sim::VirtualConnector::ModeSet::Reject;
  expose({refusing});
  const auto result = run({group(0)});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().stage, k_stage_mode);
  // Unlike a time-out, a refused mode belongs to one display, so the error carries its group id.
  EXPECT_EQ(result.error().group_id, 0u);
  EXPECT_TRUE(result.error().message.starts_with("ChangeDisplaySettingsExW("))
      << result.error().message;
  EXPECT_NE(result.error().message.find(") rejected native mode "), std::string::npos)
      << result.error().message;
  ASSERT_EQ(lines_with("mode apply rejected on device="), 1u);
  // The last progress line ends with the full error message, so the two texts must stay identical.
  EXPECT_TRUE(lines.back().ends_with(": " + result.error().message)) << lines.back();
}

TEST_F(BringUpTest, CancellationEndsTheWaitWithinOnePoll) {
  expose({});  // the display never shows up
  // Cancels from inside the first progress report, when the first read is done and the wait is
  // still ahead. The hook is set after the device is created because creation uses the same cancel
  // object.
  on_line = [this](const std::string&) { cancel.cancel(); };
  const auto result = run({group(0)});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), cancelled_error());
  EXPECT_EQ(reads(), 1u);
  // The poll interval under way still runs out, 100 ms, and the cancellation is seen before a
  // second read.
  EXPECT_EQ(elapsed, 100ms);
}

TEST_F(BringUpTest, AFailedReadingEndsTheBringUp) {
  for (const std::uint64_t first_failing : {1u, 2u}) {  // a poll, then the confirming read
    SCOPED_TRACE(first_failing);
    sim::Machine local;
    auto& model = sim::attach_displays(local);
    model.load_default();
    // The connector is already in the requested mode, so the first read finds it ready and the
    // second is the confirming one.
    model.set_driver_connectors({connector(0)});
    virtual_display::StartupCancel never;
    auto made = virtual_display::create_virtual_display(local.platform(), never);
    ASSERT_TRUE(made.has_value());
    // Counted before the bring-up, so the last check of the loop proves that `apply_topology`
    // itself tried to read the displays.
    const auto queries = local.faults().calls(platform::sim::k_display_config_query);
    local.faults().fail_from(platform::sim::k_display_config_query, first_failing, 31);
    const auto result = apply_topology(local.platform(), {group(0)}, reporter, never);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().stage, k_stage_topology);
    // A failed read says nothing about one particular group, so no id is set.
    EXPECT_EQ(result.error().group_id, std::nullopt);
    EXPECT_NE(result.error().message.find("failed with Win32 error 31"), std::string::npos)
        << result.error().message;
    EXPECT_GT(local.faults().calls(platform::sim::k_display_config_query), queries);
  }
}

TEST_F(BringUpTest, DriverExposesWhatTheSessionGateRecords) {
  sim::drive_displays_from_session_gate(displays, *platform.kernel);
  const std::vector<MappingGroupRequest> groups{group(4, {1920, 1200, 2997, 50}),
                                                group(1, {1280, 1024, 75, 1})};
  // Repeats the modes and ids of the groups, since the gate takes its own request type. The gate
  // is acquired before the device is created, so the records exist when the driver shows its
  // connectors.
  const std::vector<VirtualDisplayRequest> requests{{groups[0].mode, 4}, {groups[1].mode, 1}};
  auto gate = acquire_session_gate(platform, requests);
  ASSERT_TRUE(gate.has_value()) << gate.error();
  create_device();
  const auto sources = run(groups);
  ASSERT_TRUE(sources.has_value()) << sources.error().display();
  ASSERT_EQ(sources->size(), 2u);
  // Sources come back in the order of the groups, not of the connector numbers: group 4 was listed
  // first, so connector 4 is first.
  EXPECT_EQ((*sources)[0].connector, 4u);
  EXPECT_EQ((*sources)[0].width(), 1920);
  EXPECT_EQ((*sources)[1].connector, 1u);
  EXPECT_EQ((*sources)[1].refresh_numerator, 75u);
}

}  // namespace
}  // namespace zavo::mapping
