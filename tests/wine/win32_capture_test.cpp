// The Capture family against the real Direct3D and DXGI calls, under Wine on a display: every
// call that succeeds hands back its object, and each object is released once.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/capture.h"
#include "platform/platform.h"
#include "support/win32/dxgi_reference.h"

namespace zavo::platform {
namespace {

using test::win32::reference_count;

// The objects of one test, released through the family in reverse order of creation. Each
// release must drop exactly one reference, and the roots (factory, device) must hold only their
// own when their turn comes: a child that leaked would still hold one.
class Objects {
 public:
  explicit Objects(Capture& capture) : capture_(capture) {}
  ~Objects() {
    while (!held_.empty()) {
      const auto [what, handle, root] = held_.back();
      held_.pop_back();
      const std::uint32_t before = reference_count(handle);
      if (root) {
        EXPECT_EQ(before, 1u) << what << " is still referenced by a child";
      }
      capture_.release(handle);
      if (before > 1) {
        EXPECT_EQ(reference_count(handle), before - 1) << what;
      }
    }
  }
  // The object a successful call answered: non-zero, and kept for its release.
  GpuHandle keep(const char* what, const Result<GpuHandle, HResult>& made, bool root = false) {
    EXPECT_TRUE(made) << what << ": " << hresult_text(made.error());
    if (!made) return 0;
    EXPECT_NE(*made, 0u) << what << ": the call succeeded without its object";
    if (*made != 0) held_.push_back({what, *made, root});
    return *made;
  }

 private:
  struct Held {
    const char* what;
    GpuHandle handle;
    bool root;
  };
  Capture& capture_;
  std::vector<Held> held_;
};

TEST(Win32Capture, EverySuccessfulCallHandsBackItsObject) {
  const test::win32::PlainOutputs plain = test::win32::plain_dxgi_outputs();
  if (plain.outputs.empty()) {
    GTEST_SKIP() << "plain DXGI finds no output (" << plain.adapters << " adapters"
                 << (plain.failure.empty() ? "" : "; " + plain.failure)
                 << "): Wine has no display here";
  }
  Capture& c = *default_platform().capture;
  Objects objects(c);
  // A parent that is missing ends the test: its children cannot be asked for.
  const GpuHandle factory = objects.keep("factory", c.create_dxgi_factory1(), true);
  ASSERT_NE(factory, 0u);
  const GpuHandle adapter = objects.keep("adapter", c.enum_adapters1(factory, 0));
  ASSERT_NE(adapter, 0u);
  const GpuHandle output = objects.keep("output", c.enum_outputs(adapter, 0));
  ASSERT_NE(output, 0u);
  objects.keep("output1", c.query_output1(output));
  objects.keep("factory2", c.adapter_factory2(adapter));

  const std::uint32_t levels[] = {k_feature_level_11_1, k_feature_level_11_0};
  auto created = c.create_device(adapter, k_create_device_bgra_support, levels, true);
  ASSERT_TRUE(created) << hresult_text(created.error());
  const GpuHandle device = objects.keep("device", created->device, true);
  objects.keep("context", created->context);
  ASSERT_NE(device, 0u);

  TextureDesc texture_desc;
  texture_desc.width = 64;
  texture_desc.height = 32;
  texture_desc.format = k_format_b8g8r8a8_unorm;
  texture_desc.bind_flags = k_bind_shader_resource | k_bind_render_target;
  const GpuHandle texture = objects.keep("texture", c.create_texture_2d(device, texture_desc));
  ASSERT_NE(texture, 0u);
  objects.keep("shader resource view", c.create_shader_resource_view(device, texture));
  objects.keep("render target view", c.create_render_target_view(device, texture));
  SamplerDesc sampler;
  sampler.filter = k_filter_min_mag_mip_linear;
  sampler.address_u = sampler.address_v = sampler.address_w = k_address_clamp;
  sampler.max_lod = 3.402823466e+38f;
  objects.keep("sampler", c.create_sampler_state(device, sampler));
  BufferDesc buffer;
  buffer.byte_width = 16;
  buffer.bind_flags = k_bind_constant_buffer;
  objects.keep("buffer", c.create_buffer(device, buffer));
  RasterizerDesc rasterizer;
  rasterizer.fill_mode = k_fill_solid;
  rasterizer.cull_mode = k_cull_back;
  rasterizer.depth_clip_enable = true;
  rasterizer.scissor_enable = true;
  objects.keep("rasterizer", c.create_rasterizer_state(device, rasterizer));

  const ShaderCompileOutput vertex = c.compile_shader(
      "float4 main(uint id : SV_VertexID) : SV_POSITION { return float4(id, 0, 0, 1); }", "main",
      "vs_5_0");
  const ShaderCompileOutput pixel = c.compile_shader(
      "float4 main(float4 p : SV_POSITION) : SV_TARGET { return p; }", "main", "ps_5_0");
  ASSERT_TRUE(vertex.bytecode) << hresult_text(vertex.code) << " " << vertex.messages.value_or("");
  ASSERT_TRUE(pixel.bytecode) << hresult_text(pixel.code) << " " << pixel.messages.value_or("");
  objects.keep("vertex shader", c.create_vertex_shader(device, *vertex.bytecode));
  objects.keep("pixel shader", c.create_pixel_shader(device, *pixel.bytecode));
}

}  // namespace
}  // namespace zavo::platform
