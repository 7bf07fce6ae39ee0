#pragma once
// Undoing a mapping session: renderers, windows, device, the wait for the virtual displays to
// go, the saved topology, the final window pass and, last, the session gate.
#include "base/result.h"
#include "mapping/mapping_error.h"
#include "mapping/session.h"

namespace zavo::mapping {

// Runs every step whatever failed before and empties the session, so a second stop returns at
// once. The failures are joined with "; " into one error of stage "stop".
Status<MappingError> stop_mapping(MappingSession& session);

}  // namespace zavo::mapping
