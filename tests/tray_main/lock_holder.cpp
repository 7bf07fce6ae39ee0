// Takes the profile store's lock, says so on standard output and stops itself, as a ZAVO
// process stopped by a debugger or a hung machine would hold it.
#include <csignal>
#include <cstdio>

#include "config/store_paths.h"
#include "platform/platform.h"

int main() {
  auto lock = zavo::config::acquire_config_profiles_lock(zavo::platform::default_platform());
  if (!lock) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  std::raise(SIGSTOP);
  return 0;
}
