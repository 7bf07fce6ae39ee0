#include "platform/platform.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_environment.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_kernel.h"
#include "platform/posix/posix_processes.h"
#include "platform/posix/security.h"
#include "platform/sim/machine.h"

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
  static sim::Machine machine;
  static Platform platform = [] {
    Platform built = machine.platform();
    built.clock = &clock;
    built.environment = &environment;
    built.files = &files;
    built.kernel = &kernel;
    built.processes = &processes;
    built.security = &security;
    return built;
  }();
  return platform;
}

}  // namespace zavo::platform
