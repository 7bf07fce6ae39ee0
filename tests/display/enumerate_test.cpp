/*
 * Runs enumerate_displays and find_physical_output against simulated displays. A test sets up
 * outputs through the fixture, then injects call failures by call number or edits the query result
 * through a hook, and compares the returned list or the exact error text. Call counts and
 * simulated elapsed time are what pin down the retry behaviour. The cases separate problems that
 * fail the whole read, problems that drop a single path, and problems that only leave optional
 * fields absent.
 */
#include <gtest/gtest.h>

#include "display/enumerate.h"
#include "display/mode.h"
#include "support/error_of.h"
#include "support/sim/sim_displays.h"

namespace zavo::display {
namespace {

using platform::sim::PhysicalDisplayDescription;
using platform::sim::SimVirtualMode;
using testing::SimDisplays;

// The tests use the displays, machine and platform members of this fixture. The last shares its
// name with the platform namespace, which works because a name before :: is never looked up as a
// variable.
class Enumerate : public SimDisplays {};

TEST_F(Enumerate, FullReadOfTheDefaultMachine) {
  displays.load_default();
  auto read = enumerate_displays(platform, true);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  const DisplayInfo& big = (*read)[0];
  EXPECT_EQ(big.name, "Sim Display 27");
  EXPECT_EQ(big.device, "\\\\.\\DISPLAY1");
  EXPECT_EQ(big.id, displays.output(0).monitor_path);
  EXPECT_EQ((std::array{big.left, big.top, big.right, big.bottom}), (std::array{0, 0, 2560, 1440}));
  EXPECT_EQ(big.native_width, 2560u);
  EXPECT_EQ(big.native_height, 1440u);
  EXPECT_EQ(big.refresh_numerator, 60u);
  EXPECT_EQ(big.refresh_denominator, 1u);
  EXPECT_EQ(big.rotation, Rotation::Deg0);
  EXPECT_TRUE(big.primary);
  EXPECT_FALSE(big.is_virtual);
  EXPECT_EQ(big.connector, displays.output(0).connector_instance);
  EXPECT_EQ(big.physical_width_mm, 597.0);
  EXPECT_EQ(big.physical_height_mm, 336.0);
  EXPECT_EQ(big.edid_refresh_millihz, 60000u);
  ASSERT_TRUE(big.sunshine);
  // 38 characters are a 36-character UUID and its two braces.
  EXPECT_EQ(big.sunshine->size(), 38u);

  const DisplayInfo& small = (*read)[1];
  // The second display starts where the first ends, at x = 2560, and its 1920 x 1080 mode takes it
  // to 4480.
  EXPECT_EQ((std::array{small.left, small.top, small.right, small.bottom}),
            (std::array{2560, 0, 4480, 1080}));
  EXPECT_FALSE(small.primary);
  EXPECT_NE(small.sunshine, big.sunshine);
}

TEST_F(Enumerate, QuickReadLeavesOutTheDeviceNodeDetails) {
  displays.load_default();
  auto full = enumerate_displays(platform, true);
  // Dropping the calls made by the full read leaves the count below to cover the quick read alone.
  displays.clear_calls();
  auto quick = enumerate_displays(platform, false);
  ASSERT_TRUE(full && quick);
  EXPECT_EQ(displays.count_calls("SetupDiGetClassDevsW"), 0u);
  ASSERT_EQ(quick->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // The expected quick result is the full one with its four detail fields removed, so every
    // other field must agree. A new field filled only by the full read has to be reset here as
    // well.
    DisplayInfo expected = (*full)[i];
    expected.sunshine.reset();
    expected.physical_width_mm.reset();
    expected.physical_height_mm.reset();
    expected.edid_refresh_millihz.reset();
    EXPECT_EQ((*quick)[i], expected);
  }
}

TEST_F(Enumerate, NoActivePathIsAnEmptyList) {
  auto read = enumerate_displays(platform, true);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());
}

TEST_F(Enumerate, TopologyChangingThreeTimesCostsOneAttempt) {
  displays.load_default();
  // Queries 1 to 3 report a buffer that is too small and the fourth succeeds. The three failures
  // use up one attempt, so the clock shows a single 20 ms wait and not three.
  for (int call = 1; call <= 3; ++call)
    machine.faults().fail(platform::sim::k_display_config_query, call,
                          platform::k_error_insufficient_buffer);
  auto read = enumerate_displays(platform, false);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->size(), 2u);
  EXPECT_EQ(displays.count_calls("QueryDisplayConfig"), 4u);
  EXPECT_EQ(elapsed(), std::chrono::milliseconds(20));
}

TEST_F(Enumerate, FiveFailedAttemptsReturnTheFifthMessage) {
  displays.load_default();
  // Each attempt fails with its own code, 31 to 35, so the 35 in the message proves that the last
  // error is the one returned. The 100 ms are five waits of 20 ms, so the final failure is
  // followed by a wait too.
  for (std::uint32_t call = 1; call <= 5; ++call)
    machine.faults().fail(platform::sim::k_display_config_get_buffer_sizes, call, 30 + call);
  auto read = enumerate_displays(platform, false);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "GetDisplayConfigBufferSizes failed with Win32 error 35");
  EXPECT_EQ(elapsed(), std::chrono::milliseconds(100));
}

TEST_F(Enumerate, CallFailuresNameTheCall) {
  struct Case {
    platform::sim::FaultOperation operation;
    std::uint32_t code;
    std::string message;
  } cases[] = {
      {platform::sim::k_display_config_query, 31, "QueryDisplayConfig failed with Win32 error 31"},
      {platform::sim::k_display_config_source_name, 1610,
       "DisplayConfigGetDeviceInfo(source) failed with Win32 error 1610"},
      {platform::sim::k_display_config_target_name, 87,
       "DisplayConfigGetDeviceInfo(target) failed with Win32 error 87"},
      {platform::sim::k_display_config_adapter_name, 0xFFFFFFFF,
       "DisplayConfigGetDeviceInfo(adapter) failed with Win32 error 4294967295"},
      {platform::sim::k_display_config_enum_settings, 1,
       "could not read current desktop mode for \\\\.\\DISPLAY1"},
  };
  displays.load_default();
  for (const auto& c : cases) {
    machine.faults().clear();
    // Failing from the first call onward makes every retry meet the same error. A fault on one
    // call alone would be absorbed by the next attempt.
    machine.faults().fail_from(c.operation, 1, c.code);
    auto read = enumerate_displays(platform, false);
    ASSERT_FALSE(read) << c.operation.name();
    EXPECT_EQ(read.error().message(), c.message);
  }
  machine.faults().clear();
  // Five attempts of three queries each make 15 failures. With fewer, a later query would succeed
  // and the read would return a list.
  for (int call = 1; call <= 15; ++call)
    machine.faults().fail(platform::sim::k_display_config_query, call,
                          platform::k_error_insufficient_buffer);
  auto read = enumerate_displays(platform, false);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "display topology kept changing while it was read");
}

TEST_F(Enumerate, PathWithoutAUsableSourceModeIsSkipped) {
  displays.load_default();
  displays.add_physical({"Third", "", 4480, 0});
  // The hook alters the arrays the query hands back. Paths 0 and 2 lose their source mode in two
  // different ways, so only the middle display remains, and the read still succeeds.
  displays.set_query_hook(
      [](std::vector<platform::PathInfo>& paths, std::vector<platform::ModeInfo>&) {
        paths[0].source.mode_info_idx = 99;                             // out of range
        paths[2].source.mode_info_idx = paths[2].target.mode_info_idx;  // a target mode
      });
  auto read = enumerate_displays(platform, false);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].name, "Sim Display 24");
}

TEST_F(Enumerate, TurnedDisplayNativeSizeFromTheSourceWhenTheTargetHasNone) {
  // The desktop rectangle is 1080 wide and 1920 high because of the quarter turn, and it lies left
  // of the origin, so coordinates must stay signed.
  displays.add_physical({"Turned", "", -1080, 0, 1920, 1080, 0, 0, 60000, 1});
  auto read = enumerate_displays(platform, false);
  ASSERT_TRUE(read);
  const DisplayInfo& turned = (*read)[0];
  EXPECT_EQ(turned.rotation, Rotation::Deg90);
  EXPECT_EQ((std::array{turned.left, turned.right, turned.bottom}), (std::array{-1080, 0, 1920}));
  EXPECT_FALSE(turned.primary);
  EXPECT_EQ(turned.native_width, 1920u);  // the target's active size, as it is

  displays.set_query_hook(
      [](std::vector<platform::PathInfo>& paths, std::vector<platform::ModeInfo>& modes) {
        // With no active width in the target mode, the size has to come from the source mode,
        // whose sides are exchanged for a turned display.
        modes[paths[0].target.mode_info_idx].target_active_width = 0;
      });
  read = enumerate_displays(platform, false);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[0].native_width, 1920u);  // source 1080 x 1920, exchanged
  EXPECT_EQ((*read)[0].native_height, 1080u);
}

TEST_F(Enumerate, VirtualDisplayConnectorFromItsContainerId) {
  displays.load_default();
  displays.add_virtual(3, SimVirtualMode{1920, 1080, 60, 1});
  auto read = enumerate_displays(platform, false);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 3u);
  EXPECT_TRUE((*read)[2].is_virtual);
  // The 3 given to add_virtual comes back as the connector, whereas physical outputs report their
  // connector instance.
  EXPECT_EQ((*read)[2].connector, 3u);
  EXPECT_FALSE((*read)[0].is_virtual);

  // The instance-path form of the marker, in upper case.
  displays.output(2).adapter_path = "ROOT\\SWD\\ZAVO\\VIRTUALDISPLAY-01\\0000";
  read = enumerate_displays(platform, false);
  ASSERT_TRUE(read);
  EXPECT_TRUE((*read)[2].is_virtual);
}

TEST_F(Enumerate, VirtualDisplayWithoutAValidConnectorIdentityFailsTheRead) {
  // Connector 16 is refused, while 0 and 3 are accepted elsewhere in these tests. One such display
  // fails the whole read instead of being skipped.
  displays.add_virtual(16, SimVirtualMode{1920, 1080, 60, 1});
  const std::string id = displays.output(0).monitor_path;
  const std::string message = "ZAVO monitor has no valid connector identity: " + id;
  auto read = enumerate_displays(platform, false);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), message);

  // Each entry breaks one thing: the property type, a byte inside the id, its last byte, its
  // length, the presence of the property, or the device node. All of them must end in the same
  // message.
  std::vector<std::function<void(platform::sim::SimOutput&)>> spoilers = {
      [](auto& o) { o.container_id->type = 0x12; },
      [](auto& o) { o.container_id->data[5] ^= 1; },
      [](auto& o) { o.container_id->data[15] ^= 1; },
      [](auto& o) { o.container_id->data.push_back(0); },
      [](auto& o) { o.container_id.reset(); },
      [](auto& o) { o.node_present = false; },
  };
  for (auto& spoil : spoilers) {
    // The output is rebuilt for each round so that damage from the previous spoiler can't cause
    // the failure. Its monitor path is set back to the saved id because the expected message
    // contains it.
    displays.remove_output(0);
    displays.add_virtual(0, SimVirtualMode{1920, 1080, 60, 1});
    displays.output(0).monitor_path = id;
    // This read has to succeed first, which proves that the spoiler alone causes the failure that
    // follows.
    ASSERT_TRUE(enumerate_displays(platform, false));
    spoil(displays.output(0));
    read = enumerate_displays(platform, false);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), message);
  }
}

TEST_F(Enumerate, ClonedTargetsAllAppearWithTheirSharedSource) {
  displays.load_default();
  // The clone shares the source of output 1, so it reports that output's device name and left edge
  // of 2560 despite the 0, 0 in its own description.
  displays.add_clone(1, {"Clone", "", 0, 0});
  auto read = enumerate_displays(platform, true);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[2].device, (*read)[1].device);
  EXPECT_EQ((*read)[2].left, 2560);
  EXPECT_NE((*read)[2].id, (*read)[1].id);
  // Cloned outputs can be listed but not selected: the lookup refuses an id whose device name is
  // shared, while the unshared display is still found.
  EXPECT_EQ(error_of(find_physical_output(*read, (*read)[2].id)).message(),
            "cloned outputs sharing one GDI display name are not supported");
  EXPECT_TRUE(find_physical_output(*read, (*read)[0].id));
}

TEST_F(Enumerate, NameFallsBackToTheDiagonalThenTheDeviceName) {
  displays.load_default();
  // Four descriptors without image size, 60 x 34 cm maximum image size.
  std::vector<std::uint8_t> edid(128, 0);
  const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), edid.begin());
  edid[21] = 60;
  edid[22] = 34;
  displays.output(0).friendly_name = "";
  displays.output(0).edid = edid;
  // A name made only of spaces counts as no name.
  displays.output(1).friendly_name = "   ";
  displays.output(1).edid.reset();
  auto full = enumerate_displays(platform, true);
  ASSERT_TRUE(full);
  // The diagonal of 60 x 34 cm is about 68.96 cm, and divided by 2.54 that is 27.15 inches, shown
  // as 27.2.
  EXPECT_EQ((*full)[0].name, "27.2-inch display");
  EXPECT_EQ((*full)[0].edid_refresh_millihz, std::nullopt);
  EXPECT_EQ((*full)[1].name, "\\\\.\\DISPLAY2");
  EXPECT_FALSE((*full)[1].physical_width_mm);
  EXPECT_TRUE((*full)[1].sunshine);  // from the display id alone
  // A quick read has no physical size to name the display by.
  auto quick = enumerate_displays(platform, false);
  ASSERT_TRUE(quick);
  EXPECT_EQ((*quick)[0].name, "\\\\.\\DISPLAY1");
}

TEST_F(Enumerate, UnreadableDetailsOnlyLeaveFieldsAbsent) {
  displays.load_default();
  const platform::sim::FaultOperation operations[] = {
      platform::sim::k_monitor_devices_get_class_devs,
      platform::sim::k_monitor_devices_open_device_interface,
      platform::sim::k_monitor_devices_interface_detail,
      platform::sim::k_monitor_devices_open_dev_reg_key,
      platform::sim::k_monitor_devices_query_value,
      platform::sim::k_monitor_devices_instance_id};
  for (const platform::sim::FaultOperation operation : operations) {
    // Faults set with fail_from persist, so they are cleared before the next operation is tried.
    machine.faults().clear();
    machine.faults().fail_from(operation, 1, 5);
    auto read = enumerate_displays(platform, true);
    ASSERT_TRUE(read) << operation.name();
    EXPECT_TRUE((*read)[0].sunshine) << operation.name();
    // Losing the instance id leaves the EDID readable, so the physical size survives. The other
    // five operations lie on the way to the EDID. The sunshine id is present in either case
    // because it can be made from the display id alone.
    const bool edid_unread = operation != platform::sim::k_monitor_devices_instance_id;
    EXPECT_EQ((*read)[0].physical_width_mm.has_value(), !edid_unread) << operation.name();
  }
}

}  // namespace
}  // namespace zavo::display
