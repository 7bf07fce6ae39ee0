#include "platform/errors.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace zavo::platform {
namespace {

TEST(WinError, HresultFromWin32) {
  EXPECT_EQ(hresult_from_win32(0), 0u);
  EXPECT_EQ(hresult_from_win32(2), 0x80070002u);
  EXPECT_EQ(hresult_from_win32(0x12345), 0x80072345u);
  EXPECT_EQ(hresult_from_win32(0x80004005u), 0x80004005u);  // already an HRESULT
}

TEST(WinError, TextIsTheSystemMessageTrimmedThenTheCode) {
  // Windows ends its messages with a line break; the text never does.
  for (Win32Error code : {2u, 5u, 32u}) {
    const std::string text = win32_error_text(code);
    const std::string suffix = " (" + hex32(hresult_from_win32(code)) + ")";
    ASSERT_GT(text.size(), suffix.size()) << text;
    EXPECT_TRUE(text.ends_with(suffix)) << text;
    const char last = text[text.size() - suffix.size() - 1];
    EXPECT_TRUE(last != ' ' && last != '\n' && last != '\r' && last != '\t') << text;
  }
  // A code the system has no message for is the code alone.
  EXPECT_EQ(hresult_text(0xA1B2C3D4u), "0xA1B2C3D4");
#ifndef _WIN32
  // Elsewhere the texts are Windows' own English ones (Wine words some of them differently).
  EXPECT_EQ(win32_error_text(2), "The system cannot find the file specified. (0x80070002)");
  EXPECT_EQ(win32_error_text(5), "Access is denied. (0x80070005)");
  EXPECT_EQ(hresult_text(0x80004005u), "Unspecified error (0x80004005)");
#endif
}

}  // namespace
}  // namespace zavo::platform
