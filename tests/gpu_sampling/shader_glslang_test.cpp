// Every entry point of the embedded programs, compiled by an independent HLSL front end
// (glslangValidator) to SPIR-V: a text that does not compile fails here on Linux, long before a
// Windows machine loads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "base/text.h"
#include "gpu_sampling/shader_texts.h"

namespace zavo::gpu_sampling {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShaderGlslangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("zavo-glslang-" + to_decimal(std::random_device{}()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The validator's verdict on one entry point: empty when it compiled, else what it said.
  std::string compile(std::string_view source, const std::string& entry, const char* stage) {
    const std::filesystem::path input = folder_ / (entry + ".hlsl");
    const std::filesystem::path output = folder_ / (entry + ".spv");
    const std::filesystem::path log = folder_ / (entry + ".log");
    std::ofstream(input, std::ios::binary) << source;
    const std::string command = std::string("'") + ZAVO_GLSLANG_VALIDATOR + "' -D -V -S " + stage +
                                " -e " + entry + " -o '" + output.string() + "' '" +
                                input.string() + "' >'" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string said = read_all(log);
    // The validator only warns, and exits 0, when the entry point is missing.
    if (status != 0 || said.find("ERROR") != std::string::npos ||
        said.find("Entry point not found") != std::string::npos ||
        !std::filesystem::exists(output) || std::filesystem::file_size(output) == 0) {
      return "exit status " + to_decimal(status) + ":\n" + said;
    }
    return {};
  }

  std::filesystem::path folder_;
};

TEST_F(ShaderGlslangTest, EveryEntryPointOfEveryProgramCompiles) {
  ASSERT_TRUE(std::filesystem::exists(ZAVO_GLSLANG_VALIDATOR))
      << "glslangValidator not found (Debian package glslang-tools, installed by tools/setup)";
  const std::string sampling = sampling_source();
  const struct {
    std::string_view source;
    const char* entry;
    const char* stage;
  } programs[] = {{presentation_shader(), "vertex_main", "vert"},
                  {presentation_shader(), "pixel_main", "frag"},
                  {sampling, "defringe_main", "frag"},
                  {sampling, "horizontal_main", "frag"},
                  {sampling, "vertical_main", "frag"},
                  {sampling, "upscale_main", "frag"},
                  {sampling, "identity_main", "frag"}};
  for (const auto& p : programs) EXPECT_EQ(compile(p.source, p.entry, p.stage), "") << p.entry;
  // The check itself: a missing entry point and a broken text are both refused.
  EXPECT_NE(compile(presentation_shader(), "no_such_main", "frag"), "");
  std::string broken(presentation_shader());
  broken.insert(broken.find("float4 pixel_main"), "float4 broken = ;\n");
  EXPECT_NE(compile(broken, "pixel_main", "frag"), "");
}

// An unknown name inside an entry point, where the Windows smoke under Wine cannot look (Wine's
// compiler gives up at the shared functions before it reaches the entry points), is refused here.
TEST_F(ShaderGlslangTest, AnUnknownNameInAnEntryPointIsRefused) {
  const std::string sampling = sampling_source();
  const std::string entry = "float4 defringe_main(VertexOutput input) TARGET_SEMANTIC {\n";
  const std::string colour = "float3 colour = rgb_of(texel);";
  ASSERT_NE(sampling.find(entry), std::string::npos);
  ASSERT_NE(sampling.find(colour), std::string::npos);
  const struct {
    const char* name;
    std::string planted;
  } plants[] = {
      {"at the start of the body",
       std::string(sampling).insert(sampling.find(entry) + entry.size(),
                                    "  float planted = undefined_gain;\n")},
      {"in its colour line",
       std::string(sampling).replace(sampling.find(colour), colour.size(),
                                     "float3 colour = rgb_of(texel) * undefined_gain;")},
  };
  for (const auto& plant : plants) {
    const std::string said = compile(plant.planted, "defringe_main", "frag");
    EXPECT_NE(said.find("undefined_gain"), std::string::npos) << plant.name << ": " << said;
  }
}

}  // namespace
}  // namespace zavo::gpu_sampling
