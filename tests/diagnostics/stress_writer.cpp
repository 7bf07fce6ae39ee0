// One of the processes of the two-process log test: "<folder> <tag> <count>" starts
// diagnostics with <folder> as the local application data folder, then logs <count> records
// "<tag>:<n>" as fast as it can.
#include <charconv>
#include <string>

#include "diagnostics/local_app_data.h"
#include "diagnostics/log.h"
#include "diagnostics/startup.h"
#include "platform/entry.h"
#include "platform/platform.h"

int program_main(zavo::platform::ProgramArguments arguments) {
  using namespace zavo;
  platform::Platform& real = platform::default_platform();
  if (arguments.values.size() != 3) {
    real.environment->write_stderr("usage: stress_writer FOLDER TAG COUNT\n");
    return 2;
  }
  const std::string& tag = arguments.values[1];
  const std::string& count_text = arguments.values[2];
  int count = 0;
  std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);

  static diagnostics::testing::LocalAppDataEnvironment environment(*real.environment,
                                                                   arguments.values[0]);
  static platform::Platform platform = real;
  platform.environment = &environment;
  if (auto started = diagnostics::init_diagnostics(platform); !started) {
    real.environment->write_stderr(
        "warning: diagnostics initialization failed: " + started.error() + "\n");
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    diagnostics::log_event_fmt(diagnostics::Level::Info, "stress", tag, std::nullopt, tag, ":", i);
  }
  return 0;
}
