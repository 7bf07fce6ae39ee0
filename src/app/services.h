#pragma once
// What the programs compose: the platform of this build, with the mirror renderer and the
// window migration this build has.
#include "mapping/start.h"
#include "platform/platform.h"

namespace zavo::app {

// A session on `platform`, with this build's renderer host and window migration.
mapping::SessionServices session_services(platform::Platform& platform);

// The same on the default platform.
mapping::SessionServices default_session_services();

}  // namespace zavo::app
