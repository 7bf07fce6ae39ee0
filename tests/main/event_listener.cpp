// A stand-in for the tray program's listener: creates the named auto-reset event given as its
// argument, says "ready", and reports whether the event was set within ten seconds.
#include <chrono>
#include <string>

#include "platform/environment.h"
#include "platform/kernel_objects.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace zavo::platform;
  if (argc != 2) return 2;
  Platform& platform = default_platform();
  auto created = platform.kernel->create_event(argv[1], false, false);
  if (!created) {
    (void)platform.environment->write_stdout("create failed\n");
    return 1;
  }
  (void)platform.environment->write_stdout("ready\n");
  const WaitResult waited = created->object->wait(std::chrono::seconds(10));
  (void)platform.environment->write_stdout(waited == WaitResult::Signaled ? "signaled\n"
                                                                          : "not signaled\n");
  return waited == WaitResult::Signaled ? 0 : 1;
}
