#pragma once
// One in-place restart of a group's renderer: wait until the displays hold still with the
// group's virtual display in its mode, then re-aim the group's window migration and start a new
// renderer, keeping the session's virtual displays as they are.
#include <atomic>
#include <cstdint>

#include "base/result.h"
#include "controller/desktop_monitor.h"
#include "controller/run.h"
#include "mapping/mapping_error.h"
#include "mapping/start.h"
#include "platform/clock.h"
#include "virtual_display/startup_cancel.h"

namespace zavo::controller {

// What ends an attempt early: the run's cancellation, any change of the live desktop state
// against the one the attempt began in, and the record's give-up instant.
struct AttemptWatch {
  const virtual_display::StartupCancel& cancel;
  const std::atomic<std::uint64_t>* live;
  DesktopState began;
  platform::Instant give_up;
  platform::Clock& clock;

  bool cancelled() const {
    return cancel.is_cancelled() || read_desktop_state(live) != began || clock.now() >= give_up;
  }
};

// On success the group holds the new renderer, its sink state and its new ready record, and the
// session's saved topology has gained the physical displays it did not know.
Status<mapping::MappingError> run_recovery_attempt(const mapping::SessionServices& services,
                                                   ActiveRun& run, std::uint32_t group_id,
                                                   const AttemptWatch& watch);

}  // namespace zavo::controller
