/*
 * Moves each controller update onto the UI loop, together with a copy of the state its delivery
 * needs.
 */
#include "ui/shell/core/update_sink.h"

#include <utility>

namespace zavo::ui::shell {

void ShellUpdateSink::publish(controller::ControllerUpdate update) {
  std::shared_ptr<UiLoop> loop = loop_.lock();
  if (!loop) return;
  loop->post([side = side_, deliver = deliver_, update = std::move(update)]() mutable {
    deliver(side, std::move(update));
  });
}

}  // namespace zavo::ui::shell
