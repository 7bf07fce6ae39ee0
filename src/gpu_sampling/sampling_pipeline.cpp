/*
 * Creates the Direct3D objects for sampling and runs frames through them. create_sampling_pipeline
 * builds what lasts across frames, while the intermediates are made later, when the planner first
 * asks for them. For each frame run_sampling_passes sets up an Executor, which carries out the
 * planner's decisions on the device context through draw_sampling_pass. The pipeline's size cache
 * and intermediates belong together: the planner trusts the cache to say what the intermediates
 * are.
 */
#include "gpu_sampling/sampling_pipeline.h"

#include <cstring>
#include <limits>
#include <string>

#include "gpu_sampling/shader_texts.h"

namespace zavo::gpu_sampling {
namespace {

using platform::Capture;
using platform::GpuHandle;
using platform::GpuObject;

// Lives for one frame and holds a reference to the pipeline, so the pipeline must outlast it.
// Input and output are plain handles that it does not own. The saved context state is filled by
// begin_passes and put back by end_passes, which therefore have to come as a pair.
class Executor final : public PassSink {
 public:
  Executor(SamplingPipeline& pipeline, GpuHandle input, GpuHandle output)
      : pipeline_(pipeline), capture_(*pipeline.gpu.capture), input_(input), output_(output) {}

  Status<GpuError> rebuild_intermediates(const IntermediateSizes& sizes) override {
    // Both go before anything new is made, so old and new textures are not held together. If a
    // creation below fails, the planner's cache is still marked invalid and the next frame comes
    // back here.
    pipeline_.intermediate_a.reset();
    pipeline_.intermediate_b.reset();
    if (sizes.a) {
      auto a = create_sampling_target(capture_, pipeline_.gpu.device, sizes.a->width,
                                      sizes.a->height, platform::k_format_b8g8r8a8_unorm);
      if (!a) return fail(std::move(a.error()));
      pipeline_.intermediate_a = std::move(*a);
    }
    if (sizes.b) {
      auto b = create_sampling_target(capture_, pipeline_.gpu.device, sizes.b->width,
                                      sizes.b->height, platform::k_format_r32g32b32a32_float);
      if (!b) return fail(std::move(b.error()));
      pipeline_.intermediate_b = std::move(*b);
    }
    return {};
  }

  void begin_passes(const ScaleParameters& parameters) override {
    const GpuHandle context = pipeline_.gpu.context;
    // Taken before the pipeline's rasterizer is bound. Viewports and scissors are saved as well
    // because draw_sampling_pass overwrites them.
    saved_state_ = GpuObject(capture_, capture_.rs_get_state(context));
    saved_viewports_ = capture_.rs_get_viewports(context);
    saved_scissors_ = capture_.rs_get_scissor_rects(context);
    capture_.rs_set_state(context, pipeline_.rasterizer.get());
    const float values[4] = {parameters.source_width, parameters.source_height,
                             parameters.target_width, parameters.target_height};
    // Four floats make 16 bytes, the size the constant buffer was created with. Their order is
    // what the shaders see, so it must stay the same on both sides.
    std::uint8_t bytes[sizeof values];
    std::memcpy(bytes, values, sizeof values);
    capture_.update_subresource(context, pipeline_.parameters.get(), bytes);
  }

  void draw_pass(const SamplingPass& pass) override {
    draw_sampling_pass(pipeline_, surface_view(pass.input), surface_target(pass.output),
                       pass.output_size, shader(pass.program), pass.regions);
  }

  void end_passes() override {
    const GpuHandle context = pipeline_.gpu.context;
    capture_.rs_set_state(context, saved_state_.get());
    capture_.rs_set_viewports(context, saved_viewports_);
    capture_.rs_set_scissor_rects(context, saved_scissors_);
    // Let go only after the state has been bound to the context again.
    saved_state_.reset();
  }

 private:
  GpuHandle surface_view(PassSurface surface) const {
    switch (surface) {
      case PassSurface::IntermediateA:
        // The optional is dereferenced unchecked: the planner names A only in the two-stage chains
        // and B only in Reduction, the cases for which it asked rebuild_intermediates to make
        // them.
        return pipeline_.intermediate_a->view.get();
      case PassSurface::IntermediateB:
        return pipeline_.intermediate_b->view.get();
      default:
        return input_;
    }
  }
  GpuHandle surface_target(PassSurface surface) const {
    switch (surface) {
      case PassSurface::IntermediateA:
        return pipeline_.intermediate_a->target_view.get();
      case PassSurface::IntermediateB:
        return pipeline_.intermediate_b->target_view.get();
      default:
        return output_;
    }
  }
  GpuHandle shader(PassProgram program) const {
    if (program == PassProgram::Presentation) return pipeline_.pixel_shader.get();
    // Presentation is 0 in the enum and has its own shader, so the rest shift down by one:
    // Defringe 1 uses index 0, Upscale 4 uses index 3. The order of PassProgram must therefore
    // match the order of the quality bytecode. `quality` must be set, which holds because the
    // planner picks these programs only when it is.
    return (*pipeline_.quality)[static_cast<std::size_t>(program) - 1].get();
  }

  SamplingPipeline& pipeline_;
  Capture& capture_;
  GpuHandle input_;
  GpuHandle output_;
  GpuObject saved_state_;
  std::vector<platform::Viewport> saved_viewports_;
  std::vector<platform::ScreenRect> saved_scissors_;
};

}  // namespace

Result<GpuObject, GpuError> create_pixel_shader(Capture& capture, GpuHandle device,
                                                std::span<const std::uint8_t> bytecode) {
  return made(capture, capture.create_pixel_shader(device, bytecode), "CreatePixelShader(sampling)",
              "No sampling pixel shader");
}

Result<SamplingTarget, GpuError> create_sampling_target(Capture& capture, GpuHandle device,
                                                        std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t format) {
  platform::TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = format;
  // One pass draws into an intermediate and the next one samples it, so the texture needs both
  // uses.
  desc.bind_flags = platform::k_bind_shader_resource | platform::k_bind_render_target;
  // Filled step by step and returned only when complete; an early return drops the parts already
  // made.
  SamplingTarget target;
  auto texture = made(capture, capture.create_texture_2d(device, desc), "CreateTexture2D(sampling)",
                      "No sampling texture");
  if (!texture) return fail(std::move(texture.error()));
  target.texture = std::move(*texture);
  auto view = made(capture, capture.create_shader_resource_view(device, target.texture.get()),
                   "CreateShaderResourceView(sampling)", "No sampling SRV");
  if (!view) return fail(std::move(view.error()));
  target.view = std::move(*view);
  auto target_view = made(capture, capture.create_render_target_view(device, target.texture.get()),
                          "CreateRenderTargetView(sampling)", "No sampling RTV");
  if (!target_view) return fail(std::move(target_view.error()));
  target.target_view = std::move(*target_view);
  return target;
}

Result<SamplingPipeline, GpuError> create_sampling_pipeline(SamplingDevice gpu,
                                                            bool high_performance) {
  Capture& capture = *gpu.capture;
  SamplingPipeline pipeline;
  pipeline.gpu = gpu;

  auto vertex_code = compile_shader(capture, presentation_shader(), "vertex_main", "vs_5_0");
  if (!vertex_code) return fail(std::move(vertex_code.error()));
  auto pixel_code = compile_shader(capture, presentation_shader(), "pixel_main", "ps_5_0");
  if (!pixel_code) return fail(std::move(pixel_code.error()));
  auto vertex = made(capture, capture.create_vertex_shader(gpu.device, *vertex_code),
                     "CreateVertexShader(sampling)", "No vertex shader");
  if (!vertex) return fail(std::move(vertex.error()));
  pipeline.vertex_shader = std::move(*vertex);
  auto pixel = create_pixel_shader(capture, gpu.device, *pixel_code);
  if (!pixel) return fail(std::move(pixel.error()));
  pipeline.pixel_shader = std::move(*pixel);

  platform::SamplerDesc sampler_desc;
  sampler_desc.filter = platform::k_filter_min_mag_mip_linear;
  sampler_desc.address_u = platform::k_address_clamp;
  // Reads past the border repeat the edge pixel instead of wrapping round to the opposite side.
  sampler_desc.address_v = platform::k_address_clamp;
  sampler_desc.address_w = platform::k_address_clamp;
  sampler_desc.max_lod = std::numeric_limits<float>::max();
  auto sampler = made(capture, capture.create_sampler_state(gpu.device, sampler_desc),
                      "CreateSamplerState(sampling)", "No sampler");
  if (!sampler) return fail(std::move(sampler.error()));
  pipeline.sampler = std::move(*sampler);

  platform::BufferDesc buffer_desc;
  // Room for the four floats of ScaleParameters. Direct3D 11 also wants constant buffer sizes in
  // multiples of 16.
  buffer_desc.byte_width = 16;
  buffer_desc.bind_flags = platform::k_bind_constant_buffer;
  auto parameters = made(capture, capture.create_buffer(gpu.device, buffer_desc),
                         "CreateBuffer(sampling)", "No parameters");
  if (!parameters) return fail(std::move(parameters.error()));
  pipeline.parameters = std::move(*parameters);

  if (!high_performance) {
    // The bytecode comes from a cell that pipelines can share, while the shader objects below are
    // made for this device.
    SamplingShaderCell& cell = gpu.shaders != nullptr ? *gpu.shaders : process_sampling_shaders();
    const SamplingShaderBytecode& programs = cell.get(capture);
    // The cell hands out a const reference, so the error is copied and the cell keeps its own.
    if (!programs) return fail(GpuError(programs.error()));
    std::array<GpuObject, 4> shaders;
    for (std::size_t i = 0; i < shaders.size(); ++i) {
      auto shader = create_pixel_shader(capture, gpu.device, (*programs)[i]);
      if (!shader) return fail(std::move(shader.error()));
      shaders[i] = std::move(*shader);
    }
    // Assigned only once all four shaders exist. Its presence is what makes run_sampling_passes
    // ask for the quality chains, so a partly filled set must not get here.
    pipeline.quality = std::move(shaders);
  }

  platform::RasterizerDesc rasterizer_desc;
  rasterizer_desc.fill_mode = platform::k_fill_solid;
  rasterizer_desc.cull_mode = platform::k_cull_back;
  rasterizer_desc.depth_clip_enable = true;
  // Without this the scissor rectangles would have no effect and each draw would cover the whole
  // viewport.
  rasterizer_desc.scissor_enable = true;
  auto rasterizer = capture.create_rasterizer_state(gpu.device, rasterizer_desc);
  auto state =
      made(capture, rasterizer, "CreateRasterizerState(sampling)", "No sampling rasterizer");
  if (!state) return fail(std::move(state.error()));
  pipeline.rasterizer = std::move(*state);
  return pipeline;
}

void draw_sampling_pass(const SamplingPipeline& pipeline, GpuHandle input, GpuHandle output,
                        PassSize output_size, GpuHandle pixel_shader,
                        std::span<const platform::ScreenRect> regions) {
  Capture& c = *pipeline.gpu.capture;
  const GpuHandle context = pipeline.gpu.context;
  c.om_set_render_target(context, output);
  // The viewport spans the full output even when a small region is drawn. The triangle thus maps
  // to the same place for each region, and the scissor alone limits which pixels are written.
  const platform::Viewport viewport{
      0, 0, static_cast<float>(output_size.width), static_cast<float>(output_size.height), 0, 1};
  c.rs_set_viewports(context, std::span(&viewport, 1));
  c.ia_set_primitive_topology(context, platform::k_topology_triangle_list);
  c.vs_set_shader(context, pipeline.vertex_shader.get());
  c.ps_set_shader(context, pixel_shader);
  c.ps_set_sampler(context, 0, pipeline.sampler.get());
  c.ps_set_constant_buffer(context, 0, pipeline.parameters.get());
  c.ps_set_shader_resource(context, 0, input);
  // One three-vertex draw per region; an empty list draws nothing. Regions from the planner do not
  // touch each other, so no pixel is shaded twice in a pass.
  for (const platform::ScreenRect& region : regions) {
    c.rs_set_scissor_rects(context, std::span(&region, 1));
    c.draw(context, 3, 0);
  }
  // Direct3D 11 does not let a texture be shader input and render target at the same time. In a
  // Reduction, A is the output of the defringe pass and the input of the horizontal one, so both
  // bindings are cleared before the next pass.
  c.ps_set_shader_resource(context, 0, 0);
  c.om_set_render_target(context, 0);
}

Status<GpuError> run_sampling_passes(SamplingPipeline& pipeline, GpuHandle input, PassSize source,
                                     GpuHandle output, PassSize target,
                                     std::optional<std::span<const platform::ScreenRect>> regions) {
  Executor executor(pipeline, input, output);
  // The size cache lives in the pipeline and so survives the Executor; frames of unchanged size
  // reuse the intermediates.
  return plan_sampling_passes(pipeline.quality.has_value(), pipeline.size_cache, source, target,
                              regions, executor);
}

}  // namespace zavo::gpu_sampling
