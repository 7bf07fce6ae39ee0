// The line `zavo list` prints for one display.
#include <gtest/gtest.h>

#include <string>

#include "main/commands.h"

namespace zavo::cli {
namespace {

display::DisplayInfo display(std::int32_t left, std::int32_t top, std::int32_t right,
                             std::int32_t bottom) {
  display::DisplayInfo info;
  info.id = R"(\\?\DISPLAY#ABC1234#5&1&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
  info.name = "DELL U2720Q";
  info.device = R"(\\.\DISPLAY2)";
  info.connector = 4;
  info.left = left;
  info.top = top;
  info.right = right;
  info.bottom = bottom;
  info.native_width = 3840;
  info.native_height = 2160;
  info.refresh_numerator = 60000;
  info.refresh_denominator = 1001;
  return info;
}

TEST(DisplayLine, FifteenValuesInOrder) {
  display::DisplayInfo left = display(-1920, 0, 0, 1080);
  left.sunshine = "{41886cfc-1859-528d-84b4-5c51024c981a}";
  left.primary = true;
  EXPECT_EQ(display_line(left),
            "id=\\\\?\\DISPLAY#ABC1234#5&1&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"
            "\tname=DELL U2720Q\tdevice=\\\\.\\DISPLAY2\tconnector=4"
            "\tsunshine={41886cfc-1859-528d-84b4-5c51024c981a}\trect=-1920,0,1920,1080"
            "\tnative=3840x2160\trefresh=60000/1001\tprimary physical\n");

  // Without a name for the streaming host, and a virtual display that is not primary.
  display::DisplayInfo virtual_one = display(1920, -200, 3840, 880);
  virtual_one.is_virtual = true;
  EXPECT_EQ(display_line(virtual_one),
            "id=\\\\?\\DISPLAY#ABC1234#5&1&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"
            "\tname=DELL U2720Q\tdevice=\\\\.\\DISPLAY2\tconnector=4\tsunshine=-"
            "\trect=1920,-200,1920,1080\tnative=3840x2160\trefresh=60000/1001\tvirtual\n");
}

// A rectangle at the ends of the 32-bit range still prints its true width and height.
TEST(DisplayLine, ExtremeRectangle) {
  const display::DisplayInfo wide = display(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  EXPECT_NE(display_line(wide).find("\trect=-2147483648,-2147483648,4294967295,4294967295\t"),
            std::string::npos);
}

// Names and paths come from the system and the monitor: a control character in them must not
// break the line or reach the terminal as an escape sequence.
TEST(DisplayLine, ControlCharactersAreEscaped) {
  display::DisplayInfo odd = display(0, 0, 1920, 1080);
  odd.name = "Desk\tLeft\nX\r\x1b[31mred\x7f\xC2\x9b\xC3\xA9 \\ \"q\"";
  odd.sunshine = std::string("a\x01z");
  const std::string line = display_line(odd);
  EXPECT_NE(line.find("\tname=Desk\\tLeft\\nX\\r\\u{1b}[31mred\\u{7f}\\u{9b}\xC3\xA9 \\ \"q\"\t"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("\tsunshine=a\\u{1}z\t"), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(DebugForms, QuotedTextsAndWrappedErrors) {
  EXPECT_EQ(debug_quoted("a \"b\" \\ c\td\n\x1b"), "\"a \\\"b\\\" \\\\ c\\td\\n\\u{1b}\"");
  EXPECT_EQ(ConsoleError::wrapped("ConfigError", "config profile x does not exist").debug(),
            "ConfigError(\"config profile x does not exist\")");
  const ConsoleError windows = ConsoleError::windows(0x80070005);
  EXPECT_EQ(windows.display(), "Access is denied. (0x80070005)");
  EXPECT_EQ(windows.debug(), "Error { code: HRESULT(0x80070005), message: \"Access is denied.\" }");
  EXPECT_EQ(ConsoleError::parse_int(ParseIntKind::PosOverflow).debug(),
            "ParseIntError { kind: PosOverflow }");
}

}  // namespace
}  // namespace zavo::cli
