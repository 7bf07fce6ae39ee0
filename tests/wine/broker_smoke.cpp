// Asks the real token and named-object calls what the launch broker relies on: this process's
// elevation, and the launch marker seen absent, then present while this process holds it.
// Prints one "<check>=ok" line per check.
#include <string>

#include "platform/entry.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/kernel_objects.h"
#include "platform/platform.h"
#include "platform/security.h"
#include "ui/shell/tray/launch_broker.h"

namespace {

using namespace zavo;

void say(platform::Platform& p, const std::string& line) {
  (void)p.environment->write_stdout(line + "\n");
}

}  // namespace

int program_main(platform::ProgramArguments) {
  platform::Platform& p = platform::default_platform();
  bool ok = true;

  auto elevated = ui::shell::query_token_elevation(*p.security->current_process());
  if (elevated) {
    say(p, std::string("elevation=ok ") + (*elevated ? "elevated" : "not-elevated"));
  } else {
    say(p, "FAIL: elevation: " + elevated.error());
    ok = false;
  }

  auto quiet = ui::shell::read_launch_marker(*p.kernel, false);
  if (quiet && *quiet) {
    say(p, "marker-absent=ok");
  } else {
    say(p, "FAIL: marker absent: " + (quiet ? std::string("read as held") : quiet.error()));
    ok = false;
  }
  auto marker = p.kernel->create_mutex(ui::shell::k_launch_marker_name);
  if (!marker) {
    say(p, "FAIL: marker create: " + platform::win32_error_text(marker.error()));
    return 1;
  }
  auto held = ui::shell::read_launch_marker(*p.kernel, false);
  if (held && !*held) {
    say(p, "marker-held=ok");
  } else {
    say(p, "FAIL: marker held: " + (held ? std::string("read as absent") : held.error()));
    ok = false;
  }
  if (ok) say(p, "smoke=ok");
  return ok ? 0 : 1;
}
