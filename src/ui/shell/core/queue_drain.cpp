#include "ui/shell/core/queue_drain.h"

#include <atomic>
#include <utility>

namespace zavo::ui::shell {

struct QueueDrain::State {
  State(platform::WindowManager& windows, std::weak_ptr<UiLoop> loop)
      : windows(windows), loop(std::move(loop)) {}
  platform::WindowManager& windows;
  std::weak_ptr<UiLoop> loop;
  // A drain sits in the loop: further notices post nothing until it runs.
  std::atomic<bool> posted{false};
};

namespace {

// The notice, on whichever thread queued the input. The posted drain holds the state weakly, so
// the loop's queue never keeps it (or the loop) alive.
void post_drain(const std::weak_ptr<QueueDrain::State>& weak) {
  auto state = weak.lock();
  if (!state || state->posted.exchange(true)) return;
  auto loop = state->loop.lock();
  if (!loop) {
    state->posted.store(false);
    return;
  }
  loop->post([weak] {
    auto running = weak.lock();
    if (!running) return;
    // Cleared first: input queued from here on posts the next drain.
    running->posted.store(false);
    drain_thread_queue(running->windows);
  });
}

}  // namespace

QueueDrain::QueueDrain(std::shared_ptr<State> state) : state_(std::move(state)) {}

QueueDrain::~QueueDrain() {
  (void)state_->windows.set_input_queued_notice({});
}

std::unique_ptr<QueueDrain> install_queue_drain(platform::WindowManager& windows,
                                                const std::shared_ptr<UiLoop>& loop) {
  auto state = std::make_shared<QueueDrain::State>(windows, loop);
  if (!windows.set_input_queued_notice(
          [weak = std::weak_ptr<QueueDrain::State>(state)] { post_drain(weak); })) {
    return nullptr;
  }
  return std::make_unique<QueueDrain>(std::move(state));
}

void drain_thread_queue(platform::WindowManager& windows) {
  while (auto message = windows.peek_message(0, 0, 0, platform::k_pm_remove)) {
    // Only the toolkit's own loop ends the UI; a WM_QUIT here is taken off and dropped.
    if (message->message == platform::k_wm_quit) continue;
    (void)windows.translate_message(*message);
    (void)windows.dispatch_message(*message);
  }
}

}  // namespace zavo::ui::shell
