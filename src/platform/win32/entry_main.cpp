/*
 * Checks the program's arguments for unpaired surrogates, converts them to UTF-8 and passes them
 * to program_main.
 */
#include <windows.h>

#include "base/text.h"
#include "platform/entry.h"

namespace {

bool is_valid_utf16(const wchar_t* text) {
  for (const wchar_t* p = text; *p != 0; ++p) {
    if (*p >= 0xD800 && *p <= 0xDBFF) {
      // A high surrogate at the end meets the terminator here and fails, so the skip below cannot
      // pass it.
      if (p[1] < 0xDC00 || p[1] > 0xDFFF) return false;
      ++p;
    } else if (*p >= 0xDC00 && *p <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  zavo::platform::ProgramArguments arguments;
  for (int i = 1; i < argc; ++i) {
    if (!arguments.first_invalid && !is_valid_utf16(argv[i])) {
      arguments.first_invalid = arguments.values.size();
    }
    arguments.values.push_back(zavo::utf16_to_utf8(reinterpret_cast<const char16_t*>(argv[i])));
  }
  return program_main(std::move(arguments));
}
