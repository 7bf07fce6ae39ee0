#pragma once
// The shell's seams to the UI toolkit: the event loop (posted closures run on the UI thread in
// the order they were posted) and the weak window handle that posted closures and handlers
// carry.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "config/signals.h"
#include "ui/model/quick_access_window_model.h"

namespace zavo::ui::shell {

// The UI event loop. Besides what the listeners use, the shell schedules closures after a
// delay; a closure scheduled with `single_shot` runs on the UI thread once `delay` has passed.
class UiLoop : public config::UiEventLoop {
 public:
  virtual void single_shot(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// A handle of the window that yields it only on the thread that made the handle (the UI
// thread) and only while the window exists.
class WeakWindow {
 public:
  WeakWindow() = default;
  // Made on the UI thread.
  explicit WeakWindow(const std::shared_ptr<QuickAccessWindowModel>& window)
      : window_(window), thread_(std::this_thread::get_id()) {}

  // The window, or null when called on another thread or after the window was released.
  std::shared_ptr<QuickAccessWindowModel> get() const {
    if (std::this_thread::get_id() != thread_) return nullptr;
    return window_.lock();
  }

 private:
  std::weak_ptr<QuickAccessWindowModel> window_;
  std::thread::id thread_;
};

}  // namespace zavo::ui::shell
