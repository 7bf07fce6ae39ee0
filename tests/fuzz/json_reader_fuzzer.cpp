// Feeds arbitrary bytes to the generic reader paths: skipping a whole value, buffering it and
// reading it again, and the plan's rotation reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/geometry_json.h"
#include "json/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  using namespace zavo;

  json::Reader skipping(bytes);
  const bool skipped = skipping.skip_value().has_value();

  json::Reader buffering(bytes);
  auto raw = buffering.read_raw();
  if (raw.has_value() != skipped) {
    std::fprintf(stderr, "skip and buffer disagree\n");
    std::abort();
  }
  if (raw) {
    json::Reader again = buffering.sub_reader(*raw);
    if (!again.skip_value() || !again.finish()) {
      std::fprintf(stderr, "a buffered value does not read again\n");
      std::abort();
    }
  }

  json::Reader rotation(bytes);
  (void)json::read_document(rotation, config::read_rotation_json);
  json::Reader strategy(bytes);
  (void)json::read_document(strategy, config::read_sizing_strategy_json);
  return 0;
}
