#include "platform/dpi_awareness.h"

namespace zavo::platform {

// Linux programs draw no native windows that the system scales: nothing to set.
Status<Win32Error> set_per_monitor_dpi_awareness() {
  return {};
}

}  // namespace zavo::platform
