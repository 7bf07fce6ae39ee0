#pragma once
// How the controller's updates reach the window: each one is posted to the UI loop as a closure
// with everything the window's update needs, and applied there in the order posted.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controller/messages.h"
#include "controller/status.h"
#include "ui/shell/core/presenter_state.h"
#include "ui/shell/core/ui_loop.h"

namespace zavo::ui::shell {

// What the status refresh hands to the other parts of the shell: the flyout, the tray host, the
// configuration reload, the displays page and the login auto-map. An unset one does nothing
// (the reload then fails).
struct StatusSeams {
  // Opens the flyout without the launch intro.
  std::function<void(QuickAccessWindowModel&)> show_flyout;
  // The headline for the tray host.
  std::function<void(controller::Headline)> post_tray_status;
  // Reloads the configuration that was put off while a mapping ran; true when it succeeded.
  std::function<bool(QuickAccessWindowModel&)> apply_config_reload;
  // Rebuilds the displays page's rows, keeping what was typed into rows still listed.
  std::function<void(QuickAccessWindowModel&, const DisplayList&)> push_display_rows;
};

// What each posted update carries.
struct UiSide {
  WeakWindow window;
  PresenterState state;
  SharedValues values;
  std::shared_ptr<TrayStatusCell> tray_status;
  // For the error lines' expiry; held weakly, as the sink holds it.
  std::weak_ptr<UiLoop> loop;
  bool sampling_default = true;
  std::shared_ptr<const StatusSeams> seams;
};

// Applies one update to the window and the presenter state, on the UI thread.
void deliver_ui_update(const UiSide& side, controller::ControllerUpdate update);

using UpdateDelivery = std::function<void(const UiSide&, controller::ControllerUpdate)>;

class ShellUpdateSink final : public controller::UiUpdateSink {
 public:
  // The sink holds the loop weakly: an update published while no loop object exists is dropped;
  // one published before the loop runs waits in its queue.
  ShellUpdateSink(std::weak_ptr<UiLoop> loop, UiSide side,
                  UpdateDelivery deliver = deliver_ui_update)
      : loop_(std::move(loop)), side_(std::move(side)), deliver_(std::move(deliver)) {}

  void publish(controller::ControllerUpdate update) override;

 private:
  std::weak_ptr<UiLoop> loop_;
  UiSide side_;
  UpdateDelivery deliver_;
};

}  // namespace zavo::ui::shell
