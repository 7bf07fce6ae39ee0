#pragma once
// The retry of a failed automatic reconnect start.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/messages.h"
#include "controller/status.h"
#include "diagnostics/log.h"

namespace zavo::controller {

// What a failed reconnect start needs to be retried.
struct FailedReconnect {
  std::uint8_t attempt = 0;  // the failed attempt, counted from 1
  const std::vector<mapping::MappingGroupRequest>& groups;
  const std::string& failure;
  const std::shared_ptr<StartupCancel>& cancel;
  std::optional<diagnostics::MappingSessionId> session_id;
};

// A failed reconnect start is retried at once with the next attempt while the failed one is
// below 2; then it is given up with "Automatic reconnect timed out". Nothing happens once the
// start was cancelled. True when a retry was sent.
bool controller_reconnect_failed(const FailedReconnect& failed, const ControllerSender& controller,
                                 UiUpdateSink& sink);

}  // namespace zavo::controller
