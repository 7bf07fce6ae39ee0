/*
 * Runs the simulated display driver through the product's own calls: create a virtual display,
 * enumerate, set a mode. A test scripts the connectors or the device's behaviour first, because
 * the script is taken up when the device is created. Time is counted in enumerations rather than
 * in milliseconds, so each extra read moves delayed changes forward and the number and order of
 * reads are part of each timing test.
 */
#include <gtest/gtest.h>

#include "display/enumerate.h"
#include "display/mode.h"
#include "support/sim/sim_displays.h"
#include "virtual_display/virtual_display_device.h"

namespace zavo::display {
namespace {

using platform::sim::SimVirtualMode;
using platform::sim::VirtualConnector;
using virtual_display::create_virtual_display;
using virtual_display::StartupCancel;

class DriverStandIn : public testing::SimDisplays {
 protected:
  void SetUp() override { displays.load_default(); }
  // Each call is one poll of the simulated system. The default displays loaded in SetUp are
  // filtered out and enumeration order is kept, which lets tests index the result. A failed read
  // records a test failure and returns an empty list.
  std::vector<DisplayInfo> virtual_displays(bool with_details = false) {
    auto read = enumerate_displays(platform, with_details);
    EXPECT_TRUE(read) << read.error();
    std::vector<DisplayInfo> out;
    if (read)
      for (auto& d : *read)
        if (d.is_virtual) out.push_back(d);
    return out;
  }
  static VirtualConnector connector(std::uint32_t index, SimVirtualMode mode) {
    VirtualConnector c;
    c.connector = index;
    c.mode = mode;
    return c;
  }
  StartupCancel cancel;
};

TEST_F(DriverStandIn, ExposesTheConnectorsWhileTheDeviceExists) {
  // The second refresh rate is 60000/1001, about 59.94 Hz. Numerator and denominator are compared
  // separately below, so a rounded rate would not pass.
  displays.set_driver_connectors(
      {connector(0, {2560, 1440, 60, 1}), connector(5, {1920, 1080, 60000, 1001})});
  {
    // The device lives until the end of this block; its destruction is what empties the list
    // checked after it.
    auto device = create_virtual_display(platform, cancel);
    ASSERT_TRUE(device);
    const auto quick = virtual_displays();
    ASSERT_EQ(quick.size(), 2u);
    EXPECT_EQ(quick[0].connector, 0u);
    EXPECT_EQ(quick[0].width(), 2560);
    EXPECT_EQ(quick[1].connector, 5u);
    EXPECT_EQ(quick[1].refresh_numerator, 60000u);
    EXPECT_EQ(quick[1].refresh_denominator, 1001u);
    EXPECT_NE(quick[0].device, quick[1].device);
    // This flag is filled in by the detailed read only, so false from a quick read does not mean
    // that the display lacks it.
    EXPECT_FALSE(quick[0].sunshine);
    const auto full = virtual_displays(true);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_TRUE(full[0].sunshine);
  }
  EXPECT_TRUE(virtual_displays().empty());
}

TEST_F(DriverStandIn, ConnectorSourceIsAskedWhenTheDeviceIsCreated) {
  int asked = 0;
  // The callback runs once, during creation, so a test can settle its connectors as late as that.
  displays.set_connector_source([&] {
    ++asked;
    return std::vector<VirtualConnector>{connector(7, {1280, 720, 60, 1})};
  });
  EXPECT_EQ(asked, 0);
  auto device = create_virtual_display(platform, cancel);
  ASSERT_TRUE(device);
  EXPECT_EQ(asked, 1);
  const auto shown = virtual_displays();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].connector, 7u);
}

TEST_F(DriverStandIn, TimingAndModeBehaviourPerConnector) {
  // The connector's own mode is the one asked for later, while initial_mode is what it shows at
  // first. With a count of 2, the change made after poll 1 is still hidden in poll 2 and appears
  // in poll 3.
  auto late = connector(0, {2560, 1440, 60, 1});
  late.initial_mode = SimVirtualMode{1920, 1080, 60, 1};
  late.mode_set = VirtualConnector::ModeSet::ApplyLater;
  late.apply_after_polls = 2;
  auto stuck = connector(1, {2560, 1440, 60, 1});
  stuck.initial_mode = SimVirtualMode{1920, 1080, 60, 1};
  // The mode call succeeds, but later reads keep showing 1920.
  stuck.mode_set = VirtualConnector::ModeSet::NeverShows;
  auto refused = connector(2, {2560, 1440, 60, 1});
  refused.initial_mode = SimVirtualMode{1920, 1080, 60, 1};
  refused.mode_set = VirtualConnector::ModeSet::Reject;
  auto slow = connector(3, {1280, 720, 60, 1});
  // Missing from polls 1 and 2 and present from poll 3, which is why the first lists hold three
  // displays instead of four.
  slow.appear_after_polls = 2;
  displays.set_driver_connectors({late, stuck, refused, slow});
  auto device = create_virtual_display(platform, cancel);
  ASSERT_TRUE(device);

  auto shown = virtual_displays();  // poll 1
  ASSERT_EQ(shown.size(), 3u);
  for (auto& d : shown) EXPECT_EQ(d.width(), 1920) << d.connector;
  // Success only means that the call was accepted. The late and the stuck connector answer alike
  // here, and only later reads tell them apart.
  EXPECT_TRUE(set_display_mode(platform, shown[0], {2560, 1440, 60, 1}));
  EXPECT_TRUE(set_display_mode(platform, shown[1], {2560, 1440, 60, 1}));
  auto rejected = set_display_mode(platform, shown[2], {2560, 1440, 60, 1});
  ASSERT_FALSE(rejected);
  EXPECT_NE(rejected.error().message().find("with status -2"), std::string::npos);

  shown = virtual_displays();  // poll 2: connector 3 still missing, the change not shown yet
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].width(), 1920);
  shown = virtual_displays();  // poll 3
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].width(), 2560);
  EXPECT_EQ(shown[1].width(), 1920);
  EXPECT_EQ(shown[3].connector, 3u);
  // The refused call counts too, so three requests made exactly three calls, with no retry.
  EXPECT_EQ(displays.count_calls("ChangeDisplaySettingsExW"), 3u);
}

TEST_F(DriverStandIn, ClonedRepeatedAndLeftoverConnectors) {
  // The clone has its own connector number but shares the device of connector 0.
  auto clone = connector(1, {1920, 1080, 60, 1});
  clone.clone_of = 0;
  displays.set_driver_connectors(
      {connector(0, {1920, 1080, 60, 1}), clone, connector(0, {1280, 720, 60, 1})});
  // Present before the device is created, so it is listed first, at index 0.
  displays.add_virtual(9, {1920, 1080, 60, 1});
  auto device = create_virtual_display(platform, cancel);
  ASSERT_TRUE(device);
  const auto shown = virtual_displays();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].connector, 9u);
  EXPECT_EQ(shown[1].device, shown[2].device);
  // Connector 0 appears twice, at indexes 1 and 3, so neither the connector number nor the device
  // name identifies one entry by itself.
  EXPECT_EQ(shown[3].connector, 0u);
  EXPECT_EQ(shown[1].connector, 0u);
}

TEST_F(DriverStandIn, RemovalAfterCloseCanLagOrNeverHappen) {
  displays.set_driver_connectors({connector(0, {1920, 1080, 60, 1})});
  platform::sim::DeviceCreationScript lagging;
  // Two reads after the close still show the display, and the third no longer does.
  lagging.removal_after_polls = 2;
  displays.set_device_creation(lagging);
  // The temporary device is closed and then destroyed in the same statement. The two SwDeviceClose
  // calls counted at the end, for two devices, show that destruction does not close again.
  create_virtual_display(platform, cancel)->close();
  EXPECT_EQ(virtual_displays().size(), 1u);
  EXPECT_EQ(virtual_displays().size(), 1u);
  EXPECT_EQ(virtual_displays().size(), 0u);

  platform::sim::DeviceCreationScript stuck;
  // No count at all means that the display is never removed.
  stuck.removal_after_polls.reset();
  displays.set_device_creation(stuck);
  create_virtual_display(platform, cancel)->close();
  for (int poll = 0; poll < 5; ++poll) EXPECT_EQ(virtual_displays().size(), 1u);
  EXPECT_EQ(displays.count_calls("SwDeviceCreate"), 2u);
  EXPECT_EQ(displays.count_calls("SwDeviceClose"), 2u);
}

}  // namespace
}  // namespace zavo::display
