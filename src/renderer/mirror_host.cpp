/*
 * Starts a renderer on its own thread, waits on the calling thread for its first frame, and hands
 * back a handle that stops it. The renderer thread answers over two channels: one tells how the
 * start went, the other how the thread ended. Stopping a running renderer raises a shared flag and
 * event, waits for the exit report, joins the thread and then unregisters leftover window classes,
 * in that order.
 */
#include "renderer/mirror_host.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "platform/errors.h"
#include "platform/threads.h"

namespace zavo::renderer {
namespace {

using namespace std::chrono_literals;
using ExitReport = Status<std::string>;

constexpr platform::Duration k_first_frame_limit = 10s;
constexpr platform::Duration k_first_frame_slice = 50ms;
constexpr platform::Duration k_stop_on_time = 2s;
constexpr const char* k_no_result = "renderer stopped without reporting a result";

// What the host and the renderer thread share.
struct StopSignal {
  // Copies of the signal share one flag and one event, so raising any copy reaches the renderer
  // thread, and both live until the last copy is gone.
  std::shared_ptr<std::atomic<bool>> flag;
  std::shared_ptr<platform::Event> wake;
  // Sets the flag and wakes the renderer thread; a failed wake changes nothing for the caller.
  void raise() const {
    // The flag goes first, so that a thread woken by the event already finds it set.
    flag->store(true);
    (void)wake->set();
  }
};

// How the wait for the exit report ended. A missing report with late false means the channel
// closed within the 2 seconds; with late true it closed after them.
struct ExitWait {
  std::optional<ExitReport> report;  // nothing: the channel closed without one
  bool late = false;
};

// Waits 2 seconds for the exit report, then on for as long as it takes.
ExitWait wait_for_exit(Receiver<ExitReport>& exits, platform::Clock& clock) {
  auto on_time = exits.recv_until(clock, clock.now() + k_stop_on_time);
  if (on_time) return {std::move(*on_time), false};
  if (on_time.error() == RecvError::Disconnected) return {std::nullopt, false};
  // This second wait has no limit. A report after 3 seconds is still returned, but with late set.
  auto late = exits.recv();
  if (late) return {std::move(*late), true};
  return {std::nullopt, true};
}

// A late report becomes a failure even when the renderer ended well; a late failure "x" reads
// "renderer needed more than 2 seconds to stop; renderer failed: x".
ExitReport judge(const ExitReport& report, bool late) {
  if (!late) return report;
  std::string text = "renderer needed more than 2 seconds to stop";
  if (!report) text += "; renderer failed: " + report.error();
  return fail(std::move(text));
}

// What a joiner of renderer threads needs to clean up after them.
struct Leftovers {
  std::shared_ptr<LeftoverClasses> classes;
  platform::WindowManager* windows = nullptr;
  // After a renderer thread was joined: its windows are gone, so their classes can go too.
  void unregister_again() const { classes->unregister_again(*windows); }
};

// The cleanup of a start that did not succeed.
ExitReport abort_renderer_start(const StopSignal& stop, Receiver<ExitReport>& exits,
                                platform::NamedThread& thread, platform::Clock& clock,
                                const Leftovers& leftovers) {
  // Without the signal, a healthy renderer would have no reason to exit and the wait below could
  // go on without end.
  stop.raise();
  ExitWait waited = wait_for_exit(exits, clock);
  // A channel closed without a report counts as a failure, and a failed join outranks whatever was
  // reported.
  ExitReport report = waited.report ? std::move(*waited.report) : ExitReport(fail(k_no_result));
  const bool joined = thread.join().has_value();
  leftovers.unregister_again();
  if (!joined) return fail("renderer thread panicked while stopping");
  return judge(report, waited.late);
}

class MirrorRendererHandle final : public RendererHandle {
 public:
  MirrorRendererHandle(Receiver<ExitReport> exits, StopSignal stop, platform::NamedThread thread,
                       platform::Clock& clock, Leftovers leftovers)
      : exits_(std::move(exits)),
        stop_(std::move(stop)),
        thread_(std::move(thread)),
        clock_(clock),
        leftovers_(std::move(leftovers)) {}
  // Blocks for as long as the renderer takes to exit and drops the result; call stop first to
  // learn of a failure.
  ~MirrorRendererHandle() override { (void)stop(); }

  void signal_stop() override { stop_.raise(); }

  Status<std::string> stop() override {
    // With no thread left to join the call succeeds, so a failure that an earlier stop returned is
    // not repeated.
    if (!thread_.joinable()) return {};
    stop_.raise();
    ExitWait waited = wait_for_exit(exits_, clock_);
    // A channel that closed late leaves the thread here, for a later stop or the drop to join.
    if (!waited.report && waited.late) return fail(k_no_result);
    const bool joined = thread_.join().has_value();
    leftovers_.unregister_again();
    if (!joined) return fail("renderer thread panicked");
    if (!waited.report) return fail(k_no_result);
    return judge(*waited.report, waited.late);
  }

 private:
  Receiver<ExitReport> exits_;
  StopSignal stop_;
  platform::NamedThread thread_;
  platform::Clock& clock_;
  Leftovers leftovers_;
};

// Body of the renderer thread: turns the outcome into a start report and an exit report. Once the
// first frame is out, the starter may have stopped listening, so a failed send is ignored.
void renderer_thread_main(const RendererServices& services, const RendererRequest& request,
                          Sender<RendererStartReport> start_reports, Sender<ExitReport> exits,
                          StopSignal stop, LeftoverClasses& leftovers) {
  RendererOutcome outcome =
      run_renderer_window(services, request, *stop.flag, *stop.wake, start_reports, leftovers);
  // What the teardown left behind is the stop's failure too: the sink is not told, the group is
  // going anyway.
  std::optional<std::string> failure = std::move(outcome.cleanup_failure);
  switch (outcome.kind) {
    case RendererOutcome::Kind::Failed:
      (void)start_reports.send({RendererStartReport::Kind::Failed, outcome.message});
      if (request.sink) request.sink(RendererError{outcome.message});
      // Message "a" with cleanup failure "b" gives the exit report "a; b".
      failure = failure ? outcome.message + "; " + *failure : outcome.message;
      break;
    case RendererOutcome::Kind::AccessLost:
      (void)start_reports.send({RendererStartReport::Kind::AccessLost, outcome.message});
      // Lost access alone is not an exit failure: the sink is not called here, and the exit report
      // fails only if cleanup did.
      break;
    case RendererOutcome::Kind::Stopped:
      break;
  }
  (void)exits.send(failure ? ExitReport(fail(std::move(*failure))) : ExitReport());
}

RendererStartError start_error(RendererStartError::Kind kind, std::string message) {
  return {kind, std::move(message), std::nullopt};
}

// The starting thread's wait for the renderer's first frame, and what it does with each way
// that wait ends.
class FirstFrameWait {
 public:
  FirstFrameWait(StopSignal stop, Receiver<RendererStartReport> starts, Receiver<ExitReport> exits,
                 platform::NamedThread thread, platform::Clock& clock, StillWanted still_wanted,
                 Leftovers leftovers)
      : stop_(std::move(stop)),
        starts_(std::move(starts)),
        exits_(std::move(exits)),
        thread_(std::move(thread)),
        clock_(clock),
        still_wanted_(std::move(still_wanted)),
        leftovers_(std::move(leftovers)) {}

  // Waits in slices so that a start no longer wanted is noticed within one slice, not only
  // when the renderer next reports.
  RendererStart run() {
    constexpr const char* k_exited = "renderer exited before drawing its first frame";
    const platform::Instant deadline = clock_.now() + k_first_frame_limit;
    for (;;) {
      // Asked before the queue is read, so a withdrawn start is cancelled even when a first frame
      // is already waiting.
      if (!still_wanted_()) return cancel();
      // Read before the deadline check, so a report already queued still counts once the 10
      // seconds are over.
      auto queued = starts_->try_recv();
      if (queued) return act(std::move(*queued));
      if (queued.error() == RecvError::Disconnected) return give_up(k_exited);
      const platform::Instant now = clock_.now();
      if (now >= deadline) {
        return give_up("renderer did not receive and draw a first frame within 10 seconds");
      }
      // The shorter limit applies: 9.98 seconds in, the wait is 20 ms rather than 50.
      auto received = starts_->recv_until(clock_, std::min(deadline, now + k_first_frame_slice));
      if (!received && received.error() == RecvError::Timeout) continue;
      if (!still_wanted_()) return cancel();
      if (received) return act(std::move(*received));
      return give_up(k_exited);
    }
  }

 private:
  // The error stays Cancelled even when cleanup fails; that failure travels in its own field,
  // whereas give_up appends it to the message.
  RendererStart cancel() {
    starts_.reset();
    RendererStartError error = start_error(RendererStartError::Kind::Cancelled, {});
    if (auto aborted = abort_renderer_start(stop_, exits_, thread_, clock_, leftovers_); !aborted) {
      error.cleanup_failure = aborted.error();
    }
    return fail(std::move(error));
  }

  RendererStart give_up(std::string text) {
    starts_.reset();
    if (auto aborted = abort_renderer_start(stop_, exits_, thread_, clock_, leftovers_); !aborted) {
      text += "; cleanup was incomplete: " + aborted.error();
    }
    return fail(start_error(RendererStartError::Kind::Failed, std::move(text)));
  }

  // Turns a report into the result of run. On a first frame the thread and the exit channel move
  // into the handle, so run must not be called again.
  RendererStart act(RendererStartReport report) {
    if (report.kind == RendererStartReport::Kind::FirstFramePresented) {
      if (!still_wanted_()) return cancel();
      return std::make_shared<MirrorRendererHandle>(std::move(exits_), stop_, std::move(thread_),
                                                    clock_, leftovers_);
    }
    starts_.reset();
    // The start report already says why the start failed, so the exit report is not read and a
    // failed join is not mentioned.
    stop_.raise();
    (void)thread_.join();
    leftovers_.unregister_again();
    return fail(start_error(report.kind == RendererStartReport::Kind::Failed
                                ? RendererStartError::Kind::Failed
                                : RendererStartError::Kind::AccessLost,
                            std::move(report.message)));
  }

  StopSignal stop_;
  // Released as soon as the start gives up: a first frame after that cannot be delivered.
  std::optional<Receiver<RendererStartReport>> starts_;
  Receiver<ExitReport> exits_;
  platform::NamedThread thread_;
  platform::Clock& clock_;
  StillWanted still_wanted_;
  Leftovers leftovers_;
};

}  // namespace

// Blocks the calling thread until the first frame, a failure or a cancellation. The 10 second
// limit covers the wait for the frame, not the cleanup after it, which lasts until the renderer
// exits.
RendererStart MirrorRendererHost::start_renderer(const display::DisplayInfo& target,
                                                 display::DisplayInfo source,
                                                 RendererErrorSink sink,
                                                 config::RenderingOptions rendering,
                                                 StillWanted still_wanted) {
  platform::Clock& clock = *services_.platform->clock;
  StopSignal stop{std::make_shared<std::atomic<bool>>(false), nullptr};
  auto wake = services_.platform->kernel->create_unnamed_event(false, false);
  if (!wake) {
    return fail(start_error(
        RendererStartError::Kind::Failed,
        "CreateEventW(renderer wake) failed: " + platform::win32_error_text(wake.error())));
  }
  stop.wake = std::move(*wake);

  auto [start_sender, start_receiver] = make_channel<RendererStartReport>();
  auto [exit_sender, exit_receiver] = make_channel<ExitReport>();
  RendererRequest request{target, std::move(source), rendering, std::move(sink)};
  const Leftovers leftovers{leftover_classes_, services_.platform->window_manager};
  // The thread gets its own copy of the services and a share of the stop signal and leftover
  // classes, so it does not reach back into the host object. Both senders move into it, so the
  // channels close when it ends, which is how the waits notice a renderer that reported nothing.
  auto thread = platform::NamedThread::spawn(
      "zavo-renderer",
      [services = services_, request = std::move(request), starts = std::move(start_sender),
       exits = std::move(exit_sender), stop, classes = leftover_classes_]() mutable {
        renderer_thread_main(services, request, std::move(starts), std::move(exits),
                             std::move(stop), *classes);
      });
  if (!thread) {
    return fail(start_error(RendererStartError::Kind::Failed,
                            "failed to start renderer: " + thread.error()));
  }
  return FirstFrameWait(std::move(stop), std::move(start_receiver), std::move(exit_receiver),
                        std::move(*thread), clock, std::move(still_wanted), leftovers)
      .run();
}

}  // namespace zavo::renderer
