#pragma once
// Pumping the UI thread's window-manager queue from the UI loop, where the toolkit's loop does not
// pump it itself (the simulated window manager under the Linux programs). The window manager's
// input-queued notice posts one drain to the loop; the drain retrieves and dispatches everything
// queued for the UI thread: the tray host's and the meter's messages and timers, and the mouse
// hook's calls, which run whenever the thread looks at its queue. Nothing polls: with nothing
// queued, nothing runs. On Windows the toolkit's dispatcher pumps the real queue, and no drain
// is installed.
#include <memory>

#include "platform/window_manager.h"
#include "ui/shell/core/ui_loop.h"

namespace zavo::ui::shell {

class QueueDrain {
 public:
  struct State;
  explicit QueueDrain(std::shared_ptr<State> state);
  // Removes the notice; on the UI thread, which installed it. A drain already posted does
  // nothing once this is gone.
  ~QueueDrain();
  QueueDrain(const QueueDrain&) = delete;
  QueueDrain& operator=(const QueueDrain&) = delete;

 private:
  std::shared_ptr<State> state_;
};

// Installs the drain for the calling thread, the UI thread; none where the window manager has no
// notice. `windows` outlives the drain; the loop is held weakly.
std::unique_ptr<QueueDrain> install_queue_drain(platform::WindowManager& windows,
                                                const std::shared_ptr<UiLoop>& loop);

// Retrieves and dispatches every message queued for the calling thread, until none is left.
void drain_thread_queue(platform::WindowManager& windows);

}  // namespace zavo::ui::shell
