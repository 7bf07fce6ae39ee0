// The sampling default on the program's own platform: the real adapters under Wine or Windows.
// The adapters must be read to their end; the answer is reported, not judged.
#include <gtest/gtest.h>

#include <iostream>

#include "gpu_renderer/sampling_default.h"
#include "platform/platform.h"

namespace zavo::gpu_renderer {
namespace {

TEST(SamplingDefaultSmoke, ProbesTheAdapters) {
  platform::Capture* capture = platform::default_platform().capture;
  ASSERT_NE(capture, nullptr);
  auto adapters = probe_adapters(*capture);
  ASSERT_TRUE(adapters) << "the adapters could not be read: " << adapters.error();
  const bool answer = probe_sampling_device(*capture);
  std::cout << "high-performance sampling by default: " << (answer ? "true" : "false") << "\n";
  RecordProperty("high_performance", answer ? "true" : "false");
}

}  // namespace
}  // namespace zavo::gpu_renderer
