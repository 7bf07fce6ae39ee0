/*
 * Collects the arguments after the program name, notes the first that is not UTF-8, and runs
 * program_main.
 */
#include "base/text.h"
#include "platform/entry.h"

int main(int argc, char** argv) {
  zavo::platform::ProgramArguments arguments;
  for (int i = 1; i < argc; ++i) {
    std::string value(argv[i]);
    if (!arguments.first_invalid && !zavo::is_valid_utf8(value)) {
      // Counted without the program name: a bad argv[2] gives 1.
      arguments.first_invalid = arguments.values.size();
    }
    arguments.values.push_back(std::move(value));
  }
  return program_main(std::move(arguments));
}
