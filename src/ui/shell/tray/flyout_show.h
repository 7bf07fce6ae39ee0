#pragma once
// Showing the flyout beside its anchor, the launch intro's timed steps, the placement refresh
// and the dismissal of a press outside the flyout. Everything here runs on the UI thread; the
// press callback runs inside the mouse hook, which runs on the UI thread too.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/input.h"
#include "platform/window_manager.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/ui_loop.h"
#include "ui/shell/core/ui_toolkit.h"
#include "win32_flyout/flyout.h"

namespace zavo::ui::shell {

// The LAN address shown in the flyout: its dotted text, none when the machine has none, or the
// query's error.
using LanAddressQuery = std::function<Result<std::optional<std::string>>()>;

struct FlyoutContext {
  platform::WindowManager* windows = nullptr;
  platform::Input* input = nullptr;
  win32_flyout::FlyoutAnchors anchors;
  std::shared_ptr<UiLoop> loop;
  // The model, for the delayed closures, and the toolkit's window over it.
  WeakWindow model;
  std::weak_ptr<UiWindow> window;
  // SetForegroundWindow: whether the window came to the foreground. Empty until the window
  // manager's call is wired in: the activation then reports false.
  std::function<bool(platform::WindowHandle)> set_foreground_window;
  // Empty until the address query is wired in: the text stays "--".
  LanAddressQuery lan_address;
};

// The intro's steps 1 to 17 fire 420 + 122.5 (k - 1) ms after the show, rounded half up; the
// intro ends at 2660 ms.
inline constexpr std::size_t k_launch_intro_steps = 17;
std::array<std::chrono::milliseconds, k_launch_intro_steps> launch_intro_step_delays();
inline constexpr std::chrono::milliseconds k_launch_intro_end{2660};

// Places, renders, shows, activates and redraws the window, with the intro when asked for;
// whether the window was shown. A failed show hides the intro again.
bool show_flyout(QuickAccessWindowModel& window, const FlyoutContext& context, bool play_intro);
// The show with the intro while `intro_pending` is set: a show that fails leaves it pending for
// the next one.
void show_flyout_with_pending_intro(QuickAccessWindowModel& window, const FlyoutContext& context,
                                    std::atomic<bool>& intro_pending);
// Moves the window next to its anchor; nothing while it has no native handle.
void place_flyout(const FlyoutContext& context);

// The delayed closures: each acts only on the UI thread while the window exists, and the intro's
// only while no newer intro started.
void apply_launch_intro_step(const WeakWindow& window, std::uint64_t generation, std::int32_t step);
void end_launch_intro(const WeakWindow& window, std::uint64_t generation);
void refresh_flyout_placement(const WeakWindow& window, const FlyoutContext& context);

// The mouse hook's callback for a press at (x, y): while the window is visible and the press
// falls outside it, posts the hiding to the loop. Acts only on the UI thread that made `window`.
win32_flyout::FlyoutPressCallback flyout_press_callback(const WeakWindow& window,
                                                        const FlyoutContext& context);

}  // namespace zavo::ui::shell
