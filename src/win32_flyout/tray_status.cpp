#include "win32_flyout/tray_status.h"

namespace zavo::win32_flyout {
namespace {

// With the cell's lock held: wakes the host, if one listens. A failed post is dropped: the
// host's own timer catches up.
void wake_host(TrayStatusCell& cell, const TrayStatus& status) {
  if (status.host_window == 0 || cell.windows() == nullptr) return;
  (void)cell.windows()->post_message(status.host_window, k_wm_tray_status, 0, 0);
}

}  // namespace

void post_tray_status(TrayStatusCell& cell, std::string_view headline) {
  auto status = cell.lock();
  if (status->headline == headline) return;
  status->headline = std::string(headline);
  wake_host(cell, *status);
}

void push_meter_values(TrayStatusCell& cell, const MeterValues& values) {
  auto status = cell.lock();
  if (status->values == values) return;
  status->values = values;
  wake_host(cell, *status);
}

}  // namespace zavo::win32_flyout
