// Running a mapping session from the console: its events as console lines, the hold, the stop.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>

#include "app/services.h"
#include "base/text.h"
#include "main/map_commands.h"
#include "main/plan_file.h"
#include "mapping/start.h"
#include "mapping/stop.h"
#include "platform/clock.h"
#include "platform/environment.h"

namespace zavo::cli {
namespace {

using diagnostics::Level;
using diagnostics::MappingSessionId;

template <class Event>
const Event* renderer_event(const mapping::RendererSessionEvent& event) {
  return std::get_if<Event>(&event.event);
}

// A renderer event as the console shows it: a frame rate on standard output, a lost desktop or
// an error on standard error and in the log. `group` ("group=3") leads each line and logged
// message when the console shows several groups.
void print_renderer_event(const Console& console, const MappingSessionId& session,
                          const mapping::RendererSessionEvent& event, std::string_view group) {
  const std::string line = group.empty() ? std::string() : std::string(group) + " ";
  const std::string logged = group.empty() ? std::string() : std::string(group) + ": ";
  if (const auto* rate = renderer_event<renderer::RendererFrameRate>(event)) {
    console.out(line + "fps=" + to_decimal(rate->frames_per_second) + "\n");
  } else if (renderer_event<renderer::RendererTopologyLost>(event) != nullptr) {
    console.err(line + "renderer_topology_lost\n");
    diagnostics::log_event_fmt(Level::Warn, "renderer", "topology-lost", session, logged,
                               "desktop duplication topology was lost");
  } else if (const auto* error = renderer_event<renderer::RendererError>(event)) {
    console.err(line + "renderer_error=" + line_value(error->message) + "\n");
    diagnostics::log_event_fmt(Level::Error, "renderer", "renderer", session, logged,
                               error->message);
  }
}

// The session's start and stop run on the console's machine, with the renderer and window
// migration of this build unless the console names others; those are made in `owned`, which
// the command keeps until its session has stopped.
mapping::SessionServices session_services(const Console& console,
                                          std::optional<app::Services>& owned) {
  if (console.session != nullptr) return *console.session;
  owned.emplace(console.platform);
  return owned->session_services();
}

using PrintEvent = void (*)(const Console&, const MappingSessionId&, const mapping::SessionEvent&);

mapping::SessionReporter reporter_for(const Console& console, const MappingSessionId& session,
                                      PrintEvent print) {
  // The session may hold a copy until its renderers are gone; it holds copies of what it uses.
  return mapping::SessionReporter([console, session, print](const mapping::SessionEvent& event) {
    print(console, session, event);
  });
}

// Watches the console interrupt from just before the start until the stop has returned, so
// Ctrl+C ends the hold as its end would and the stop undoes what the start did. Before that
// nothing has changed and the interrupt keeps its default, as it does when no watch can be
// installed.
std::unique_ptr<platform::InterruptWatch> watch_console_interrupt(const Console& console,
                                                                  HoldInterrupt& interrupt) {
  auto watch = console.environment.watch_interrupt([&interrupt] { interrupt.raise(); });
  if (!watch) return nullptr;
  return std::move(*watch);
}

// Started, holding, stopped: the part `map` and `plan run` share once the session runs. An
// interrupt during the stop changes nothing: the stop runs to its end.
CommandResult hold_and_stop(const Console& console, const MappingSessionId& session_id,
                            mapping::MappingSession session, std::optional<std::uint64_t> hold_ms,
                            HoldInterrupt& interrupt) {
  if (auto held = hold_mapping(console, hold_ms, interrupt); !held) {
    // Releasing the session stops it; the hold's error is the command's.
    { mapping::MappingSession released = std::move(session); }
    return fail(std::move(held.error()));
  }
  if (auto stopped = mapping::stop_mapping(session); !stopped) {
    return fail(mapping_console_error(log_mapping_error(session_id, std::move(stopped.error()))));
  }
  diagnostics::log_event(Level::Info, "mapping", "stop", session_id, "mapping stopped");
  console.out("stopped\n");
  return {};
}

CommandResult run_plan_validate(const Console& console, Arguments arguments) {
  if (arguments.empty()) {
    return fail(ConsoleError::message("plan validate requires a JSON file"));
  }
  if (arguments.size() > 1) return fail(ConsoleError::usage());
  auto plan = read_plan_file(console.platform, arguments[0]);
  if (!plan) return fail(to_console_error(plan.error()));
  // Not logged here: the console records it under its own module.
  if (auto valid = mapping::validate_plan(plan->groups); !valid) {
    return fail(mapping_console_error(valid.error()));
  }
  console.out("valid_groups=" + to_decimal(static_cast<std::uint64_t>(plan->groups.size())) + "\n");
  return {};
}

CommandResult run_plan_file(const Console& console, Arguments arguments) {
  if (arguments.empty()) return fail(ConsoleError::message("plan run requires a JSON file"));
  const std::string& path = arguments[0];
  std::optional<std::uint64_t> hold_ms;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != "--hold-ms" || hold_ms) return fail(ConsoleError::usage());
    if (i + 1 >= arguments.size()) return fail(ConsoleError::message("--hold-ms requires a value"));
    auto hold = parse_hold_ms(arguments[++i]);
    if (!hold) return fail(ConsoleError::parse_int(hold.error()));
    hold_ms = *hold;
  }

  // The session start checks the plan itself.
  auto plan = read_plan_file(console.platform, path);
  if (!plan) return fail(to_console_error(plan.error()));

  const MappingSessionId session_id =
      diagnostics::new_mapping_session_id(console.environment.process_id());
  const std::size_t planned = plan->groups.size();
  diagnostics::log_event_fmt(Level::Info, "mapping", "start", session_id,
                             "starting mapping plan with ", planned, " group(s)");
  std::optional<app::Services> owned;
  const mapping::SessionServices services = session_services(console, owned);
  HoldInterrupt interrupt;
  const auto watch = watch_console_interrupt(console, interrupt);
  auto session = mapping::start_mapping_uncancellable(
      services, std::move(plan->groups), reporter_for(console, session_id, &print_plan_run_event));
  if (!session) {
    return fail(mapping_console_error(log_mapping_error(session_id, std::move(session.error()))));
  }
  const std::size_t running = session->groups.size();
  diagnostics::log_event_fmt(Level::Info, "mapping", "running", session_id, "mapping active with ",
                             running, " group(s)");
  console.out("running_groups=" + to_decimal(static_cast<std::uint64_t>(running)) + "\n");
  return hold_and_stop(console, session_id, std::move(*session), hold_ms, interrupt);
}

}  // namespace

void print_map_event(const Console& console, const MappingSessionId& session,
                     const mapping::SessionEvent& event) {
  const auto* renderer = std::get_if<mapping::RendererSessionEvent>(&event);
  if (renderer == nullptr) return;  // ready reports and topology notes are not shown
  print_renderer_event(console, session, *renderer, "");
}

void print_plan_run_event(const Console& console, const MappingSessionId& session,
                          const mapping::SessionEvent& event) {
  if (const auto* ready = std::get_if<mapping::GroupReady>(&event)) {
    console.out("group_ready=" + to_decimal(ready->group_id) +
                " route=" + (ready->target ? "mirror" : "stream_only") +
                " device=" + line_value(ready->device) +
                " sunshine=" + (ready->sunshine ? line_value(*ready->sunshine) : "-") +
                " source=" + line_value(ready->source) + "\n");
    return;
  }
  if (const auto* note = std::get_if<mapping::TopologyProgress>(&event)) {
    diagnostics::log_event(Level::Debug, "mapping", "topology", session, note->text);
    return;
  }
  const auto& renderer = std::get<mapping::RendererSessionEvent>(event);
  print_renderer_event(console, session, renderer, "group=" + to_decimal(renderer.group_id));
}

void HoldInterrupt::raise() {
  std::lock_guard<std::mutex> held(mutex_);
  raised_ = true;
  changed_.notify_all();
}

bool HoldInterrupt::raised() {
  std::lock_guard<std::mutex> held(mutex_);
  return raised_;
}

bool HoldInterrupt::wait_until(platform::Clock& clock, platform::Instant deadline) {
  std::unique_lock<std::mutex> held(mutex_);
  return clock.wait_until(held, changed_, deadline, [this] { return raised_; });
}

Status<ConsoleError> hold_mapping(const Console& console, std::optional<std::uint64_t> hold_ms,
                                  HoldInterrupt& interrupt) {
  // An interrupt during the start ends the hold as it begins.
  if (interrupt.raised()) return {};
  if (hold_ms) {
    // Waited a bounded piece at a time: the longest hold, in nanoseconds, is beyond what one
    // duration holds.
    constexpr std::uint64_t k_max_step_seconds = std::uint64_t{1} << 32;
    platform::Clock& clock = *console.platform.clock;
    std::uint64_t seconds = *hold_ms / 1000;
    const auto nanoseconds = std::chrono::nanoseconds((*hold_ms % 1000) * 1'000'000);
    while (seconds > 0) {
      const std::uint64_t step = std::min(seconds, k_max_step_seconds);
      if (interrupt.wait_until(clock, clock.now() + std::chrono::seconds(step))) return {};
      seconds -= step;
    }
    if (nanoseconds.count() > 0) interrupt.wait_until(clock, clock.now() + nanoseconds);
    return {};
  }
  console.out("Press Enter to stop.\n");
  auto line = console.environment.read_stdin_line_checked();
  // The interrupt ends the read: whatever it returned, it is the interrupt.
  if (interrupt.raised()) return {};
  if (!line) return fail(ConsoleError::io(line.error()));
  return {};
}

CommandResult run_map(const Console& console, Arguments arguments) {
  auto options = read_map_options(arguments);
  if (!options) return fail(std::move(options.error()));

  const MappingSessionId session_id =
      diagnostics::new_mapping_session_id(console.environment.process_id());
  auto plan = map_preflight(console.platform, options->target, session_id);
  if (!plan) return fail(plan.error().to_console_error());

  std::optional<app::Services> owned;
  const mapping::SessionServices services = session_services(console, owned);
  HoldInterrupt interrupt;
  const auto watch = watch_console_interrupt(console, interrupt);
  auto session = mapping::start_mapping_uncancellable(
      services, std::move(plan->groups), reporter_for(console, session_id, &print_map_event));
  if (!session) {
    return fail(mapping_console_error(log_mapping_error(session_id, std::move(session.error()))));
  }
  // A started session always has a group.
  const std::string source = session->groups.front().ready.source;
  diagnostics::log_event_fmt(Level::Info, "mapping", "running", session_id, "mapping active on ",
                             source);
  console.out("running=" + line_value(source) + "\n");
  return hold_and_stop(console, session_id, std::move(*session), options->hold_ms, interrupt);
}

CommandResult run_plan(const Console& console, Arguments arguments) {
  if (arguments.empty()) return fail(ConsoleError::usage());
  if (arguments[0] == "validate") return run_plan_validate(console, arguments.subspan(1));
  if (arguments[0] == "run") return run_plan_file(console, arguments.subspan(1));
  return fail(ConsoleError::usage());
}

}  // namespace zavo::cli
