// `config set-target` refuses a display it cannot use, before the store is changed. Run in
// process on the simulated machine, which can hold displays a machine file cannot describe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/commands.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"

namespace zavo::cli {
namespace {

TEST(SetTarget, RefusesDisplaysItCannotUse) {
  platform::sim::Machine machine;
  machine.set_variable("LOCALAPPDATA", "C:\\Users\\tester\\AppData\\Local");
  auto& displays = platform::sim::attach_displays(machine);
  platform::sim::PhysicalDisplayDescription twin;
  twin.name = "Twin";
  twin.device_path = "\\\\?\\DISPLAY#TWN0001#1&1&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
  displays.add_physical(twin);
  twin.x = 1920;
  displays.add_physical(twin);
  const std::string virtual_id = displays.add_virtual(3, {1920, 1080, 60, 1}).monitor_path;
  const Console console{machine.platform(), *machine.platform().environment};

  // The virtual display is listed as one.
  ASSERT_TRUE(run_list(console));
  const std::string listed = machine.main_process().environment().standard_output();
  EXPECT_NE(listed.find("id=" + virtual_id + "\tname=ZAVO Virtual Display\t"), std::string::npos)
      << listed;
  EXPECT_NE(listed.find("\tvirtual\n"), std::string::npos) << listed;
  machine.main_process().environment().clear_output();

  const std::pair<std::string, std::string> cases[] = {
      {virtual_id, "the saved target cannot be the ZAVO virtual display"},
      {"\\\\?\\display#twn0001#1&1&0&uid1#{E6F07B5F-EE97-4a90-b076-33f57bf4eaa7}",
       "display id is ambiguous: "
       "\\\\?\\display#twn0001#1&1&0&uid1#{E6F07B5F-EE97-4a90-b076-33f57bf4eaa7}"},
      {"\\\\.\\DISPLAY1", "active physical display id not found: \\\\.\\DISPLAY1"},
  };
  for (const auto& [target, message] : cases) {
    std::vector<std::string> arguments{"set-target", target};
    auto refused = run_config_command(console, Arguments(arguments));
    ASSERT_FALSE(refused) << target;
    EXPECT_EQ(refused.error().display(), message);
    EXPECT_EQ(refused.error().debug(), debug_quoted(message));
  }
  EXPECT_EQ(machine.main_process().environment().standard_output(), "");

  // Nothing was stored: the first change of the store is still to come.
  std::vector<std::string> reset{"reset"};
  ASSERT_TRUE(run_config_command(console, Arguments(reset)));
  EXPECT_EQ(machine.main_process().environment().standard_output(),
            "reset=default revision=2 reload=not-running\n");
}

}  // namespace
}  // namespace zavo::cli
