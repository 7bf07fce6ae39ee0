// The desktop colour settings through the real registry and window messages, under Wine.
#include <gtest/gtest.h>

#include "platform/appearance.h"
#include "platform/platform.h"
#include "support/win32/desktop_settings.h"

namespace zavo::platform {
namespace {

using test::win32::announce_setting_change;

// Writes the user's apps-light-theme value in the registry, or takes it away with nullopt, and
// checks that Appearance answers what is stored. The second test broadcasts setting changes and
// counts the calls a watch gets. Every test ends with the value removed, so the next one starts
// without it.
class Win32AppearanceTest : public ::testing::Test {
 protected:
  void TearDown() override { set_light(std::nullopt); }

  static void set_light(std::optional<std::uint32_t> value) {
    ASSERT_TRUE(test::win32::set_user_dword(k_personalize_key, k_apps_use_light_theme, value));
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
    announce_setting_change(L"ImmersiveColorSet");
    announce_setting_change(L"Policy");
    // The count is read with no wait, so the call must have come before the announcement returned;
    // "Policy" adds nothing.
    EXPECT_EQ(heard, 1);
  }
  announce_setting_change(L"ImmersiveColorSet");
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace zavo::platform
