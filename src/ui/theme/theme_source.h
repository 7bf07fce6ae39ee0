#pragma once
// Where the window's colour scheme comes from. Qt 6.4 reports no colour scheme, so the window
// asks the platform: the apps' light/dark setting (unknown where the system has none) and the
// accent colour, re-read whenever the system announces a new colour set.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/appearance.h"

namespace zavo::ui {

// The values the markup sees: 0 unknown, 1 light, 2 dark. Unknown is drawn as light.
enum class ColorScheme : std::int32_t { Unknown = 0, Light = 1, Dark = 2 };

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

struct ThemeState {
  ColorScheme scheme = ColorScheme::Unknown;
  std::optional<Rgb> accent;
  bool operator==(const ThemeState&) const = default;
};

class ThemeSource {
 public:
  virtual ~ThemeSource() = default;
  virtual ThemeState current() = 0;
  // `changed` runs on the UI thread after the state may have changed; replaces the one before.
  virtual void on_change(std::function<void()> changed) = 0;
};

// The scheme and accent from the platform's raw settings: AppsUseLightTheme 0 is dark, any
// other value light, a failed read unknown; the accent's 0xAABBGGRR without its alpha.
ThemeState theme_state_from(platform::Appearance& appearance);

// A source over the platform's appearance family. Made on the UI thread, whose message loop
// then carries the change notices. A platform that cannot watch still answers `current`.
std::unique_ptr<ThemeSource> make_platform_theme_source(platform::Appearance& appearance);

}  // namespace zavo::ui
