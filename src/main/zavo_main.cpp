#include <cstdio>

#include "platform/entry.h"

int program_main(zavo::platform::ProgramArguments arguments) {
  if (arguments.values.size() == 1 && arguments.values[0] == "--version") {
    std::puts("zavo 2.0.0");
    return 0;
  }
  std::fputs("usage:\n  zavo --version\n", stderr);
  return 2;
}
