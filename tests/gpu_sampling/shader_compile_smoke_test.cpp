// Compiles the embedded programs with the program's own platform: the real compiler under
// Wine or Windows, the simulated one here. Every program must compile, unless the compiler
// answers that it does not implement a feature the program uses and finds nothing else wrong.
// Wine's compiler answers so for every program, early in its text (the first call of one of the
// sampling program's shared functions, the presentation program's first ternary operator):
// under Wine this checks only the text before that abort, and a fault after it, inside an entry
// point's body, passes. glslang checks every entry point whole on Linux
// (shader_glslang_test.cpp); on Windows this compiles them whole.
#include <gtest/gtest.h>

#include <iostream>

#include "base/text.h"
#include "gpu_sampling/shader_compiler.h"
#include "gpu_sampling/shader_texts.h"
#include "platform/platform.h"
#include "support/compile_verdict.h"

namespace zavo::gpu_sampling {
namespace {

TEST(ShaderCompileSmoke, CompilesEveryEmbeddedProgram) {
  platform::Capture* capture = platform::default_platform().capture;
  ASSERT_NE(capture, nullptr);
  const std::string sampling = sampling_source();
  const struct {
    std::string_view source;
    const char* entry;
    const char* target;
  } programs[] = {{presentation_shader(), "vertex_main", "vs_5_0"},
                  {presentation_shader(), "pixel_main", "ps_5_0"},
                  {sampling, "defringe_main", "ps_5_0"},
                  {sampling, "horizontal_main", "ps_5_0"},
                  {sampling, "vertical_main", "ps_5_0"},
                  {sampling, "upscale_main", "ps_5_0"}};
  for (const auto& p : programs) {
    auto compiled = compile_shader(*capture, p.source, p.entry, p.target);
    std::cout << p.entry << " (" << p.target << "): "
              << (compiled ? to_decimal(compiled->size()) + " bytes of bytecode"
                           : compiled.error().message)
              << "\n";
    RecordProperty(p.entry, compiled ? "compiled" : compiled.error().message);
    if (compiled) {
      EXPECT_FALSE(compiled->empty()) << p.entry;
    } else {
      std::cout << p.entry << ": checked only up to where the compiler gave up\n";
      EXPECT_TRUE(zavo::testing::compiler_lacks_a_feature(compiled.error().message, p.source))
          << p.entry << ": " << compiled.error().message;
    }
  }
}

}  // namespace
}  // namespace zavo::gpu_sampling
