#pragma once
// The simulated desktop colour settings. A fresh machine has neither setting, as a system
// without them answers ERROR_FILE_NOT_FOUND; tests set them and every live watch is told at
// once, on the thread that made the change.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/appearance.h"

namespace zavo::platform::sim {

class Machine;

class SimAppearance final : public Appearance {
 public:
  explicit SimAppearance(Machine& machine);

  // The AppsUseLightTheme value, or nothing for a system without it; tells every watch.
  void set_apps_use_light_theme(std::optional<std::uint32_t> value);
  void set_accent_color(std::optional<std::uint32_t> value);
  // The SystemUsesLightTheme value; the system announces no colour set for it here.
  void set_system_uses_light_theme(std::optional<std::uint32_t> value);

  Result<std::uint32_t, Win32Error> apps_use_light_theme() override;
  Result<std::uint32_t, Win32Error> accent_color() override;
  Result<std::uint32_t, Win32Error> system_uses_light_theme() override;
  Result<std::unique_ptr<AppearanceWatch>, Win32Error> watch_color_set(
      std::function<void()> changed) override;

 private:
  struct Watcher {
    std::function<void()> changed;
  };
  class Watch;
  void announce();

  std::mutex mutex_;
  std::optional<std::uint32_t> light_;
  std::optional<std::uint32_t> accent_;
  std::optional<std::uint32_t> system_light_;
  std::vector<std::shared_ptr<Watcher>> watchers_;
};

// The machine's appearance, attached to every process's Platform.
SimAppearance& attach_appearance(Machine& machine);

}  // namespace zavo::platform::sim
