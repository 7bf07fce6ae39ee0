#pragma once
// How the controller's updates reach the window: each one is posted to the UI loop as a closure
// with everything the window's update needs, and applied there in the order posted.
#include <functional>
#include <memory>

#include "controller/status.h"
#include "ui/shell/presenter_state.h"
#include "ui/shell/ui_loop.h"

namespace zavo::ui::shell {

// What each posted update carries.
struct UiSide {
  WeakWindow window;
  PresenterState state;
  SharedValues values;
  std::shared_ptr<TrayStatusCell> tray_status;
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
