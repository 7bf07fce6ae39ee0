/*
 * Reports a broken invariant on stderr, then aborts without unwinding or running destructors.
 */
#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace zavo {

void fatal(std::string_view message) {
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace zavo
