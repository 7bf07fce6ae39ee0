// `zavo list` on the simulated machine: the built-in one, and one a machine file describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "main/zavo_process.h"

namespace zavo::cli_test {
namespace {

// Runs `zavo list` as a child process in a fresh sandbox and checks the text it prints, one line
// per display. For a custom machine, a test joins display entries into JSON, writes them to a file
// and names that file in ZAVO_SIM_MACHINE before the run. The output is split into lines, which
// are then compared whole apart from the derived ids, or one field at a time. Derived ids are
// compared with each other for equality or difference, since their exact values are not fixed
// here.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Everything of a line but the id and the streaming host's name, which the machine derives.
std::string shape(const std::string& line) {
  // The match covers the whole line, so a line whose sunshine field is "-" or has uppercase digits
  // does not fit. Group 1 is the text between the id and the sunshine field, group 2 the text
  // after it.
  static const std::regex k_derived(R"(^id=[^\t]+\t(.*)\tsunshine=\{[0-9a-f-]{36}\}\t(.*)$)");
  std::smatch match;
  // Returning the line itself lets the failed comparison in the caller show what was printed.
  if (!std::regex_match(line, match, k_derived)) return "unexpected line: " + line;
  return match[1].str() + "\t" + match[2].str();
}

TEST(List, TheBuiltInMachine) {
  Sandbox sandbox;
  const Outcome outcome = sandbox.run({"list"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.err, "");
  const auto lines = lines_of(outcome.out);
  // Must stop the test here on a wrong count, because the lines are indexed below.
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
  // rfind with position 0 is a prefix test. The id needs its own check because shape() drops it.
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

// The value of `key` ("sunshine=") in a listed line.
std::string field(const std::string& line, const std::string& key) {
  // The leading tab ties the key to the start of a field. It also means that the id, which begins
  // the line, cannot be looked up this way.
  const auto at = line.find("\t" + key);
  if (at == std::string::npos) return "missing " + key;
  const auto begin = at + 1 + key.size();
  // For the last field find() gives npos, and substr cuts the resulting huge length down to the
  // end of the line.
  return line.substr(begin, line.find('\t', begin) - begin);
}

// A base block: the header, a size of 48 x 36 cm (a 23.6-inch diagonal), no descriptors, and
// `serial` in its serial number; the checksum is right.
std::string base_block_hex(std::uint8_t serial = 1) {
  std::vector<std::uint8_t> bytes(128, 0);
  const std::uint8_t header[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  std::copy(std::begin(header), std::end(header), bytes.begin());
  bytes[12] = serial;
  bytes[18] = 1;
  bytes[19] = 4;
  bytes[21] = 48;
  bytes[22] = 36;
  // The last byte brings the sum of all 128 to a multiple of 256. With serial 1 the first 127 add
  // up to 1620, which leaves 84, so the last byte is 172 and the total 1792, or 7 * 256. A
  // remainder of 0 gives 256, which the cast turns into 0.
  unsigned sum = 0;
  for (std::size_t i = 0; i < 127; ++i) sum += bytes[i];
  bytes[127] = static_cast<std::uint8_t>(256 - sum % 256);
  static constexpr char k_digits[] = "0123456789ABCDEF";
  std::string hex;
  for (const std::uint8_t b : bytes) {
    hex.push_back(k_digits[b >> 4]);
    hex.push_back(k_digits[b & 15]);
  }
  return hex;
}

// Already escaped for JSON, since display() pastes it between quotes unchanged.
const std::string k_path_a =
    R"(\\\\?\\DISPLAY#AAA0001#1&1&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";

// One display of a machine file: its name, device path and the extra members.
std::string display(const std::string& name, const std::string& path, int x,
                    const std::string& extra) {
  // Nothing is escaped here, so name and path must be valid inside a JSON string. `extra` follows
  // a finished member and has to begin with its own comma, or be empty.
  return R"({"name": ")" + name + R"(", "device_path": ")" + path + R"(", "position": {"x": )" +
         to_decimal(x) + R"(, "y": 0}, "native": {"width": 1920, "height": 1080},
     "size_mm": {"width": 527, "height": 296})" +
         extra + "}";
}

// `zavo list` on a machine of these displays.
Outcome list_machine(const std::vector<std::string>& displays) {
  // Each call has its own sandbox, so nothing carries over between the machines a test compares.
  Sandbox sandbox;
  std::string text = R"({"displays": [)";
  for (std::size_t i = 0; i < displays.size(); ++i) text += (i ? ", " : "") + displays[i];
  const std::string machine = sandbox.path("machine.json");
  write_text(machine, text + "]}");
  sandbox.set_env("ZAVO_SIM_MACHINE", machine);
  return sandbox.run({"list"});
}

TEST(List, TheMachineFilesEdidAndInstanceIdAreTakenAsGiven) {
  const std::string edid = R"(, "edid": ")" + base_block_hex() + R"(")";
  const auto instance = [](const std::string& id) {
    return R"(, "instance_id": "DISPLAY\\ABC1234\\)" + id + R"(")";
  };
  // The first two displays differ in path and name but share their EDID and the leading part of
  // the instance id. Equal ids for them show that path and name play no part when both values are
  // usable.
  const std::string path_b = R"(\\\\?\\DISPLAY#BBB0002#1&1&0&UID2)";
  const std::string path_c = R"(\\\\?\\DISPLAY#CCC0003#1&1&0&UID3)";
  const Outcome outcome = list_machine({
      display("", k_path_a, 0, edid + instance("5&1f2e3d4c&0&UID4352")),
      display("B", path_b, 1920, edid + instance("5&1f2e3d4c&1&UID4352")),
      display("C", path_c, 3840, edid + instance("6&1f2e3d4c&0&UID4352")),
  });
  EXPECT_EQ(outcome.err, "");
  const auto lines = lines_of(outcome.out);
  ASSERT_EQ(lines.size(), 3u) << outcome.out;
  EXPECT_EQ(field(lines[0], "name="), "23.6-inch display");
  // The id leaves out the part of the instance id after its second "&".
  EXPECT_EQ(field(lines[0], "sunshine="), field(lines[1], "sunshine="));
  EXPECT_NE(field(lines[0], "sunshine="), field(lines[2], "sunshine="));

  // Without a usable EDID or instance id, the id comes from the display id alone.
  const std::string from_display_id = field(
      lines_of(list_machine({display("A", k_path_a, 0, edid + instance("5&1f2e3d4c&UID1"))}).out)
          .at(0),
      "sunshine=");
  // These displays give no instance id at all, while the one above has an EDID and an instance id
  // with a single "&" after its first part. All three must end at the same id.
  for (const std::string extra : {R"(, "edid": "")", R"(, "edid": null)"}) {
    const auto listed = lines_of(list_machine({display("A", k_path_a, 0, extra)}).out);
    ASSERT_EQ(listed.size(), 1u) << extra;
    EXPECT_EQ(field(listed[0], "sunshine="), from_display_id) << extra;
  }
  // Guards the comparisons above: they would prove little if the fallback gave the same id as the
  // full derivation.
  EXPECT_NE(from_display_id, field(lines[0], "sunshine="));
}

TEST(List, AnEdidThatIsNotABaseBlockGivesNoSizeButStillTheId) {
  const std::string full = base_block_hex();
  const std::string short_block = full.substr(0, 200);  // 100 bytes
  std::string wrong_header = full;
  wrong_header[1] = '1';
  std::vector<std::string> ids;
  // The second text differs from the first in its last byte alone, FF for 00. The third has the
  // full 128 bytes but begins with 01 instead of 00.
  for (const std::string& hex : {short_block, short_block.substr(0, 198) + "FF", wrong_header}) {
    const auto lines =
        lines_of(list_machine({display("", k_path_a, 0, R"(, "edid": ")" + hex + R"(")")}).out);
    ASSERT_EQ(lines.size(), 1u);
    // With no name given and no size to build one from, the device name stands in.
    EXPECT_EQ(field(lines[0], "name="), field(lines[0], "device=")) << hex;
    ids.push_back(field(lines[0], "sunshine="));
  }
  // Bytes that differ give ids that differ.
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
}

TEST(List, AnEdidThatIsNotHexadecimalTextIsRefused) {
  // One text has an even length but a character that is no digit, the other has valid digits but
  // an odd count.
  for (const std::string hex : {"0g", "abc"}) {
    const Outcome outcome =
        list_machine({display("A", k_path_a, 0, R"(, "edid": ")" + hex + R"(")")});
    EXPECT_NE(outcome.err.find(": edid must be hexadecimal text, two digits per byte at line "),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.out, "") << hex;
  }
}

}  // namespace
}  // namespace zavo::cli_test
