/*
 * Turns the platform's light/dark and accent settings into a `ThemeState` and forwards its change
 * notices. Nothing is cached: each `current` call reads the settings again.
 */
#include "ui/theme/theme_source.h"

#include <utility>

namespace zavo::ui {

namespace {

class PlatformThemeSource final : public ThemeSource {
 public:
  explicit PlatformThemeSource(platform::Appearance& appearance) : appearance_(appearance) {
    auto watch = appearance_.watch_color_set([this] {
      // Tested at each notice, because one can arrive before `on_change` has installed a callback.
      if (changed_) changed_();
    });
    if (watch) watch_ = std::move(*watch);
  }

  ThemeState current() override { return theme_state_from(appearance_); }
  void on_change(std::function<void()> changed) override { changed_ = std::move(changed); }

 private:
  platform::Appearance& appearance_;
  std::function<void()> changed_;
  // Declared last so that it is destroyed first, while `changed_`, which its callback uses, still
  // exists.
  std::unique_ptr<platform::AppearanceWatch> watch_;
};

}  // namespace

ThemeState theme_state_from(platform::Appearance& appearance) {
  ThemeState state;
  if (auto light = appearance.apps_use_light_theme())
    state.scheme = *light == 0 ? ColorScheme::Dark : ColorScheme::Light;
  // Red is the lowest byte: 0x00D47800 gives red 0x00, green 0x78, blue 0xD4.
  if (auto accent = appearance.accent_color())
    state.accent = Rgb{static_cast<std::uint8_t>(*accent & 0xFF),
                       static_cast<std::uint8_t>((*accent >> 8) & 0xFF),
                       static_cast<std::uint8_t>((*accent >> 16) & 0xFF)};
  return state;
}

std::unique_ptr<ThemeSource> make_platform_theme_source(platform::Appearance& appearance) {
  return std::make_unique<PlatformThemeSource>(appearance);
}

}  // namespace zavo::ui
