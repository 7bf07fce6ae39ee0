/*
 * Holds three optional colour settings and the list of callbacks to run when the first two change.
 * A setter stores its value under `mutex_`, releases it and calls `announce`; a getter answers
 * file-not-found while its value is unset. Each registration is shared between the list and the
 * `Watch` handed out, whose destruction removes it.
 */
#include "platform/sim/sim_appearance.h"

#include <algorithm>
#include <utility>

#include "platform/sim/machine.h"

namespace zavo::platform::sim {

class SimAppearance::Watch final : public AppearanceWatch {
 public:
  Watch(SimAppearance& owner, std::shared_ptr<Watcher> watcher)
      : owner_(owner), watcher_(std::move(watcher)) {}
  ~Watch() override {
    std::lock_guard<std::mutex> held(owner_.mutex_);
    // Compares pointers, so only this watch's entry goes even if the same function was registered
    // twice.
    std::erase(owner_.watchers_, watcher_);
  }

 private:
  SimAppearance& owner_;
  std::shared_ptr<Watcher> watcher_;
};

SimAppearance::SimAppearance(Machine&) {}

void SimAppearance::set_apps_use_light_theme(std::optional<std::uint32_t> value) {
  {
    // The scope ends before `announce`, which locks the same non-recursive mutex.
    std::lock_guard<std::mutex> held(mutex_);
    light_ = value;
  }
  announce();
}

void SimAppearance::set_accent_color(std::optional<std::uint32_t> value) {
  {
    std::lock_guard<std::mutex> held(mutex_);
    accent_ = value;
  }
  announce();
}

Result<std::uint32_t, Win32Error> SimAppearance::apps_use_light_theme() {
  std::lock_guard<std::mutex> held(mutex_);
  if (!light_) return fail(k_error_file_not_found);
  return *light_;
}

void SimAppearance::set_system_uses_light_theme(std::optional<std::uint32_t> value) {
  std::lock_guard<std::mutex> held(mutex_);
  system_light_ = value;
}

Result<std::uint32_t, Win32Error> SimAppearance::system_uses_light_theme() {
  std::lock_guard<std::mutex> held(mutex_);
  if (!system_light_) return fail(k_error_file_not_found);
  return *system_light_;
}

Result<std::uint32_t, Win32Error> SimAppearance::accent_color() {
  std::lock_guard<std::mutex> held(mutex_);
  if (!accent_) return fail(k_error_file_not_found);
  return *accent_;
}

Result<std::unique_ptr<AppearanceWatch>, Win32Error> SimAppearance::watch_color_set(
    std::function<void()> changed) {
  auto watcher = std::make_shared<Watcher>(Watcher{std::move(changed)});
  std::lock_guard<std::mutex> held(mutex_);
  // The list takes its copy before the pointer is moved into the watch.
  watchers_.push_back(watcher);
  return std::unique_ptr<AppearanceWatch>(std::make_unique<Watch>(*this, std::move(watcher)));
}

void SimAppearance::announce() {
  std::vector<std::shared_ptr<Watcher>> told;
  {
    std::lock_guard<std::mutex> held(mutex_);
    // Callbacks run on this copy with the mutex free, so one may read a setting or drop a watch
    // without deadlock; the copy keeps each entry alive during its call.
    told = watchers_;
  }
  for (auto& watcher : told)
    if (watcher->changed) watcher->changed();
}

SimAppearance& attach_appearance(Machine& machine) {
  SimAppearance& appearance = machine.extension<SimAppearance>();
  machine.attach_family<Appearance>(&Platform::appearance, &appearance);
  return appearance;
}

}  // namespace zavo::platform::sim
