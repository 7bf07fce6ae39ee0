#pragma once
// The tray UI's run on the thread that calls it, which becomes the UI thread: the start in a
// fixed order (toolkit, shutdown listener, window, flyout hook, presenter state, tray host, UI
// timer, reload listener, controller, handlers), the event loop until a quit request, and the
// shutdown that saves the drafts, stops the controller and releases everything, the tray host
// lock last.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/model.h"
#include "config/signals.h"
#include "config/store_paths.h"
#include "controller/controller.h"
#include "platform/named_mutex_guard.h"
#include "platform/platform.h"
#include "ui/shell/core/context.h"
#include "ui/shell/core/presenter_state.h"
#include "ui/shell/core/ui_toolkit.h"
#include "ui/shell/tray/flyout_show.h"
#include "win32_flyout/tray_status.h"

namespace zavo::ui::shell {

inline constexpr std::chrono::milliseconds k_ui_timer_period{250};

// Stand-ins for pieces of the run, for tests. An empty tray action or meter feed is the shell's
// own (`dispatch_tray_action`, `feed_taskbar_meter`); an empty LAN address query reads the
// platform's network adapters (`lan_address_query`).
struct RunUiParts {
  // The tray host's action sink: a click on the icon or the meter, or a menu entry.
  std::function<void(const UiHandlerContext&, win32_flyout::TrayAction)> tray_action;
  // The UI timer's body.
  std::function<void(const WeakWindow&, TrayStatusCell&)> feed_meter;
  LanAddressQuery lan_address;
  // Told the handlers' context once they are registered (tests).
  std::function<void(const UiHandlerContext&)> registered;
};

// Reads the profile store under its lock; the error text of the first call that failed.
Result<config::ConfigProfiles> load_config_profiles_locked(platform::Platform& platform,
                                                           const config::ConfigStorePaths& paths);

// Runs the UI until the event loop ends. `host_lock` is the held tray host lock, released as
// the very last step on every way out; `open` shows the flyout once started. The error is the
// failed start step's text, or the event loop's.
Status<> run_ui(platform::Platform& platform, platform::NamedMutexGuard host_lock, bool open,
                controller::ControllerServices services, UiToolkit& toolkit, RunUiParts parts = {});

}  // namespace zavo::ui::shell
