#include <gtest/gtest.h>

#include <cstdlib>

#include "display/enumerate.h"
#include "platform/sim/display_machine_file.h"
#include "support/sim/sim_displays.h"

namespace zavo::display {
namespace {

using platform::sim::load_display_machine;
using platform::sim::parse_display_machine;

constexpr std::string_view k_machine = R"({"displays": [
  {"name": "Left", "position": {"x": -1080, "y": 0}, "native": {"width": 1920, "height": 1080},
   "rotation": "deg90", "refresh_millihz": 59940, "size_mm": {"width": 600, "height": 340}},
  {"name": "", "device_path": "\\\\?\\DISPLAY#ABC0001#x&1&2&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
   "position": {"x": 0, "y": 0}, "native": {"width": 3840, "height": 2160},
   "current": {"width": 2560, "height": 1440}, "size_mm": {"width": 600, "height": 340}}
]})";

class MachineFile : public testing::SimDisplays {};

TEST_F(MachineFile, DescribesThePhysicalDisplays) {
  ASSERT_TRUE(load_display_machine(displays, k_machine));
  auto read = enumerate_displays(platform, true);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  const DisplayInfo& left = (*read)[0];
  EXPECT_EQ(left.name, "Left");
  EXPECT_EQ(left.rotation, Rotation::Deg90);
  EXPECT_EQ((std::array{left.left, left.top, left.right, left.bottom}),
            (std::array{-1080, 0, 0, 1920}));
  EXPECT_EQ(left.refresh_numerator * 1000, 59940 * left.refresh_denominator);
  EXPECT_EQ(left.native_width, 1920u);
  const DisplayInfo& main = (*read)[1];
  EXPECT_EQ(main.id, "\\\\?\\DISPLAY#ABC0001#x&1&2&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}");
  EXPECT_EQ(main.name, "27.2-inch display");  // from the EDID the sim built
  EXPECT_EQ(main.width(), 2560);
  EXPECT_EQ(main.native_width, 3840u);
  EXPECT_EQ(main.physical_width_mm, 600.0);
  EXPECT_EQ(main.edid_refresh_millihz, 60000u);
  EXPECT_TRUE(main.primary);
}

TEST_F(MachineFile, RefusesWhatItCannotUse) {
  struct Case {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {R"({"displays": [{"name": "x"}]})", "missing field `position`"},
      {R"({"displays": [], "extra": 1})", "unknown field `extra`"},
      {R"({"displays": [{"name": "x", "position": {"x": 0, "y": 0}, "native": {"width": 0, "height": 1},
          "size_mm": {"width": 1, "height": 1}}]})",
       "a side must be between 1 and 16384 pixels"},
      {R"({"displays": [{"name": "x", "position": {"x": 0, "y": 0}, "native": {"width": 1, "height": 1},
          "rotation": "deg45", "size_mm": {"width": 1, "height": 1}}]})",
       "unknown variant `deg45`"},
      {"{", "EOF"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_display_machine(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_NE(parsed.error().find(c.message), std::string::npos) << parsed.error();
    EXPECT_NE(parsed.error().find(" at line "), std::string::npos) << parsed.error();
  }
  EXPECT_FALSE(load_display_machine(displays, cases[2].text));
  EXPECT_TRUE(displays.outputs().empty());
}

TEST(DefaultPlatform, LinuxProgramsSeeTheBuiltInMachine) {
  if (std::getenv("ZAVO_SIM_MACHINE") != nullptr) GTEST_SKIP() << "a machine file is set";
  auto read = enumerate_displays(platform::default_platform(), true);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ(((*read)[0].width()), 2560);
  EXPECT_EQ(((*read)[0].height()), 1440);
  EXPECT_TRUE((*read)[0].primary);
  EXPECT_EQ(((*read)[1].left), 2560);
  EXPECT_EQ(((*read)[1].width()), 1920);
  EXPECT_EQ(((*read)[1].refresh_numerator), 60u);
  EXPECT_EQ((*read)[0].physical_width_mm, 597.0);
  EXPECT_EQ((*read)[1].physical_width_mm, 531.0);
}

}  // namespace
}  // namespace zavo::display
