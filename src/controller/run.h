#pragma once
// The controller's installed run: the session it started, the ports and start token of its
// request, its run generation and session id, and the groups waiting for their renderer to be
// recovered. Stopping a run tells the streaming-host worker first.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "controller/messages.h"
#include "controller/sunshine.h"
#include "diagnostics/log.h"
#include "mapping/mapping_error.h"
#include "mapping/plan.h"
#include "mapping/session.h"
#include "platform/clock.h"

namespace zavo::controller {

// A group whose renderer waits to be started again.
struct PendingRecovery {
  std::uint32_t group_id = 0;
  std::optional<std::string> last_failure;
  std::optional<platform::Instant> next_attempt;  // absent: the record waits
  std::optional<platform::Instant> give_up;
  bool armed = true;  // a change of the desktop state re-arms it
  std::uint8_t attempts = 0;
  friend bool operator==(const PendingRecovery&, const PendingRecovery&) = default;
};

struct ActiveRun {
  mapping::MappingSession session;
  // A final recovery error recorded while the run was being cancelled; reported with the stop.
  std::optional<mapping::MappingError> failure;
  mapping::SessionReporter reporter;
  SunshinePorts ports;
  SunshinePorts deployed;  // group id to the port its streaming host reported
  std::shared_ptr<StartupCancel> cancel;
  std::map<std::uint32_t, PendingRecovery> recoveries;
  std::uint64_t generation = 0;
  diagnostics::MappingSessionId session_id;
  bool wgc = false;  // the capture of every streaming-host start of the run
};

// The reporter of a run: logs what the controller's log shows and forwards every event but the
// bring-up's progress lines to the controller, tagged with `generation`.
mapping::SessionReporter report_session_event(ControllerSender controller,
                                              diagnostics::MappingSessionId session_id,
                                              std::uint64_t generation);

struct NoActiveRun {};
struct StoppedRun {
  diagnostics::MappingSessionId session_id;
  std::optional<mapping::MappingError> error;
};

// Sends the worker StopAll, then takes the run (if any) out of `run` and stops its session. The
// error is the run's stored failure, with a failed stop appended, or else the stop's error.
std::variant<NoActiveRun, StoppedRun> stop_active_run(std::optional<ActiveRun>& run,
                                                      const Sender<SunshineRequest>& sunshine);

// "group 3 route=stream_only native=1920x1080@60/1 orientation=Deg90 topology_rotation=Deg0".
std::string describe_plan_group(const mapping::MappingGroupRequest& group);

}  // namespace zavo::controller
