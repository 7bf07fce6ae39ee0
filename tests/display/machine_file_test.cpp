/*
 * Loads JSON machine descriptions into the simulated Windows machine and checks the result through
 * the interfaces programs read from: enumerate_displays for the screens and the platform's
 * appearance object for the colour settings. Loading comes first, then the reads, since the reads
 * report what the load placed in the machine. Refused text is checked both as a parse error with a
 * position and as a load that leaves the display model empty. The later tests cover the choice
 * between the built-in machine, a file and a colour scheme, made from two environment variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "display/enumerate.h"
#include "platform/errors.h"
#include "platform/sim/display_machine_file.h"
#include "platform/sim/sim_appearance.h"
#include "support/error_of.h"
#include "support/sim/sim_displays.h"

namespace zavo::display {
namespace {

using platform::sim::load_machine_file;
using platform::sim::load_machine_from_environment;
using platform::sim::parse_machine_file;

// "Left" is a turned display whose right edge meets the origin, since its 1080-pixel side starts
// at x = -1080. The second has an empty name, no refresh rate and a current size below its native
// one. The raw literal keeps backslashes as typed, so the doubled ones are JSON escapes and the
// parsed path holds half as many.
constexpr std::string_view k_machine = R"({"displays": [
  {"name": "Left", "position": {"x": -1080, "y": 0}, "native": {"width": 1920, "height": 1080},
   "rotation": "deg90", "refresh_millihz": 59940, "size_mm": {"width": 600, "height": 340}},
  {"name": "", "device_path": "\\\\?\\DISPLAY#ABC0001#x&1&2&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
   "position": {"x": 0, "y": 0}, "native": {"width": 3840, "height": 2160},
   "current": {"width": 2560, "height": 1440}, "size_mm": {"width": 600, "height": 340}}
]})";

class MachineFile : public testing::SimDisplays {};

TEST_F(MachineFile, DescribesThePhysicalDisplays) {
  ASSERT_TRUE(load_machine_file(machine, k_machine));
  auto read = enumerate_displays(platform, true);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  const DisplayInfo& left = (*read)[0];
  EXPECT_EQ(left.name, "Left");
  EXPECT_EQ(left.rotation, Rotation::Deg90);
  // The quarter turn swaps the sides: 1920x1080 covers 1080x1920 on the desktop, so right is -1080
  // + 1080 = 0 and bottom is 1920.
  EXPECT_EQ((std::array{left.left, left.top, left.right, left.bottom}),
            (std::array{-1080, 0, 0, 1920}));
  // Cross-multiplied so that the fraction need not be in one particular form: 59940/1000 and
  // 2997/50 both pass.
  EXPECT_EQ(left.refresh_numerator * 1000, 59940 * left.refresh_denominator);
  // The native size stays in panel orientation, although the desktop width is 1080.
  EXPECT_EQ(left.native_width, 1920u);
  const DisplayInfo& main = (*read)[1];
  EXPECT_EQ(main.id, "\\\\?\\DISPLAY#ABC0001#x&1&2&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}");
  // The sides of 600 and 340 mm give a diagonal of about 689.6 mm, which is 27.15 inches and
  // rounds to 27.2.
  EXPECT_EQ(main.name, "27.2-inch display");  // from the EDID the sim built
  EXPECT_EQ(main.width(), 2560);
  EXPECT_EQ(main.native_width, 3840u);
  EXPECT_EQ(main.physical_width_mm, 600.0);
  EXPECT_EQ(main.edid_refresh_millihz, 60000u);
  // Neither entry names a primary display; this one holds the role because it stands at the
  // origin.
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
      {R"({"displays": [], "appearance": {"scheme": "dark"}})", "unknown field `scheme`"},
      {R"({"displays": [], "appearance": {"apps_use_light_theme": "dark"}})", "invalid type"},
      {"{", "EOF"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_machine_file(c.text);
    ASSERT_FALSE(parsed) << c.text;
    // A substring search, because the full message also carries the position tested next.
    EXPECT_NE(parsed.error().find(c.message), std::string::npos) << parsed.error();
    EXPECT_NE(parsed.error().find(" at line "), std::string::npos) << parsed.error();
  }
  // The zero-width display fails the range check, and the refused load must not leave a partly
  // built output behind.
  EXPECT_FALSE(load_machine_file(machine, cases[2].text));
  EXPECT_TRUE(displays.outputs().empty());
}

// The desktop's colour settings as the window reads them: each member the file gives, and the
// system's "no such value" for each it leaves out.
TEST_F(MachineFile, SetsTheDesktopAppearance) {
  // The accent value is above 2147483647, so it must be carried as an unsigned 32-bit number from
  // the file to the reader.
  ASSERT_TRUE(load_machine_file(machine, R"({"displays": [],
      "appearance": {"apps_use_light_theme": 0, "accent_color": 4290786074}})"));
  platform::Appearance& appearance = *platform.appearance;
  EXPECT_EQ(appearance.apps_use_light_theme(), 0u);
  EXPECT_EQ(appearance.accent_color(), 4290786074u);
  EXPECT_EQ(error_of(appearance.system_uses_light_theme()), platform::k_error_file_not_found);
  // A second load replaces the appearance as a whole: the earlier 0 must be gone, not kept because
  // this file says nothing about it.
  ASSERT_TRUE(load_machine_file(machine, R"({"displays": []})"));
  EXPECT_EQ(error_of(appearance.apps_use_light_theme()), platform::k_error_file_not_found);
}

// What the Linux programs start on, from their two variables.
TEST_F(MachineFile, TheProgramsMachineFollowsItsVariables) {
  constexpr std::string_view k_dark_file =
      R"({"displays": [], "appearance": {"apps_use_light_theme": 0}})";
  // An empty input means the variable is unset; an empty expectation means the setting cannot be
  // read. Two displays come from the built-in machine, none from the file's empty list. A valid
  // scheme sets both settings and overrides the file, while "Dark" is refused because case counts.
  // A file that cannot be read leaves no displays, yet the scheme still applies.
  struct Case {
    std::optional<std::string> machine_file;
    std::optional<std::string> scheme;
    std::size_t displays;
    std::optional<std::uint32_t> apps_light;
    std::optional<std::uint32_t> system_light;
    std::string said;
  } cases[] = {
      {std::nullopt, std::nullopt, 2, std::nullopt, std::nullopt, ""},
      {std::nullopt, "dark", 2, 0, 0, ""},
      {std::nullopt, "light", 2, 1, 1, ""},
      {std::nullopt, "Dark", 2, std::nullopt, std::nullopt,
       "ZAVO_SIM_APPEARANCE Dark: the colour scheme must be dark or light\n"},
      {"C:\\dark.json", std::nullopt, 0, 0, std::nullopt, ""},
      {"C:\\dark.json", "light", 0, 1, 1, ""},
      {"C:\\none.json", "dark", 0, 0, 0,
       "ZAVO_SIM_MACHINE C:\\none.json: " +
           platform::win32_error_text(platform::k_error_file_not_found) + "\n"},
  };
  for (const Case& c : cases) {
    platform::sim::Machine fresh;
    fresh.files().put_file("C:\\dark.json", k_dark_file);
    // Both variables must be set before the load below, which reads them once per machine.
    fresh.set_variable("ZAVO_SIM_MACHINE", c.machine_file);
    fresh.set_variable("ZAVO_SIM_APPEARANCE", c.scheme);
    platform::Platform& p = fresh.platform();
    load_machine_from_environment(*p.environment, *p.files, fresh);
    const std::string what = c.machine_file.value_or("-") + " " + c.scheme.value_or("-");
    EXPECT_EQ(platform::sim::attach_displays(fresh).outputs().size(), c.displays) << what;
    const auto apps = p.appearance->apps_use_light_theme();
    const auto system = p.appearance->system_uses_light_theme();
    EXPECT_EQ(apps ? std::optional(*apps) : std::nullopt, c.apps_light) << what;
    EXPECT_EQ(system ? std::optional(*system) : std::nullopt, c.system_light) << what;
    // Compared as a whole, so the rows expecting an empty string also prove that nothing was
    // reported.
    EXPECT_EQ(fresh.main_process().environment().standard_error(), c.said) << what;
  }
}

TEST(DefaultPlatform, LinuxProgramsSeeTheBuiltInMachine) {
  // This test uses the real process environment, where a machine file would replace the displays
  // expected below. A colour scheme needs no such check, as it leaves the displays alone.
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
