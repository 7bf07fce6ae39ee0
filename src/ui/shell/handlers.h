#pragma once
// The window's callback handlers, installed once before the UI loop starts. Each handler holds
// a weak window handle and the shared state it needs; it acts only on the UI thread while the
// window exists.
#include <memory>

#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/context.h"

namespace zavo::ui::shell {

// Installs the 41 handlers in order through the window's setters. The two intro callbacks keep
// the window's own handlers.
void register_ui_handlers(const std::shared_ptr<QuickAccessWindowModel>& window,
                          const UiHandlerContext& context);

}  // namespace zavo::ui::shell
