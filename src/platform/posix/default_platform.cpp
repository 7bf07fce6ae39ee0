#include "platform/platform.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_environment.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_kernel.h"
#include "platform/posix/posix_processes.h"
#include "platform/posix/posix_shared_windows.h"
#include "platform/posix/security.h"
#include "platform/posix/shell.h"
#include "platform/sim/display_machine_file.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/session_gate_driver.h"
#include "platform/sim/sim_window_manager.h"

namespace zavo::platform {

// Linux: the real clock, environment, files, named objects and processes, and the embedded
// simulated machine for what only Windows has (displays and their devices).
Platform& default_platform() {
  static posix::PosixClock clock;
  static posix::PosixEnvironment environment;
  static posix::PosixFiles files;
  static posix::PosixKernelObjects kernel;
  static posix::PosixProcesses processes;
  static posix::PosixSecurity security;
  static posix::PosixShell shell(environment);
  // Made before the machine, so the machine's windows are withdrawn from it before it goes.
  static posix::PosixSharedWindows shared_windows(kernel);
  // The simulated part runs on the real clock: its waits and timers take real time.
  static sim::Machine machine(clock);
  static Platform platform = [] {
    Platform built = machine.platform();
    built.clock = &clock;
    built.environment = &environment;
    built.files = &files;
    built.kernel = &kernel;
    built.processes = &processes;
    built.security = &security;
    built.shell = &shell;
    // Each program runs a machine of its own: the windows it shares reach the others through
    // named objects.
    sim::attach_window_manager(machine).set_shared_windows(&shared_windows);
    sim::load_machine_from_environment(environment, files, machine);
    // The embedded driver stand-in exposes what a session gate held by any process asks for.
    sim::drive_displays_from_session_gate(sim::attach_displays(machine), kernel);
    return built;
  }();
  return platform;
}

}  // namespace zavo::platform
