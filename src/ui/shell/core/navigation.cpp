/*
 * Returns the window to its main page or asks for it to be hidden, doing nothing once the window
 * is gone.
 */
#include "ui/shell/core/navigation.h"

#include <chrono>

namespace zavo::ui::shell {

void schedule_flyout_refresh(const WeakWindow& window, const UiHandlerContext& context) {
  if (!context.loop) return;
  // The refresh runs after the current handler has returned, so the window is looked up again
  // then.
  context.loop->single_shot(std::chrono::milliseconds(0),
                            [window, refresh = context.refresh_flyout] {
                              auto shown = window.get();
                              if (shown && refresh) refresh(*shown);
                            });
}

void handle_back_to_main_view(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  shown->set_current_page(static_cast<kind::Int>(QuickAccessPage::MainView));
  schedule_flyout_refresh(window, context);
}

void handle_hide_window(const WeakWindow& window, const UiHandlerContext& context) {
  if (!window.get()) return;
  if (context.hide_window) (void)context.hide_window();
}

}  // namespace zavo::ui::shell
