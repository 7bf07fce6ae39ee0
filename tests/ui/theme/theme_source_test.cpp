/*
 * Checks how a simulated desktop's settings become a ThemeState, both read directly and through a
 * source that announces changes until it is destroyed.
 */
#include "ui/theme/theme_source.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/sim/machine.h"
#include "platform/sim/sim_appearance.h"

namespace zavo::ui {
namespace {

TEST(ThemeSource, SchemeAndAccentFollowTheDesktopSettings) {
  struct Case {
    std::optional<std::uint32_t> light;
    std::optional<std::uint32_t> accent;
    ThemeState expected;
  };
  // An absent light value leaves the scheme unknown, 0 is dark, and 1 and 2 are light. The accent
  // keeps red in its lowest byte: 0xFF332211 gives red 0x11, green 0x22, blue 0x33, and the top
  // byte is dropped.
  const Case cases[] = {
      {std::nullopt, std::nullopt, {ColorScheme::Unknown, std::nullopt}},
      {0, std::nullopt, {ColorScheme::Dark, std::nullopt}},
      {1, std::nullopt, {ColorScheme::Light, std::nullopt}},
      {2, std::nullopt, {ColorScheme::Light, std::nullopt}},
      {std::nullopt, 0xFF332211u, {ColorScheme::Unknown, Rgb{0x11, 0x22, 0x33}}},
  };
  for (const auto& c : cases) {
    platform::sim::Machine machine;
    auto& appearance = platform::sim::attach_appearance(machine);
    appearance.set_apps_use_light_theme(c.light);
    appearance.set_accent_color(c.accent);
    // 99 labels the absent value in a failure message, as no row uses it.
    EXPECT_EQ(theme_state_from(*machine.platform().appearance), c.expected) << c.light.value_or(99);
  }
}

TEST(ThemeSource, AChangedColourSetIsAnnouncedWhileTheSourceLives) {
  platform::sim::Machine machine;
  auto& appearance = platform::sim::attach_appearance(machine);
  // Declared outside the block because the callback holds a reference to it.
  int announced = 0;
  {
    auto source = make_platform_theme_source(appearance);
    EXPECT_EQ(source->current().scheme, ColorScheme::Unknown);
    source->on_change([&] { ++announced; });
    appearance.set_apps_use_light_theme(0);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(source->current().scheme, ColorScheme::Dark);
  }
  appearance.set_apps_use_light_theme(1);  // the source is gone: nobody is told
  EXPECT_EQ(announced, 1);
}

}  // namespace
}  // namespace zavo::ui
