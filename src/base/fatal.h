#pragma once
#include <string_view>

namespace zavo {

// A broken invariant: prints the named message on standard error and aborts the process.
[[noreturn]] void fatal(std::string_view message);

}  // namespace zavo
