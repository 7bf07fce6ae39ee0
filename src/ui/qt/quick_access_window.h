#pragma once
// Making the quick-access window: the toolkit's backend, then the window from the markup
// "quick-access" over a window model. The window is not shown; showing, placing and hiding it
// are the shell's.
#include <memory>
#include <string>

#include "base/result.h"
#include "ui/model/quick_access_window_model.h"

class QQmlEngine;
class QQuickWindow;

namespace zavo::ui {

class QuickAccessWindowQt;

// The software renderer for every window of the process, before the first is made.
void select_ui_backend();

// Prepares an engine for the markup: the module's types and where it is found.
void prepare_quick_access_engine(QQmlEngine& engine);

// The window and its Qt adapter; dropping it destroys the window, then the adapter.
class QuickAccessWindowHandle {
 public:
  QuickAccessWindowHandle(std::unique_ptr<QuickAccessWindowQt> adapter, QQuickWindow* window);
  ~QuickAccessWindowHandle();
  QuickAccessWindowHandle(const QuickAccessWindowHandle&) = delete;
  QuickAccessWindowHandle& operator=(const QuickAccessWindowHandle&) = delete;

  QQuickWindow& window() { return *window_; }
  QuickAccessWindowQt& adapter() { return *adapter_; }

 private:
  std::unique_ptr<QuickAccessWindowQt> adapter_;
  QQuickWindow* window_;
};

// Builds the window over `model` in `engine` (prepared here if it was not), with every
// conditional child absent but the main view. The markup's errors come back as one text.
// `model` and `engine` must outlive the handle.
Result<std::unique_ptr<QuickAccessWindowHandle>> new_quick_access_window(
    QQmlEngine& engine, QuickAccessWindowModel& model);

}  // namespace zavo::ui
