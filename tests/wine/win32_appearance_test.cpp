// The desktop colour settings through the real registry and window messages, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/appearance.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace zavo::platform::win32 {
namespace {

class Win32AppearanceTest : public ::testing::Test {
 protected:
  void TearDown() override { set_light(std::nullopt); }

  static void set_light(std::optional<DWORD> value) {
    const std::wstring key = to_wide(k_personalize_key);
    const std::wstring name = to_wide(k_apps_use_light_theme);
    if (value) {
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_DWORD, &*value,
                                sizeof(DWORD)),
                ERROR_SUCCESS);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str());
    }
  }

  static void announce(const wchar_t* area) {
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area),
                        SMTO_ABORTIFHUNG, 2000, nullptr);
  }

  Appearance& appearance = *default_platform().appearance;
};

TEST_F(Win32AppearanceTest, ReadsTheAppsSettingOrSaysItIsMissing) {
  set_light(std::nullopt);
  auto missing = appearance.apps_use_light_theme();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), k_error_file_not_found);
  set_light(0);
  EXPECT_EQ(appearance.apps_use_light_theme(), 0u);
  set_light(1);
  EXPECT_EQ(appearance.apps_use_light_theme(), 1u);
}

TEST_F(Win32AppearanceTest, AWatchHearsColourSetChangesOnlyWhileItLives) {
  int heard = 0;
  {
    auto watch = appearance.watch_color_set([&] { ++heard; });
    ASSERT_TRUE(watch) << watch.error();
    announce(L"ImmersiveColorSet");
    announce(L"Policy");
    EXPECT_EQ(heard, 1);
  }
  announce(L"ImmersiveColorSet");
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace zavo::platform::win32
