#pragma once
// The shell's side of the tray host: the action sink that carries the host's actions to the UI
// loop, what each action does there (the flyout toggled or shown, the loop quit), and the meter
// feed that the 250 ms UI timer runs.
#include <atomic>
#include <memory>

#include "ui/shell/core/ui_loop.h"
#include "ui/shell/tray/flyout_show.h"
#include "win32_flyout/tray_status.h"

namespace zavo::ui::shell {

using win32_flyout::TrayAction;

// What a tray action needs: the flyout's show context, whose loop the actions are posted to, and
// the launch intro's shared flag.
struct TrayActionContext {
  FlyoutContext flyout;
  std::shared_ptr<std::atomic<bool>> launch_intro_pending;
};

// The action sink: posts `on_tray_action` to the loop, so that the action runs after the host's
// current message, never inside it. A loop that is gone or not set up logs the failed post.
void dispatch_tray_action(const TrayActionContext& context, TrayAction action);

// On the UI loop. Quit quits the loop. Toggle hides a visible flyout and shows a hidden one;
// Open shows it, placed and activated again when it is visible already. Both act only on the UI
// thread while the window exists; a show plays the launch intro when the flag was still set,
// and clears it.
void on_tray_action(const TrayActionContext& context, TrayAction action);

// The UI timer's body: hands the selected group's frame rate and the meter's flags from the
// window to the tray host's cell. Acts only on the UI thread while the window exists.
void feed_taskbar_meter(const WeakWindow& window, win32_flyout::TrayStatusCell& cell);

}  // namespace zavo::ui::shell
