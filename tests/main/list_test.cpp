// `zavo list` on the simulated machine: the built-in one, and one a machine file describes.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "main/zavo_process.h"

namespace zavo::cli_test {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Everything of a line but the id and the streaming host's name, which the machine derives.
std::string shape(const std::string& line) {
  static const std::regex k_derived(R"(^id=[^\t]+\t(.*)\tsunshine=\{[0-9a-f-]{36}\}\t(.*)$)");
  std::smatch match;
  if (!std::regex_match(line, match, k_derived)) return "unexpected line: " + line;
  return match[1].str() + "\t" + match[2].str();
}

TEST(List, TheBuiltInMachine) {
  Sandbox sandbox;
  const Outcome outcome = sandbox.run({"list"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.err, "");
  const auto lines = lines_of(outcome.out);
  ASSERT_EQ(lines.size(), 2u) << outcome.out;
  EXPECT_EQ(shape(lines[0]),
            "name=Sim Display 27\tdevice=\\\\.\\DISPLAY1\tconnector=0\t"
            "rect=0,0,2560,1440\tnative=2560x1440\trefresh=60/1\tprimary physical");
  EXPECT_EQ(shape(lines[1]),
            "name=Sim Display 24\tdevice=\\\\.\\DISPLAY2\tconnector=1\t"
            "rect=2560,0,1920,1080\tnative=1920x1080\trefresh=60/1\tphysical");
}

TEST(List, AMachineFileWithADisplayLeftOfThePrimary) {
  Sandbox sandbox;
  const std::string machine = sandbox.path("machine.json");
  write_text(machine, R"({"displays": [
    {"name": "Main", "device_path": "\\\\?\\DISPLAY#AAA0001#1&1&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
     "position": {"x": 0, "y": 0}, "native": {"width": 2560, "height": 1440},
     "size_mm": {"width": 597, "height": 336}},
    {"name": "Left\tside\u001b[2J", "device_path": "\\\\?\\DISPLAY#BBB0002#1&1&0&UID2#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
     "position": {"x": -1920, "y": 0}, "native": {"width": 1920, "height": 1080},
     "refresh_millihz": 59940, "size_mm": {"width": 527, "height": 296}}]})");
  sandbox.set_env("ZAVO_SIM_MACHINE", machine);
  const Outcome outcome = sandbox.run({"list"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.err, "");
  const auto lines = lines_of(outcome.out);
  ASSERT_EQ(lines.size(), 2u) << outcome.out;
  EXPECT_EQ(lines[0].rfind(
                "id=\\\\?\\DISPLAY#AAA0001#1&1&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}\t", 0),
            0u);
  EXPECT_EQ(shape(lines[0]),
            "name=Main\tdevice=\\\\.\\DISPLAY1\tconnector=0\trect=0,0,2560,1440\t"
            "native=2560x1440\trefresh=60/1\tprimary physical");
  // The name's tab and escape character are written as text: one display, one line.
  EXPECT_EQ(shape(lines[1]),
            "name=Left\\tside\\u{1b}[2J\tdevice=\\\\.\\DISPLAY2\tconnector=1\t"
            "rect=-1920,0,1920,1080\tnative=1920x1080\trefresh=2997/50\tphysical");
}

}  // namespace
}  // namespace zavo::cli_test
