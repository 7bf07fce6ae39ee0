/*
 * Overrides three attributes for the flyout's window and passes any other through as given.
 */
#include "ui/shell/core/ui_toolkit.h"

namespace zavo::ui::shell {

WindowAttributes flyout_window_attributes(WindowAttributes given) {
  given.corner_preference = platform::k_dwmwcp_round;
  given.taskbar_button = false;
  given.transparent = false;
  return given;
}

}  // namespace zavo::ui::shell
