/*
 * Runs one mirror window on the calling thread, from class registration to teardown, while a
 * second thread draws into it. run_renderer_window sets up the class, the window and the input
 * hooks in that order, hands over to run_render_loop and then undoes the steps in reverse. The
 * loop pumps messages and sleeps until input or the wake event; the worker's outcome comes back
 * through a channel. Both threads share the stop flag, which the loop also sets itself on a quit
 * message or a failed wait. The first frame, or a failure before it, goes to the waiting start;
 * later frame rates and access loss go to the sink.
 */
#include "renderer/mirror_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/threads.h"
#include "platform/window_manager.h"

namespace zavo::renderer {
namespace {

using namespace std::chrono_literals;
using platform::WindowHandle;

// The class of each mirror window is the process's own: "ZAVOMirrorWindow-<pid>-<n>".
std::atomic<std::uint32_t> next_class_number{1};

std::string call_failed(std::string_view call, platform::Win32Error code) {
  return std::string(call) + " failed: " + platform::win32_error_text(code);
}

RendererOutcome failed(std::string text) {
  return {RendererOutcome::Kind::Failed, std::move(text), std::nullopt};
}

std::string gpu_error_text(const GpuError& error) {
  return error.kind == GpuError::Kind::DeviceLost ? std::string(k_device_lost_text) : error.message;
}

// Treats an error by when it came. Before the first frame it goes both to the waiting start and
// into the outcome, with lost access kept as its own kind. Afterwards lost access goes to the sink
// and counts as a normal stop, while another error is returned as Failed.
RendererOutcome run_draw_worker(const RendererServices& services, const DrawRequest& request,
                                const std::atomic<bool>& stop,
                                const Sender<RendererStartReport>& start_reports,
                                const RendererErrorSink& sink) {
  platform::Clock& clock = *services.platform->clock;
  FrameAccounting accounting{0, true, start_reports, clock.now(), sink, clock};
  auto drawn = services.render_mirror(request, stop, accounting);
  if (drawn) return {RendererOutcome::Kind::Stopped, {}, std::nullopt};
  const GpuError& error = drawn.error();
  const bool access =
      error.kind == GpuError::Kind::AccessLost || error.kind == GpuError::Kind::AccessDenied;
  std::string text = gpu_error_text(error);
  // Still true when count_presented_frame could not deliver its first report, so a cancelled start
  // ends in this branch as Failed.
  if (accounting.first_frame_pending) {
    const auto kind =
        access ? RendererStartReport::Kind::AccessLost : RendererStartReport::Kind::Failed;
    (void)start_reports.send({kind, text});
    return {access ? RendererOutcome::Kind::AccessLost : RendererOutcome::Kind::Failed,
            std::move(text), std::nullopt};
  }
  if (access) {
    if (sink) sink(RendererTopologyLost{});
    return {RendererOutcome::Kind::Stopped, {}, std::nullopt};
  }
  return failed(std::move(text));
}

Status<std::string> wait_for_render_wake(platform::WindowManager& windows, platform::Event& wake) {
  platform::Event* events[] = {&wake};
  // The input-available flag lets messages already queued end the wait, not just new arrivals, so
  // the loop does not sleep over one that an earlier call saw but left there.
  auto waited = windows.wait_for_events_or_input(
      events, platform::k_wait_forever, platform::k_qs_allinput, platform::k_mwmo_inputavailable);
  if (!waited) return fail(call_failed("MsgWaitForMultipleObjectsEx", waited.error()));
  return {};
}

// Setting `stop` from another thread does not end the loop's sleep by itself; `wake` has to be
// signalled after it.
RendererOutcome run_render_loop(const RendererServices& services, const DrawRequest& request,
                                std::atomic<bool>& stop,
                                const Sender<RendererStartReport>& start_reports,
                                const RendererErrorSink& sink, platform::Event& wake) {
  platform::WindowManager& windows = *services.platform->window_manager;
  auto [result_sender, results] = make_channel<RendererOutcome>();
  // The worker uses the loop's values by reference: it is joined before the loop returns.
  auto worker = platform::NamedThread::spawn(
      "zavo-draw", [&, result_sender = std::move(result_sender)]() mutable {
        // The loop is woken however the worker ends, a throw included, and then finds the channel
        // closed once the outcome is taken.
        struct WakeOnExit {
          // Dropped before the event is set. The other way round, the loop could wake, find the
          // channel empty but still open, and sleep again with no further wake to come.
          Sender<RendererOutcome> sender;
          platform::Event& wake;
          ~WakeOnExit() {
            { auto gone = std::move(sender); }
            (void)wake.set();
          }
        } exit{std::move(result_sender), wake};
        RendererOutcome outcome = run_draw_worker(services, request, stop, start_reports, sink);
        (void)exit.sender.send(std::move(outcome));
      });
  if (!worker) return failed("failed to start renderer draw worker: " + worker.error());

  RendererOutcome outcome;
  for (;;) {
    if (auto delivered = results.try_recv()) {
      outcome = std::move(*delivered);
      break;
    } else if (delivered.error() == RecvError::Disconnected) {
      // The worker ended without an outcome: nothing else would end the loop before a stop.
      stop.store(true);
      outcome = failed("renderer draw worker exited without a result");
      break;
    }
    // The worker watches the same flag, so this waits for its outcome. No messages are dispatched
    // meanwhile: the draw code must be able to finish without this thread handling one.
    if (stop.load()) {
      auto delivered = results.recv();
      outcome = delivered ? std::move(*delivered)
                          : failed("renderer draw worker exited without a result");
      break;
    }
    bool quit = false;
    // The zero window filter also takes messages that belong to no window, which the quit message
    // needs.
    while (auto message = windows.peek_message(0, 0, 0, platform::k_pm_remove)) {
      if (message->message == platform::k_wm_quit) {
        stop.store(true);
        quit = true;
        break;
      }
      windows.translate_message(*message);
      windows.dispatch_message(*message);
    }
    // Skips the sleep; the stop just stored makes the next pass collect the worker's outcome.
    if (quit) continue;
    // Comes after the queue is drained, so a burst of messages ends in one flush, and before a
    // wait that has no time limit.
    services.input->flush_pending_cursor_move();
    if (auto woke = wait_for_render_wake(windows, wake); !woke) {
      stop.store(true);
      (void)results.recv();
      outcome = failed(woke.error());
      break;
    }
  }
  // Replaces whatever outcome was taken above: after a throw the loop has only seen a closed
  // channel, and this gives the more exact text.
  if (!worker->join()) outcome = failed("renderer draw worker panicked");
  return outcome;
}

}  // namespace

void LeftoverClasses::add(std::string name, platform::ModuleHandle module) {
  std::lock_guard<std::mutex> held(mutex_);
  entries_.push_back({std::move(name), module});
}

void LeftoverClasses::unregister_again(platform::WindowManager& windows) {
  std::lock_guard<std::mutex> held(mutex_);
  std::erase_if(entries_, [&](const Entry& entry) {
    auto unregistered = windows.unregister_class(entry.name, entry.module);
    // A class the system no longer knows needs no further try, so its entry is dropped as after a
    // success.
    return unregistered || unregistered.error() == platform::k_error_class_does_not_exist;
  });
}

std::uint32_t refresh_millihz(const display::DisplayInfo& target) {
  if (target.refresh_numerator == 0 || target.refresh_denominator == 0) return 60000;
  // Widened first because a numerator such as 148500000 times 1000 exceeds 32 bits. The division
  // truncates: 60000/1001 gives 59940.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(target.refresh_numerator) * 1000 /
                                    target.refresh_denominator);
}

Status<std::string> count_presented_frame(FrameAccounting& accounting) {
  if (accounting.presented != std::numeric_limits<std::uint32_t>::max()) ++accounting.presented;
  if (accounting.first_frame_pending) {
    // On failure the pending flag stays set, which tells run_draw_worker that the start never got
    // its first frame.
    if (!accounting.start_reports.send({RendererStartReport::Kind::FirstFramePresented, {}})) {
      return fail("mapping start was cancelled");
    }
    accounting.first_frame_pending = false;
  }
  const platform::Instant now = accounting.clock.now();
  const platform::Duration elapsed = now - accounting.window_start;
  if (elapsed >= platform::Duration(1s)) {
    // Divides by the real length of the window, which is checked only when a frame is presented
    // and so can exceed a second: 30 frames over 4 seconds give 7.5, reported as 8.
    const double seconds = static_cast<double>(elapsed.count()) / 1e9;
    const double rate = std::round(static_cast<double>(accounting.presented) / seconds);
    const auto fps = static_cast<std::uint32_t>(
        std::clamp(rate, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
    if (accounting.sink) accounting.sink(RendererFrameRate{fps});
    accounting.presented = 0;
    accounting.window_start = now;
  }
  return {};
}

RendererOutcome run_renderer_window(const RendererServices& services,
                                    const RendererRequest& request, std::atomic<bool>& stop,
                                    platform::Event& wake,
                                    const Sender<RendererStartReport>& start_reports,
                                    LeftoverClasses& leftovers) {
  platform::WindowManager& windows = *services.platform->window_manager;
  input::MirrorInput& input = *services.input;
  const display::DisplayInfo& target = request.target;
  const std::uint32_t refresh = refresh_millihz(target);

  auto module = windows.module_handle();
  if (!module) return failed(call_failed("GetModuleHandleW", module.error()));

  // The counter keeps names distinct between renderers of this process, so a class left registered
  // does not collide with the next one.
  const std::string class_name = "ZAVOMirrorWindow-" +
                                 to_decimal(services.platform->environment->process_id()) + "-" +
                                 to_decimal(next_class_number.fetch_add(1));
  platform::WindowClass window_class{
      class_name, platform::k_cs_hredraw | platform::k_cs_vredraw,
      // Every message goes to the input mapper first.
      [&windows, &input](WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                         std::intptr_t lparam) -> std::intptr_t {
        if (auto handled = input.handle_input_message(message, wparam, lparam)) return *handled;
        // Closing the window arrives here through destroy_window; the quit message then makes the
        // render loop set the stop flag.
        if (message == platform::k_wm_destroy) {
          windows.post_quit_message(0);
          return 0;
        }
        if (message == platform::k_wm_close) {
          (void)windows.destroy_window(window);
          return 0;
        }
        return windows.default_window_procedure(window, message, wparam, lparam);
      },
      *module};
  if (auto registered = windows.register_class(window_class); !registered) {
    return failed(call_failed("RegisterClassW", registered.error()));
  }

  auto window = windows.create_window(
      {platform::k_ws_ex_topmost | platform::k_ws_ex_toolwindow | platform::k_ws_ex_noactivate,
       class_name, "ZAVO", platform::k_ws_popup, target.left, target.top, target.width(),
       target.height(), 0, *module});
  // Failures of the cleanup calls are not reported; a class that stays registered is tried
  // again once this thread has ended.
  const auto unregister = [&] {
    // Call this only once the window is destroyed or was never created, since a class with a live
    // window cannot be unregistered.
    if (!windows.unregister_class(class_name, *module)) leftovers.add(class_name, *module);
  };
  if (!window) {
    unregister();
    return failed(call_failed("CreateWindowExW", window.error()));
  }
  windows.show_window(*window, platform::k_sw_show);

  if (auto installed =
          input.install_input_hooks(*window, target.rect(), request.source.rect(), *module);
      !installed) {
    (void)windows.destroy_window(*window);
    unregister();
    return failed(installed.error());
  }

  const DrawRequest draw{*window,
                         request.source.rect(),
                         static_cast<std::uint32_t>(target.width()),
                         static_cast<std::uint32_t>(target.height()),
                         refresh,
                         request.rendering};
  // The worker has been joined when this returns, so it no longer draws into the window destroyed
  // below.
  RendererOutcome outcome =
      run_render_loop(services, draw, stop, start_reports, request.sink, wake);

  // Kept beside the loop's result instead of replacing it, so even a Stopped outcome can carry a
  // cleanup failure.
  if (auto torn = input.teardown_input(); !torn) outcome.cleanup_failure = std::move(torn.error());
  (void)windows.destroy_window(*window);
  unregister();
  return outcome;
}

}  // namespace zavo::renderer
