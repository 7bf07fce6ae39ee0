/*
 * Runs the controller thread: one loop takes messages from a channel and starts, watches, recovers
 * and stops at most one mapping run. start_controller moves the channel end and services onto the
 * new thread, where run sets up the streaming worker and desktop monitor, loops, then tears down.
 * Run state is touched on that thread alone, so it needs no locks; the stop flag and a start's
 * cancel token are what others can change meanwhile. Each start attempt takes a generation number,
 * and messages carrying another number than the current run's are ignored. Results reach the UI
 * through the update sink.
 */
#include "controller/controller.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "controller/discovery.h"
#include "controller/reconnect.h"
#include "controller/run.h"
#include "controller/sunshine.h"
#include "mapping/sinks.h"
#include "mapping/stop.h"
#include "platform/environment.h"

namespace zavo::controller {
namespace {

using diagnostics::Level;
using diagnostics::MappingSessionId;
using mapping::MappingGroupRequest;
using Groups = std::vector<MappingGroupRequest>;

constexpr std::string_view k_module = "controller";
constexpr std::string_view k_monitor_stopped =
    "Desktop monitor stopped; restart ZAVO. See diagnostics for the failed API.";
// Projected desktop duplication processes beyond this make every streaming host use wgc.
constexpr std::size_t k_dda_process_limit = 4;

void log_error(const mapping::MappingError& error, std::optional<MappingSessionId> session) {
  diagnostics::log_event_string(Level::Error, k_module, error.stage, session, error.display());
}

bool has_mirror_group(const Groups& groups) {
  return std::any_of(groups.begin(), groups.end(), [](const MappingGroupRequest& group) {
    return mapping::mirror_target(group.route) != nullptr;
  });
}

// What a handled message asks of the rest of the iteration.
enum class Next { Continue, SkipTail, Exit };

// Holds what the thread works with between messages. Handlers return a Next value, which tells
// loop whether to finish the iteration, skip its recovery step or leave.
class Controller {
 public:
  // Later initialisers read services_, not the parameter, which has been moved from by then. This
  // depends on services_ being declared before platform_ and recovery_.
  Controller(ControllerServices services, ControllerSender self,
             Receiver<ControllerMessage> receiver, std::shared_ptr<UiUpdateSink> sink,
             std::shared_ptr<std::atomic<bool>> stop)
      : services_(std::move(services)),
        platform_(*services_.session.platform),
        self_(std::move(self)),
        receiver_(std::move(receiver)),
        sink_(std::move(sink)),
        stop_(std::move(stop)),
        recovery_(services_.recovery
                      ? services_.recovery
                      : std::shared_ptr<RunRecovery>(make_run_recovery(services_.session))) {}

  void run() {
    start_up();
    loop();
    exit();
  }

 private:
  void start_up() {
    if (auto worker = spawn_sunshine_worker(platform_, self_)) {
      worker_.emplace(std::move(*worker));
    } else {
      // The tray runs on without managed streaming hosts: each group that asks for one is told.
      diagnostics::log_event(Level::Error, k_module, "sunshine-worker", std::nullopt,
                             worker.error());
      worker_failure_ = worker.error();
      // The receiving end dies with this block, so later sends find no receiver. worker_ is still
      // filled, which lets the handlers dereference it without a check.
      auto [requests, dropped] = make_channel<SunshineRequest>();
      worker_.emplace(SunshineWorker{std::move(requests), platform::NamedThread()});
    }
    (void)worker_->requests.send(SunshineRequest{SunshineRequest::StopAll{}});
    auto monitor = services_.desktop_monitor(self_);
    if (monitor) {
      monitor_ = std::move(*monitor);
      // Taken before the loop starts, as the baseline that desktop_changed hands to the recovery
      // code beside the live state.
      last_desktop_ = read_desktop_state(live_desktop());
      return;
    }
    // Kept for later as well as shown now: start_run refuses plans with a mirror group while this
    // is set, but plans that only stream can still start.
    monitor_failure_ = monitor.error();
    diagnostics::log_event(Level::Error, k_module, "desktop-monitor", std::nullopt,
                           monitor.error());
    publish(monitor_unavailable_status(std::move(monitor.error())));
    last_desktop_ = DesktopState{};
  }

  void loop() {
    while (true) {
      std::optional<platform::Duration> wait;
      // Without a run, or when the recovery code names no deadline, the loop sleeps until a
      // message comes. With a deadline it also wakes on time, so tick can run although nothing was
      // received.
      if (run_) wait = recovery_->next_deadline(*run_);
      auto message = wait ? receiver_.recv_until(*platform_.clock, platform_.clock->now() + *wait)
                          : receiver_.recv();
      // Done before the message is handled, so that a desktop change that came during the wait is
      // applied to the run before a handler works on it. It also covers a wake-up by timeout.
      desktop_changed();
      if (!message && message.error() == RecvError::Disconnected) return;
      if (message) {
        const Next next = dispatch(std::move(*message));
        if (next == Next::Exit) return;
        if (next == Next::SkipTail) continue;
      }
      // Handling a message can take long, a start above all, and can install or remove the run.
      // The desktop is therefore looked at again before tick gets last_desktop_.
      desktop_changed();
      if (run_) recovery_->tick(*run_, live_desktop(), last_desktop_, *sink_);
    }
  }

  void exit() {
    // Takes the worker by move, so worker_ holds only an emptied object afterwards and is reset.
    // Nothing may send requests after this point.
    join_sunshine_worker(std::move(*worker_));
    worker_.reset();
    monitor_.reset();
    monitor_failure_.reset();
    pending_plan_.reset();
    // A loop left through the exit command has already gone through stop_run; one left on a
    // disconnected channel has not, so a run may still be here.
    run_.reset();  // a session still held is stopped as it goes
  }

  // The pointer leads into monitor_ and must not be kept beyond it. Null means that no monitor was
  // started.
  const std::atomic<std::uint64_t>* live_desktop() const {
    return monitor_ ? &monitor_->state_word() : nullptr;
  }
  void desktop_changed() {
    recovery_->desktop_changed(run_ ? &*run_ : nullptr, live_desktop(), last_desktop_, *sink_);
  }
  void publish(ControllerUpdate update) { controller_publish_status(*sink_, std::move(update)); }
  void publish(ControllerStatus status) { publish(ControllerUpdate{std::move(status)}); }
  // The flag is shared with the controller's client, so it can turn true while this thread is
  // still inside a start and long before the exit command is taken from the channel.
  bool stopping() const { return stop_->load(std::memory_order_acquire); }

  Next dispatch(ControllerMessage message) {
    // Overload resolution picks the handler, so a message alternative without a matching handle
    // overload doesn't compile.
    return std::visit([this](auto& value) { return handle(value); }, message.value);
  }

  Next handle(ControllerCommand& command) {
    if (std::holds_alternative<ControllerCommand::RefreshDisplays>(command.value)) {
      controller_discover_displays(platform_, *sink_, run_.has_value());
    } else if (auto* start = std::get_if<ControllerCommand::Start>(&command.value)) {
      if (!start_run(std::move(start->groups), std::move(start->cancel), start->reason)) {
        return Next::SkipTail;
      }
    } else if (std::holds_alternative<ControllerCommand::Stop>(command.value)) {
      // Dropped even when no run is active, so a Restart after a Stop has no plan to bring back.
      pending_plan_.reset();
      stop_run();
    } else if (auto* restart = std::get_if<ControllerCommand::Restart>(&command.value)) {
      // Restart acts only on a plan left by a failed reconnect or manual restart. The plan is
      // moved out first, so a second Restart finds nothing, and then goes through the channel as a
      // Start, behind messages already waiting there. If that start fails, start_failed stores the
      // plan again; if it is cancelled, the plan is gone.
      if (!run_ && !restart->cancel->is_cancelled() && pending_plan_) {
        Groups plan = std::move(*pending_plan_);
        pending_plan_.reset();
        (void)self_.send(ControllerMessage{ControllerCommand{ControllerCommand::Start{
            std::move(plan), std::move(restart->cancel), StartReason::manual_restart()}}});
      }
    } else {
      // Any command not matched above ends the thread's loop, after the run has been stopped.
      stop_run();
      return Next::Exit;
    }
    return Next::Continue;
  }

  Next handle(ControllerMessage::SessionEvent& message) {
    // A stopped run can leave messages in the channel. If run 3 was stopped and run 4 is active,
    // an event numbered 3 is not current and changes nothing.
    const bool current = run_ && message.generation == run_->generation;
    if (auto* ready = std::get_if<mapping::GroupReady>(&message.event)) {
      if (current) group_ready(std::move(*ready));
      return Next::Continue;
    }
    if (auto* renderer = std::get_if<mapping::RendererSessionEvent>(&message.event)) {
      return current ? renderer_event(*renderer) : Next::SkipTail;
    }
    return Next::Continue;  // progress lines are kept by the reporter
  }

  Next handle(ControllerMessage::SunshineStarted& report) {
    if (run_ && report.generation == run_->generation) {
      // The port is checked before publishing, because the report is moved into the update.
      if (report.deployed_port) check_sunshine_port(*run_, report.group_id, *report.deployed_port);
      publish(sunshine_started_update(std::move(report)));
    }
    return Next::Continue;
  }

  // The script spreads an instance over its family as it likes; a port outside the family, or
  // one another group of the run reported, is worth a word in the log and nothing more.
  static void check_sunshine_port(ActiveRun& run, std::uint32_t group_id, std::uint16_t port) {
    // The lower bound is tested first, so the difference can't be negative. For a base of 100 and
    // a family of 5 ports, 100 to 104 would pass and 105 would not.
    const auto in_family = [port](std::uint16_t base) {
      return port >= base && port - base < k_sunshine_family_ports;
    };
    // A group without a reserved family isn't judged here, but its port still takes part in the
    // comparison below.
    if (auto family = run.ports.find(group_id);
        family != run.ports.end() && !in_family(family->second)) {
      const std::uint32_t base = family->second;
      std::string text = "group " + to_decimal(group_id) + " reported Sunshine port " +
                         to_decimal(std::uint32_t{port}) + ", outside its family " +
                         to_decimal(base) + "-" + to_decimal(base + k_sunshine_family_ports - 1u);
      for (const auto& [id, other] : run.ports) {
        if (id != group_id && in_family(other))
          text += ", in the family of group " + to_decimal(id);
      }
      diagnostics::log_event_string(Level::Warn, k_module, "sunshine-port", run.session_id,
                                    std::move(text));
    }
    // A group repeating its own port is no clash. The new port is stored only after the loop and
    // replaces the group's earlier one, so later reports are compared with the latest known ports.
    for (const auto& [id, other] : run.deployed) {
      if (id == group_id || other != port) continue;
      diagnostics::log_event_fmt(Level::Warn, k_module, "sunshine-port", run.session_id, "groups ",
                                 id, " and ", group_id, " both reported Sunshine port ",
                                 std::uint32_t{port});
    }
    run.deployed[group_id] = port;
  }

  Next handle(ControllerMessage::DesktopEvent& event) {
    if (event.kind == DesktopEventKind::DisplaysChanged) {
      if (run_) recovery_->displays_changed(*run_, live_desktop(), *sink_);
      return Next::Continue;
    }
    // The other kinds need no work of their own: their arrival wakes the loop, which passes the
    // live desktop state to the recovery code before and after this handler.
    if (event.kind != DesktopEventKind::MonitorFailed) return Next::Continue;
    // An earlier failure text is kept, as it is more specific than this general one. It stays set
    // until the thread exits, so plans with a mirror group are refused from here on.
    if (!monitor_failure_) monitor_failure_ = std::string(k_monitor_stopped);
    if (!run_) return Next::Continue;
    for (const auto& group : run_->session.groups) {
      if (mapping::mirror_target(group.route)) recovery_->queue(*run_, group.ready.group_id, false);
    }
    // Runs after the queue calls so that records they added are covered too. Every record is
    // disarmed and loses its next attempt, since no monitor is left to tell when capture is
    // possible.
    for (auto& [id, record] : run_->recoveries) {
      record.last_failure = *monitor_failure_;
      record.armed = false;
      record.next_attempt.reset();
    }
    if (!run_->recoveries.empty()) recovery_->publish_status(*run_, false, *sink_);
    return Next::Continue;
  }

  void group_ready(mapping::GroupReady ready) {
    std::optional<ControllerMessage::SunshineStarted> unstarted;
    // Only a group with no target and with a display for Sunshine asks for a host, and only if a
    // port was reserved for it. Any other group is just published.
    if (!ready.target && ready.sunshine) {
      if (auto port = run_->ports.find(ready.group_id); port != run_->ports.end()) {
        // With no worker thread a request would get no answer, so the failed answer is built here
        // with the fields the worker's report would carry.
        if (worker_failure_) {
          unstarted.emplace();
          unstarted->display_id = *ready.sunshine;
          unstarted->error = *worker_failure_;
          unstarted->generation = run_->generation;
          unstarted->group_id = ready.group_id;
          unstarted->requested_port = port->second;
        } else {
          (void)worker_->requests.send(SunshineRequest{SunshineRequest::Start{
              *ready.sunshine, run_->generation, ready.group_id, port->second, run_->wgc}});
        }
      }
    }
    publish(ControllerUpdate{std::move(ready)});
    // Reported after the group, as the worker's answer would be.
    if (unstarted) publish(sunshine_started_update(std::move(*unstarted)));
  }

  Next renderer_event(const mapping::RendererSessionEvent& event) {
    auto& groups = run_->session.groups;
    mapping::RunningGroup* group = mapping::find_running_group(groups, event.group_id);
    // The token ties the event to the renderer the group uses now; one from a renderer since
    // replaced is dropped. Events also count only while the sink is forwarding. The mode lock is
    // held just for this test.
    if (group == nullptr || !group->sink || group->sink->renderer_token != event.renderer_token ||
        !std::holds_alternative<mapping::SinkForwarding>(*group->sink->mode.lock())) {
      return Next::SkipTail;
    }
    if (const auto* rate = std::get_if<renderer::RendererFrameRate>(&event.event)) {
      publish(renderer_rate_update(event.group_id, rate->frames_per_second));
      return Next::Continue;
    }
    if (std::holds_alternative<renderer::RendererTopologyLost>(event.event)) {
      // A cancelled run is on its way out, so no recovery is queued for it.
      if (run_->cancel->is_cancelled()) return Next::SkipTail;
      // Read afresh rather than from last_desktop_, which may be older than the event.
      const bool capture = read_desktop_state(live_desktop()).capture_allowed;
      recovery_->queue(*run_, event.group_id, capture);
      recovery_->publish_status(*run_, capture, *sink_);
      return Next::Continue;
    }
    // Counted from 1 for the status text: the group at index 2 is shown as 3. It must be worked
    // out before the run is stopped, because group points into the run's own list.
    const std::size_t position = static_cast<std::size_t>(group - groups.data()) + 1;
    std::string text = std::get<renderer::RendererError>(event.event).message;
    // A renderer error ends the whole run, not just its group. The get relies on run_ being set,
    // which the caller checked through the generation.
    auto stopped = std::get<StoppedRun>(stop_active_run(run_, worker_->requests));
    std::optional<std::string> stop_error;
    if (stopped.error) {
      log_error(*stopped.error, stopped.session_id);
      stop_error = stopped.error->display();
    }
    publish(output_stopped_status(position, std::move(text), std::move(stop_error)));
    return Next::Continue;
  }

  // The start flow; true when it installed a run.
  bool start_run(Groups groups, std::shared_ptr<StartupCancel> cancel, StartReason reason) {
    // A Start that arrives during a run is dropped without a status; the active run stays as it
    // is.
    if (run_) return false;
    if (monitor_failure_ && has_mirror_group(groups)) {
      publish(monitor_refused_start_status(*monitor_failure_));
      return false;
    }
    // A start by the user gives up the plan kept for Restart. The refusal above returns earlier
    // and leaves that plan in place.
    if (reason.code == StartReason::Start) pending_plan_.reset();
    // Ports are reserved before a session id exists, so a failure here is logged and passed on
    // without one.
    auto ports = reserve_sunshine_ports(groups);
    if (!ports) {
      diagnostics::log_event(Level::Error, k_module, "sunshine-ports", std::nullopt, ports.error());
      start_failed(reason, std::move(groups), ports.error(), cancel, std::nullopt,
                   &ports_unavailable_status);
      return false;
    }

    const MappingSessionId session_id =
        diagnostics::new_mapping_session_id(platform_.environment->process_id());
    const bool wgc = announce_start(groups, *ports, reason, session_id);
    // Every attempt that gets this far uses up a number, even one that fails. Messages queued by a
    // failed start therefore never match a later run, while those queued by a successful one match
    // as soon as it is installed below.
    const std::uint64_t generation = ++generation_;

    mapping::SessionReporter reporter = report_session_event(self_, session_id, generation);
    auto started = mapping::start_mapping(services_.session, groups, reporter, *cancel);
    if (!started) {
      start_error(reason, std::move(groups), std::move(started.error()), cancel, session_id);
      return false;
    }
    // A start that finishes after its cancel (or the controller's stop) was asked for has nobody
    // waiting for it: installing it would keep displays the user gave up, so it is stopped.
    if (stopping() || cancel->is_cancelled()) {
      stop_cancelled_start(*started, session_id);
      return false;
    }
    // The generation must be the one given to the reporter, or the run's own events would be taken
    // for stale. The cancel token moves in as well, so a cancel asked for later is still seen by
    // renderer_event.
    run_.emplace(ActiveRun{.session = std::move(*started),
                           .failure = std::nullopt,
                           .reporter = std::move(reporter),
                           .ports = std::move(*ports),
                           .deployed = {},
                           .cancel = std::move(cancel),
                           .recoveries = {},
                           .generation = generation,
                           .session_id = session_id,
                           .wgc = wgc});
    pending_plan_.reset();
    diagnostics::log_event(Level::Info, k_module, "running", session_id, "mapping is active");
    publish(running_status());
    return true;
  }

  // Logs the plan and shows the start's status. True when the run's streaming hosts capture
  // through WGC: once the projected desktop duplications pass their limit, every host does.
  bool announce_start(const Groups& groups, const SunshinePorts& ports, StartReason reason,
                      const MappingSessionId& session_id) {
    const std::size_t stream_only = static_cast<std::size_t>(
        std::count_if(groups.begin(), groups.end(), [](const MappingGroupRequest& group) {
          return mapping::mirror_target(group.route) == nullptr;
        }));
    // Each group without a mirror target counts as one process, while all mirror groups together
    // add one. Four such groups and two mirror groups give 5, above the limit of 4, so wgc is
    // chosen; the four alone give 4 and stay on auto.
    const std::size_t projected = stream_only + (has_mirror_group(groups) ? 1 : 0);
    const bool wgc = projected > k_dda_process_limit;
    diagnostics::log_event_fmt(
        Level::Info, k_module, reason.code == StartReason::Reconnect ? "reconnect-start" : "start",
        session_id, "mapping plan requested with ", groups.size(), " group(s)");
    if (!ports.empty()) {
      diagnostics::log_event_fmt(Level::Info, k_module, "sunshine-capture", session_id,
                                 "selected capture=", wgc ? "wgc" : "auto", " for ", ports.size(),
                                 " managed Sunshine instance(s); projected DDA processes=",
                                 projected, " (limit=", k_dda_process_limit, ")");
    }
    for (const auto& group : groups) {
      diagnostics::log_event_string(Level::Info, k_module, "plan", session_id,
                                    describe_plan_group(group));
    }
    switch (reason.code) {
      case StartReason::Reconnect:
        publish(reconnecting_status(reason.attempt));
        break;
      case StartReason::ManualRestart:
        publish(restarting_status());
        break;
      default:
        publish(starting_status());
        break;
    }
    return wgc;
  }

  void stop_cancelled_start(mapping::MappingSession& started, const MappingSessionId& session_id) {
    auto stopped = mapping::stop_mapping(started);
    if (stopped) {
      diagnostics::log_event(Level::Info, k_module, "cancelled", session_id,
                             "mapping completed while cancellation was pending and was stopped");
    } else {
      log_error(stopped.error(), session_id);
    }
    // During shutdown the outcome is only logged. Otherwise the UI goes back to idle, or is told
    // that the cleanup failed.
    if (!stopping()) {
      publish(stopped ? idle_status() : cleanup_failed_status(stopped.error().display()));
    }
  }

  // A session start that failed.
  void start_error(StartReason reason, Groups groups, mapping::MappingError error,
                   const std::shared_ptr<StartupCancel>& cancel, MappingSessionId session_id) {
    // Clean means that the start ended because of the cancel and left nothing behind. Any other
    // error after a cancel is reported as a failed cleanup.
    const bool cancelled_cleanly =
        error.stage == mapping::k_stage_cancelled && !error.cleanup_incomplete;
    // Shutdown is tested before the cancel so that it publishes no status. Both return before
    // start_failed, so a reconnect that was cancelled is neither retried nor kept as a pending
    // plan.
    if (stopping()) {
      if (cancelled_cleanly) {
        diagnostics::log_event(Level::Info, k_module, "shutdown", session_id,
                               "mapping startup cancelled during shutdown");
      } else {
        log_error(error, session_id);
      }
      return;
    }
    if (cancel->is_cancelled()) {
      if (cancelled_cleanly) {
        diagnostics::log_event(Level::Info, k_module, "cancelled", session_id,
                               "mapping startup cancelled");
        publish(idle_status());
      } else {
        log_error(error, session_id);
        publish(cleanup_failed_status(error.display()));
      }
      return;
    }
    log_error(error, session_id);
    start_failed(reason, std::move(groups), error.display(), cancel, session_id,
                 &start_failed_status);
  }

  // What a start that failed with `text` leaves, by its reason: a reconnect retry, a pending
  // plan, and the status (`start_status` for a user's start).
  void start_failed(StartReason reason, Groups groups, const std::string& text,
                    const std::shared_ptr<StartupCancel>& cancel,
                    std::optional<MappingSessionId> session_id,
                    ControllerStatus (*start_status)(std::string)) {
    switch (reason.code) {
      case StartReason::Reconnect:
        // False means the reconnect path did not take the plan on, so it is kept for a manual
        // Restart. The groups may be moved only after this call has used them.
        if (!controller_reconnect_failed({reason.attempt, groups, text, cancel, session_id}, self_,
                                         *sink_)) {
          pending_plan_ = std::move(groups);
        }
        break;
      case StartReason::ManualRestart:
        pending_plan_ = std::move(groups);
        publish(stopped_attention_status("Manual restart failed", text));
        break;
      default:
        // No plan is kept after a failed start by the user, so Restart has nothing to act on.
        publish(start_status(text));
        break;
    }
  }

  void stop_run() {
    // Without a run the stop still goes to stop_active_run, but its result is ignored and no
    // status is shown.
    if (!run_) {
      (void)stop_active_run(run_, worker_->requests);
      return;
    }
    // Published first, because the stop below blocks this thread until the session is down.
    publish(stopping_status());
    auto stopped = std::get<StoppedRun>(stop_active_run(run_, worker_->requests));
    if (!stopped.error) {
      diagnostics::log_event(Level::Info, k_module, "stop", stopped.session_id, "mapping stopped");
      publish(idle_status());
      return;
    }
    log_error(*stopped.error, stopped.session_id);
    publish(cleanup_failed_status(stopped.error->display()));
  }

  ControllerServices services_;
  platform::Platform& platform_;
  ControllerSender self_;
  Receiver<ControllerMessage> receiver_;
  std::shared_ptr<UiUpdateSink> sink_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<RunRecovery> recovery_;

  // Filled from start_up until exit, also when the worker thread could not be made.
  std::optional<SunshineWorker> worker_;
  // Why there is no worker thread behind `worker_`: its requests then go nowhere.
  std::optional<std::string> worker_failure_;
  std::unique_ptr<DesktopMonitor> monitor_;
  std::optional<std::string> monitor_failure_;
  DesktopState last_desktop_;
  std::uint64_t generation_ = 0;
  // The groups of a failed reconnect or manual restart. A Stop, a user's Start or an installed run
  // discards them.
  std::optional<Groups> pending_plan_;
  std::optional<ActiveRun> run_;
};

}  // namespace

Result<ControllerHandle> start_controller(std::shared_ptr<UiUpdateSink> sink,
                                          ControllerServices services) {
  if (!services.desktop_monitor) return fail("failed to start controller: no desktop monitor");
  auto [sender, receiver] = make_channel<ControllerMessage>();
  // Made before the sender is moved into the input below. The client's stop flag goes in too, so
  // both sides share one flag.
  ControllerClient client = make_controller_client(sender);
  // The thread's input, moved into the controller on the thread: the controller's channel end
  // goes with the thread, so later sends fail.
  struct Input {
    ControllerServices services;
    ControllerSender self;
    Receiver<ControllerMessage> receiver;
    std::shared_ptr<UiUpdateSink> sink;
    std::shared_ptr<std::atomic<bool>> stop;
  };
  auto input = std::make_shared<std::optional<Input>>(Input{
      std::move(services), std::move(sender), std::move(receiver), std::move(sink), client.stop});
  auto thread = platform::NamedThread::spawn("zavo-controller", [input] {
    Input taken = std::move(**input);
    // Empties the shared holder at once. A copy of the lambda that lives longer then can't keep
    // the channel end or the sink alive.
    input->reset();
    // On the heap: inlined into this body, GCC 12 at -O3 takes the run's recovery map for
    // uninitialised when the controller goes.
    auto controller = std::make_unique<Controller>(std::move(taken.services), std::move(taken.self),
                                                   std::move(taken.receiver), std::move(taken.sink),
                                                   std::move(taken.stop));
    controller->run();
  });
  if (!thread) return fail("failed to start controller: " + thread.error());
  return ControllerHandle(std::move(client), std::move(*thread));
}

}  // namespace zavo::controller
