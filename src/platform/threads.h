#pragma once
#include <string_view>

namespace zavo::platform {

// Names the calling thread for debuggers and process listings. Failures are ignored.
void set_current_thread_name(std::string_view name);

}  // namespace zavo::platform
