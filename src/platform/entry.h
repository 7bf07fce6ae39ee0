#pragma once
// The programs' entry point. The backend's main (wmain on Windows) converts the command line
// to UTF-8 and calls the program's `program_main`; an argument that is not valid Unicode is
// kept as converted and its position reported, so the program can refuse it.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zavo::platform {

struct ProgramArguments {
  std::vector<std::string> values;           // without the program name
  std::optional<std::size_t> first_invalid;  // index into values of the first invalid one
};

}  // namespace zavo::platform

// Defined by each program.
int program_main(zavo::platform::ProgramArguments arguments);
