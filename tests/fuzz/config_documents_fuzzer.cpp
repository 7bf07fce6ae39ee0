// Feeds arbitrary bytes to the configuration document readers. Whatever a reader accepts must
// be written and read back to the same value and the same text; whatever it refuses must carry
// a message with its position. Validation of what was read must not crash either.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/document.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

template <class Parse, class Render, class Validate>
void exercise(std::string_view bytes, Parse parse, Render render, Validate validate) {
  auto value = parse(bytes);
  if (!value) {
    check(value.error().find(" at line ") != std::string::npos, "error without a position");
    return;
  }
  const std::string text = render(*value);
  auto again = parse(text);
  check(again.has_value(), "written document does not read back");
  check(*again == *value, "read-back value differs");
  check(render(*again) == text, "second write differs");
  // Validation runs the sizing on whatever numbers the document holds.
  auto valid = validate(*value);
  check(valid || !valid.error().empty(), "validation failed without a message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  using namespace zavo::config;
  exercise(bytes, parse_config_profiles, render_config_profiles, validate_config_profiles);
  exercise(bytes, parse_app_config, print_app_config_json, validate_app_config);
  return 0;
}
