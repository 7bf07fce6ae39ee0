#pragma once
// Turning a plan into a running session: the display checks, the session gate, the software
// device, the virtual displays, the window migrations and the mirror renderers, in this order.
// Whatever fails once the device exists is undone by stopping the partial session.
#include <vector>

#include "base/result.h"
#include "display/display_info.h"
#include "mapping/mapping_error.h"
#include "mapping/plan.h"
#include "mapping/session.h"
#include "platform/platform.h"
#include "renderer/renderer_host.h"
#include "virtual_display/startup_cancel.h"
#include "window_migration/window_migration.h"

namespace zavo::mapping {

// What a session drives besides the platform.
struct SessionServices {
  platform::Platform* platform = nullptr;
  renderer::RendererHost* renderers = nullptr;
  window_migration::WindowMigration* windows = nullptr;
};

// Takes the reporter's reference and releases it before returning, on every path. The flag is
// checked between steps and handed to every step that waits.
Result<MappingSession, MappingError> start_mapping(const SessionServices& services,
                                                   std::vector<MappingGroupRequest> plan,
                                                   SessionReporter reporter,
                                                   const virtual_display::StartupCancel& cancel);

// The same with a flag that is never set.
Result<MappingSession, MappingError> start_mapping_uncancellable(
    const SessionServices& services, std::vector<MappingGroupRequest> plan,
    SessionReporter reporter);

// The mirror target in a reading; stage "target" without a group id when it is not there.
Result<display::DisplayInfo, MappingError> find_group_target(
    const std::vector<display::DisplayInfo>& displays, std::string_view target);

// Stops the partial session of a failed start; a failed stop is appended to the error.
MappingError rollback_start(MappingSession session, MappingError error);

}  // namespace zavo::mapping
