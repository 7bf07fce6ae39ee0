/*
 * Changes modes on the simulated machine's default pair of displays and looks up outputs in
 * hand-built lists. The mode tests first read a DisplayInfo, pass it to set_display_mode, then
 * judge the outcome by the recorded Windows calls, the error text or a new read. The lookup tests
 * need no machine, because find_physical_output works on the list it is given.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "display/enumerate.h"
#include "display/mode.h"
#include "support/error_of.h"
#include "support/sim/sim_displays.h"

namespace zavo::display {
namespace {

using platform::sim::SimMode;
using testing::SimDisplays;

class ModeChange : public SimDisplays {
 protected:
  void SetUp() override { displays.load_default(); }
  // Reads the displays anew, so a call after a mode change shows the new state. It uses
  // EXPECT_TRUE because the ASSERT macros cannot return from a function with a result; a failed
  // read yields an empty DisplayInfo instead of indexing nothing.
  DisplayInfo second() {
    auto read = enumerate_displays(platform, false);
    EXPECT_TRUE(read);
    return read ? (*read)[1] : DisplayInfo{};
  }
};

TEST_F(ModeChange, SetsTheListedModeTemporarily) {
  const DisplayInfo display = second();
  // Drops the calls made by second(), leaving just those of the mode change.
  displays.clear_calls();
  ASSERT_TRUE(set_display_mode(platform, display, {1280, 720, 60000, 1001}));
  const auto calls = displays.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().call, "ChangeDisplaySettingsExW");
  EXPECT_NE(calls.back().detail.find("mode=1280x720@60 orientation=0"), std::string::npos);
  EXPECT_NE(calls.back().detail.find("fields=0x5c0080 flags=0x4"), std::string::npos);
  EXPECT_EQ(second().width(), 1280);
  EXPECT_EQ(second().height(), 720);
}

TEST_F(ModeChange, InvalidRefreshMakesNoWindowsCall) {
  displays.clear_calls();
  // The zero denominator must be caught before the rate is divided. second() runs after the clear
  // and records its own reads, which is why the check counts one call by name.
  auto result = set_display_mode(platform, second(), {1920, 1080, 60, 0});
  EXPECT_EQ(error_of(result).message(), "requested refresh rate is invalid");
  EXPECT_EQ(displays.count_calls("ChangeDisplaySettingsExW"), 0u);
}

// Rounding is to the nearest hertz: 60000/1001 is 59.94 and becomes 60, 143.856 becomes 144, and
// 59.499 stays at 59.
TEST_F(ModeChange, RefreshIsRoundedToWholeHertzForTheSearch) {
  struct Case {
    std::uint32_t numerator, denominator;
    const char* wanted;
  } cases[] = {
      {60000, 1001, "@60"}, {59940, 1000, "@60"}, {143856, 1000, "@144"}, {59499, 1000, "@59"}};
  displays.output(1).modes = {SimMode{1920, 1080, 59, 0, 32, {59, 1}},
                              SimMode{1920, 1080, 60, 1, 32, {60, 1}}};
  const DisplayInfo display = second();
  for (const auto& c : cases) {
    auto result = set_display_mode(platform, display, {1920, 1080, c.numerator, c.denominator});
    // The one request that can be met stands last, so the refusals are tested before the mode
    // changes.
    if (std::string_view(c.wanted) == "@59") {
      EXPECT_TRUE(result) << "the listed 59 Hz mode";
      continue;
    }
    // 60 Hz is listed only turned, and 59 Hz does not count as 60.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              std::string("\\\\.\\DISPLAY2 does not expose requested mode 1920x1080") + c.wanted);
  }
}

TEST_F(ModeChange, RejectedChangeNamesTheStatus) {
  const DisplayInfo display = second();
  const std::int32_t statuses[] = {platform::k_disp_change_badmode,
                                   platform::k_disp_change_restart};
  for (std::int32_t status : statuses) {
    // Armed again for each status, where 1 means the next change call. The requested mode is
    // listed, so the search succeeds and the error comes from Windows' answer. The cast carries
    // negative statuses through an unsigned parameter; the message shows them signed.
    machine.faults().fail(platform::sim::k_display_config_change_settings, 1,
                          static_cast<std::uint32_t>(status));
    auto result = set_display_mode(platform, display, {1920, 1080, 60, 1});
    ASSERT_FALSE(result);
    EXPECT_EQ(
        result.error().message(),
        "ChangeDisplaySettingsExW(\\\\.\\DISPLAY2) rejected native mode 1920x1080@60 with status " +
            to_decimal(status));
  }
}

DisplayInfo display(std::string id, std::string device, bool is_virtual = false) {
  DisplayInfo d;
  d.id = std::move(id);
  d.device = std::move(device);
  d.is_virtual = is_virtual;
  return d;
}

TEST(FindPhysicalOutput, ResolvesOnePhysicalUnclonedDisplay) {
  // Ids and device names both match without regard to case: BBB and bbb are one id held twice, and
  // DISPLAY4 and display4 are one shared device. The VVV entries share a device too, yet must be
  // refused for being virtual, so that check comes before the one for clones.
  const std::vector<DisplayInfo> list = {
      display("\\\\?\\DISPLAY#AAA#1", "\\\\.\\DISPLAY1"),
      display("\\\\?\\DISPLAY#BBB#2", "\\\\.\\DISPLAY2"),
      display("\\\\?\\DISPLAY#bbb#2", "\\\\.\\DISPLAY3"),
      display("\\\\?\\DISPLAY#CCC#3", "\\\\.\\DISPLAY4"),
      display("\\\\?\\DISPLAY#DDD#4", "\\\\.\\display4"),
      display("\\\\?\\DISPLAY#VVV#5", "\\\\.\\DISPLAY5", true),
      display("\\\\?\\DISPLAY#VVV#6", "\\\\.\\DISPLAY5", true),
  };
  struct Case {
    std::string wanted;
    std::string result;  // the device found, or the error
  } cases[] = {
      {"\\\\?\\display#aaa#1", "\\\\.\\DISPLAY1"},
      {"\\\\?\\DISPLAY#BBB#2", "display id is ambiguous: \\\\?\\DISPLAY#BBB#2"},
      {"\\\\?\\DISPLAY#CCC#3", "cloned outputs sharing one GDI display name are not supported"},
      {"\\\\?\\DISPLAY#VVV#5", "the physical output cannot be the ZAVO virtual display"},
      {"\\\\?\\Display#Missing", "active display id not found: \\\\?\\Display#Missing"},
  };
  for (const auto& c : cases) {
    // Folds the device found or the error message into one string for the comparison.
    auto found = find_physical_output(list, c.wanted);
    EXPECT_EQ(found ? found->device : found.error().message(), c.result) << c.wanted;
  }
  EXPECT_EQ(error_of(find_physical_output({}, "x")).message(), "active display id not found: x");
}

}  // namespace
}  // namespace zavo::display
