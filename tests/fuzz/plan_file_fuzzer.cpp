// Feeds arbitrary bytes to the plan-file reader: it must never crash, and every refusal must
// say where reading stopped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "main/plan_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto plan = zavo::cli::parse_plan(bytes);
  if (!plan && !plan.error().positioned) {
    std::fprintf(stderr, "a refusal without a position: %s\n", plan.error().message.c_str());
    std::abort();
  }
  return 0;
}
