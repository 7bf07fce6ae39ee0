// The sampling pipeline: the plan of each frame, and its Direct3D executor on the simulated
// machine's GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "gpu_sampling/gpu_error.h"
#include "gpu_sampling/sampling_pipeline.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_capture.h"
#include "support/geometry_print.h"
#include "support/log_capture.h"
#include "support/sim/drawing_capture.h"

namespace zavo::gpu_sampling {

namespace {

using platform::sim::SimCapture;
using Kind = GpuError::Kind;

// Every decision of a frame, as text, in order.
class RecordingSink final : public PassSink {
 public:
  // Holds the calls in the order received, so a test can compare a whole frame, including the
  // absence of a step, with one list of strings.
  std::vector<std::string> events;
  std::vector<SamplingPass> passes;
  // When set, rebuilding fails with this error, which lets a test follow the plan's failure path
  // without a GPU.
  std::optional<GpuError> rebuild_error;

  // The event is recorded before the failure is returned, so a refused rebuild still shows which
  // sizes were asked for.
  Status<GpuError> rebuild_intermediates(const IntermediateSizes& sizes) override {
    events.push_back("rebuild a=" + size_text(sizes.a) + " b=" + size_text(sizes.b));
    if (rebuild_error) return fail(*rebuild_error);
    return {};
  }
  void begin_passes(const ScaleParameters& p) override {
    events.push_back("begin " + to_decimal(static_cast<int>(p.source_width)) + "x" +
                     to_decimal(static_cast<int>(p.source_height)) + "->" +
                     to_decimal(static_cast<int>(p.target_width)) + "x" +
                     to_decimal(static_cast<int>(p.target_height)));
  }
  void draw_pass(const SamplingPass& pass) override {
    // Both tables are indexed by the enumerators' integer values, so their order must follow that
    // of the program and surface enumerations; a new enumerator needs its name here at the same
    // position.
    static const char* names[] = {"presentation", "defringe", "horizontal", "vertical", "upscale"};
    static const char* surfaces[] = {"input", "A", "B", "output"};
    events.push_back(std::string(names[static_cast<int>(pass.program)]) + " " +
                     surfaces[static_cast<int>(pass.input)] + "->" +
                     surfaces[static_cast<int>(pass.output)]);
    // The text leaves out sizes and regions, so the pass itself is kept for the tests that check
    // them.
    passes.push_back(pass);
  }
  void end_passes() override { events.push_back("end"); }

 private:
  // An absent size means that the chain does without that intermediate, and is written as "none".
  static std::string size_text(const std::optional<PassSize>& size) {
    if (!size) return "none";
    return to_decimal(size->width) + "x" + to_decimal(size->height);
  }
};

// Each case plans two frames with one cache. The first must rebuild and draw everything, the
// second must skip the rebuild and draw only what the change can reach, pass by pass.
TEST(SamplingPlan, ChainsWithTheirIntermediatesAndMargins) {
  // The second frame of each case, with the cache valid, draws only around {40,40,60,60}.
  const std::vector<platform::ScreenRect> changed = {{40, 40, 60, 60}};
  const struct {
    const char* name;
    bool quality;
    PassSize source, target;
    std::vector<std::string> first_frame;
    // Regions travel from pass to pass. Defringe pads {40,40,60,60} by 4 sideways and 16 up and
    // down to {36,24,64,76}. Upscaling from 100 to 200 has a scale of 0.5 and margin 4: floor((36
    // - 4) / 0.5) - 1 = 63 and ceil((64 + 4) / 0.5) + 1 = 137. The bottom edge would be 161 and is
    // clipped to 160. The single pass has no defringe before it, so its margin of 2 applies to the
    // change itself: floor(38 / 2) - 1 = 18, ceil(62 / 2) + 1 = 32.
    std::vector<RegionList> second_frame_regions;  // per pass
  } cases[] = {
      {"quality, equal sizes: defringe only, no intermediate",
       true,
       {100, 80},
       {100, 80},
       {"rebuild a=none b=none", "begin 100x80->100x80", "defringe input->output", "end"},
       {{{36, 24, 64, 76}}}},
      {"quality, wider but shorter: reduction, horizontal support of 3 pixels",
       true,
       {100, 80},
       {120, 40},
       {"rebuild a=100x80 b=120x80", "begin 100x80->120x40", "defringe input->A", "horizontal A->B",
        "vertical B->output", "end"},
       {{{36, 24, 64, 76}}, {{38, 24, 82, 76}}, {{38, 8, 82, 40}}}},
      {"quality, larger both ways: defringe into A, upscale with margins 4",
       true,
       {100, 80},
       {200, 160},
       {"rebuild a=100x80 b=none", "begin 100x80->200x160", "defringe input->A",
        "upscale A->output", "end"},
       {{{36, 24, 64, 76}}, {{63, 39, 137, 160}}}},
      {"high performance: single pass, margins 2, never an intermediate",
       false,
       {100, 100},
       {50, 50},
       {"rebuild a=none b=none", "begin 100x100->50x50", "presentation input->output", "end"},
       {{{18, 18, 32, 32}}}},
  };
  for (const auto& c : cases) {
    // Shared by both frames of a case and new for the next, so the first frame finds no valid
    // sizes.
    SizeCache cache;
    RecordingSink first;
    ASSERT_TRUE(plan_sampling_passes(c.quality, cache, c.source, c.target, changed, first));
    EXPECT_EQ(first.events, c.first_frame) << c.name;
    // A rebuilt cache draws the whole frame whatever the regions.
    for (const SamplingPass& pass : first.passes) {
      // The bounds come from the pass's own output size, since an intermediate can differ from the
      // target: in the reduction case B is 120x80 while the output is 120x40.
      const RegionList whole = {{0, 0, static_cast<std::int32_t>(pass.output_size.width),
                                 static_cast<std::int32_t>(pass.output_size.height)}};
      EXPECT_EQ(pass.regions, whole) << c.name;
    }

    RecordingSink second;
    ASSERT_TRUE(plan_sampling_passes(c.quality, cache, c.source, c.target, changed, second));
    // Stops the test on a wrong pass count, because the loop below indexes the expected regions by
    // pass.
    ASSERT_EQ(second.passes.size(), c.second_frame_regions.size()) << c.name;
    // Event 0 of the first frame is the rebuild and event 1 the begin, so a second frame that
    // starts with the begin has not rebuilt.
    EXPECT_EQ(second.events.front(), first.events[1]) << c.name << ": no second rebuild";
    for (std::size_t i = 0; i < second.passes.size(); ++i)
      EXPECT_EQ(second.passes[i].regions, c.second_frame_regions[i]) << c.name << " pass " << i;
  }
}

// One cache goes through all four frames while the target stays 32x24, so a change of the source
// size alone must invalidate it. The small change pads to {6,-6,16,28}, and the top edge is
// clipped to 0.
TEST(SamplingPlan, SizeChangeDrawsTheWholeFrameOnce) {
  SizeCache cache;
  const std::vector<platform::ScreenRect> changed = {{10, 10, 12, 12}};
  const struct {
    PassSize source;
    bool rebuilt;
    RegionList first_pass;
  } frames[] = {
      {{64, 48}, true, {{0, 0, 64, 48}}},
      {{64, 48}, false, {{6, 0, 16, 28}}},
      {{80, 48}, true, {{0, 0, 80, 48}}},
      {{80, 48}, false, {{6, 0, 16, 28}}},
  };
  for (const auto& f : frames) {
    RecordingSink sink;
    ASSERT_TRUE(plan_sampling_passes(true, cache, f.source, {32, 24}, changed, sink));
    EXPECT_EQ(sink.events.front().starts_with("rebuild"), f.rebuilt);
    EXPECT_EQ(sink.passes.front().regions, f.first_pass);
  }
}

// A rectangle that starts at the right edge, one that ends at the origin and one of zero width all
// vanish on clipping. The plan then succeeds without a begin or an end, so the sink is not called
// at all.
TEST(SamplingPlan, RegionsThatClipToNothingDrawNothing) {
  SizeCache cache;
  RecordingSink first;
  // Makes the cache valid first; otherwise the frame under test would rebuild and draw everything
  // whatever its regions.
  ASSERT_TRUE(plan_sampling_passes(true, cache, {64, 48}, {32, 24}, std::nullopt, first));
  RecordingSink sink;
  const std::vector<platform::ScreenRect> outside = {{64, 0, 80, 10}, {-5, -5, 0, 0}, {3, 3, 3, 9}};
  ASSERT_TRUE(plan_sampling_passes(true, cache, {64, 48}, {32, 24}, outside, sink));
  EXPECT_TRUE(sink.events.empty());
}

// The sink's error is handed back unchanged and no pass begins. The cache must stay invalid, or
// the next frame would take the intermediates as present and draw into surfaces that were never
// made.
TEST(SamplingPlan, FailedIntermediateEndsTheFrameAndKeepsTheCacheInvalid) {
  SizeCache cache;
  RecordingSink sink;
  sink.rebuild_error = gpu_other("No sampling texture");
  auto planned = plan_sampling_passes(true, cache, {64, 48}, {32, 24}, std::nullopt, sink);
  ASSERT_FALSE(planned);
  EXPECT_EQ(planned.error().message, "No sampling texture");
  // A has the size of the source; B already has the target's width but still the source's height,
  // because the horizontal pass runs before the vertical one.
  EXPECT_EQ(sink.events, std::vector<std::string>{"rebuild a=64x48 b=32x48"});
  EXPECT_FALSE(cache.valid);
}

// GoogleTest builds a new fixture for each test, so machine, device and shader cell start fresh,
// and compilation counts and injected faults do not carry over.
class SamplingPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::testing::start_logging();
    auto [d, c] = gpu.open_device();
    device = d;
    context = c;
  }

  // Hands out pointers to the fixture's own GPU and shader cell: pipelines made within one test
  // share their compiled shaders, and must not outlive the fixture.
  SamplingDevice sampling_device() { return {&gpu, device, context, &shaders}; }

  // A picture texture of `size` holding `texels`, with its view.
  platform::GpuObject picture(PassSize size, std::vector<platform::sim::Texel> texels,
                              platform::GpuObject& view) {
    platform::TextureDesc desc;
    desc.width = size.width;
    desc.height = size.height;
    desc.format = platform::k_format_b8g8r8a8_unorm;
    // Render-target binding is asked for besides shader-resource binding, although the tests only
    // read the picture through its view.
    desc.bind_flags = platform::k_bind_shader_resource | platform::k_bind_render_target;
    platform::GpuObject texture(gpu, *gpu.create_texture_2d(device, desc));
    gpu.set_pixels(texture.get(), std::move(texels));
    // The caller gets two owners, the view through the reference and the texture as the result,
    // and keeps both while it draws.
    view = platform::GpuObject(gpu, *gpu.create_shader_resource_view(device, texture.get()));
    return texture;
  }

  // Counts the records of the GPU call stage; tests compare the count before and after a step, not
  // its absolute value.
  std::size_t warnings() { return config::testing::logged("renderer", "gpu-api").size(); }

  // Must stay declared before `gpu`, whose initializer attaches the capture to it; members are
  // initialized in the order of declaration.
  platform::sim::Machine machine;
  SimCapture& gpu = platform::sim::attach_drawing_capture(machine);
  platform::GpuHandle device = 0;
  platform::GpuHandle context = 0;
  SamplingShaderCell shaders;
};

// The caller's rasterizer state, viewports and scissors must come back after the passes, while the
// shader resource and the render target end up unbound. Otherwise the next user of the context
// would draw with foreign settings or find the textures still bound.
TEST_F(SamplingPipelineTest, PassesLeaveTheContextAsTheyFoundItWithInputAndTargetsUnbound) {
  auto pipeline = create_sampling_pipeline(sampling_device(), false);
  ASSERT_TRUE(pipeline) << pipeline.error().message;
  platform::GpuObject input_view;
  auto input = picture({64, 48}, {}, input_view);
  auto output = create_sampling_target(gpu, device, 32, 24, platform::k_format_b8g8r8a8_unorm);
  ASSERT_TRUE(output);

  // What the caller had set before.
  platform::RasterizerDesc theirs;
  platform::GpuObject their_state(gpu, *gpu.create_rasterizer_state(device, theirs));
  gpu.rs_set_state(context, their_state.get());
  // Two viewports but one scissor, so that restoring must keep the number of entries and not just
  // the first of each.
  const std::vector<platform::Viewport> viewports = {{0, 0, 10, 10, 0, 1}, {5, 5, 20, 20, 0, 1}};
  const std::vector<platform::ScreenRect> scissors = {{1, 2, 3, 4}};
  gpu.rs_set_viewports(context, viewports);
  gpu.rs_set_scissor_rects(context, scissors);
  // Taken once the pipeline, the picture, the output and the caller's state exist, so later growth
  // belongs to the passes.
  const std::size_t live = gpu.live_objects();

  const std::vector<platform::ScreenRect> changed = {{0, 0, 4, 4}, {40, 30, 50, 40}};
  // Frame 0 makes the intermediates and frame 1 reuses them; the state must be restored on both
  // paths.
  for (int frame = 0; frame < 2; ++frame) {
    gpu.clear_trace();
    ASSERT_TRUE(run_sampling_passes(*pipeline, input_view.get(), {64, 48},
                                    output->target_view.get(), {32, 24}, changed));
    const auto state = gpu.context_state(context);
    EXPECT_EQ(state.shader_resource, 0u);
    EXPECT_EQ(state.render_target, 0u);
    EXPECT_EQ(state.rasterizer, their_state.get());
    EXPECT_EQ(state.viewports, viewports);
    EXPECT_EQ(state.scissors, scissors);
    const auto trace = gpu.trace();
    // The parameters are uploaded once for the frame, not once for each of its three passes.
    EXPECT_EQ(std::ranges::count(trace, std::string("UpdateSubresource 16")), 1) << frame;
    // Three passes; each region of a pass is one scissor and one draw of 3 vertices.
    const auto draws = std::ranges::count(trace, std::string("Draw 3 0"));
    // Frame 0 has just rebuilt, so each pass draws one whole-frame region: 3 draws. On frame 1 the
    // two changes stay apart even after defringe's padding, {0,0,8,20} and {36,14,54,48}, which
    // makes 2 regions in 3 passes, or 6 draws.
    EXPECT_EQ(draws, frame == 0 ? 3 : 6) << frame;
  }
  // Intermediates made on the first frame are kept: nothing more is alive than then, apart
  // from the two.
  EXPECT_EQ(gpu.live_objects(), live + 6);
}

// An empty trace means that the caller's state is not even saved and restored when there is
// nothing to draw.
TEST_F(SamplingPipelineTest, RegionsOutsideTheFrameTouchNoState) {
  auto pipeline = create_sampling_pipeline(sampling_device(), true);
  ASSERT_TRUE(pipeline);
  platform::GpuObject input_view;
  auto input = picture({64, 48}, {}, input_view);
  auto output = create_sampling_target(gpu, device, 32, 24, platform::k_format_b8g8r8a8_unorm);
  // This first frame makes the sizes valid; without it the next one would draw in full despite its
  // regions.
  ASSERT_TRUE(run_sampling_passes(*pipeline, input_view.get(), {64, 48}, output->target_view.get(),
                                  {32, 24}, std::nullopt));
  gpu.clear_trace();
  const std::vector<platform::ScreenRect> outside = {{100, 100, 120, 120}};
  ASSERT_TRUE(run_sampling_passes(*pipeline, input_view.get(), {64, 48}, output->target_view.get(),
                                  {32, 24}, outside));
  EXPECT_TRUE(gpu.trace().empty());
}

TEST_F(SamplingPipelineTest, QualityAtEqualSizesMakesNoIntermediate) {
  auto pipeline = create_sampling_pipeline(sampling_device(), false);
  ASSERT_TRUE(pipeline);
  platform::GpuObject input_view;
  auto input = picture({16, 8}, {}, input_view);
  auto output = create_sampling_target(gpu, device, 16, 8, platform::k_format_b8g8r8a8_unorm);
  // Read after the picture and the output were made, so any increase would come from the passes.
  const auto textures = machine.faults().calls(platform::sim::k_capture_create_texture_2d);
  ASSERT_TRUE(run_sampling_passes(*pipeline, input_view.get(), {16, 8}, output->target_view.get(),
                                  {16, 8}, std::nullopt));
  EXPECT_EQ(machine.faults().calls(platform::sim::k_capture_create_texture_2d), textures);
  EXPECT_FALSE(pipeline->intermediate_a);
  EXPECT_FALSE(pipeline->intermediate_b);
}

// Runs the shaders' arithmetic on actual texels, where the plan tests see only names and regions.
// It covers the single pass and then the quality chains.
TEST_F(SamplingPipelineTest, DrawsRealPixels) {
  // A grey ramp halved in high-performance mode is its 2 × 2 averages; a uniform colour stays
  // itself through every quality chain.
  std::vector<platform::sim::Texel> ramp;
  for (int i = 0; i < 16; ++i) {
    // Steps of 17 spread 16 texels evenly from 0 to 255 in 8-bit terms, row by row.
    const float v = static_cast<float>(i * 17) / 255.0f;
    ramp.push_back({v, v, v, 1});
  }
  {
    auto pipeline = create_sampling_pipeline(sampling_device(), true);
    platform::GpuObject view;
    auto input = picture({4, 4}, ramp, view);
    auto output = create_sampling_target(gpu, device, 2, 2, platform::k_format_b8g8r8a8_unorm);
    ASSERT_TRUE(run_sampling_passes(*pipeline, view.get(), {4, 4}, output->target_view.get(),
                                    {2, 2}, std::nullopt));
    const auto out = gpu.pixels(output->texture.get());
    // The first output texel averages 0, 17, 68 and 85, which is 170 / 4 = 42.5; the second
    // averages 34, 51, 102 and 119, which is 76.5.
    const float expected[] = {42.5f, 76.5f, 178.5f, 212.5f};  // in 8-bit steps
    // The averages lie halfway between two 8-bit values, so rounding either way is off by 0.5; the
    // tolerance is just above that.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i][0] * 255.0f, expected[i], 0.51f) << i;
  }
  const platform::sim::Texel colour{0.2f, 0.6f, 0.8f, 1};
  // From a 12x8 picture these are equal size, larger both ways, wider but shorter, and narrower
  // but taller. A uniform colour shows filter weights that do not add up to one, and edges that
  // mix in something else.
  for (PassSize target : {PassSize{12, 8}, PassSize{24, 16}, PassSize{18, 6}, PassSize{8, 24}}) {
    auto pipeline = create_sampling_pipeline(sampling_device(), false);
    platform::GpuObject view;
    auto input = picture({12, 8}, std::vector<platform::sim::Texel>(96, colour), view);
    auto output = create_sampling_target(gpu, device, target.width, target.height,
                                         platform::k_format_b8g8r8a8_unorm);
    ASSERT_TRUE(run_sampling_passes(*pipeline, view.get(), {12, 8}, output->target_view.get(),
                                    target, std::nullopt));
    for (const auto& t : gpu.pixels(output->texture.get())) {
      // Allows half an 8-bit step of rounding and a little for float arithmetic; alpha is not
      // compared.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(t[c], colour[c], 0.5f / 255.0f + 1e-6f);
    }
  }
}

// Both attempts go through the fixture's one shader cell, so the second must get the stored error
// rather than compile again.
TEST_F(SamplingPipelineTest, QualityCompileErrorIsKeptForTheProcess) {
  // The length is passed explicitly because the text ends in NUL characters, at which a plain
  // literal would be cut off. The expected message has neither them nor the last line break.
  gpu.fail_compile("horizontal_main", 0x80004005,
                   std::string("shader(40,3): error X3000: syntax error: unexpected token '}'\n"
                               "shader(41,1): error X3000: unexpected end of file\n\0\0",
                               115));
  const std::size_t before = warnings();
  const std::string expected =
      "D3DCompile failed: HRESULT(0x80004005); shader(40,3): error X3000: syntax error: "
      "unexpected token '}'\nshader(41,1): error X3000: unexpected end of file";
  for (int renderer = 0; renderer < 2; ++renderer) {
    auto pipeline = create_sampling_pipeline(sampling_device(), false);
    ASSERT_FALSE(pipeline);
    EXPECT_EQ(pipeline.error(), (GpuError{Kind::Other, expected}));
  }
  // Compilation goes in order and stops at the first refusal: defringe succeeds, horizontal fails,
  // vertical is not reached. Counts of one after two attempts show that the failure was kept.
  EXPECT_EQ(gpu.compilations("defringe_main"), 1u);
  EXPECT_EQ(gpu.compilations("horizontal_main"), 1u);
  EXPECT_EQ(gpu.compilations("vertical_main"), 0u);
  EXPECT_EQ(warnings(), before) << "compilation writes no record";
  // High-performance mode does not depend on those programs.
  EXPECT_TRUE(create_sampling_pipeline(sampling_device(), true));
}

// Compiler messages are cleaned before use: blank ones count as missing and give way to the text
// for the code, and an invalid byte becomes the UTF-8 replacement character.
TEST_F(SamplingPipelineTest, CompileFailureTexts) {
  const struct {
    const char* name;
    std::optional<std::string> messages;
    std::string expected;
  } cases[] = {
      {"no message blob", std::nullopt,
       "D3DCompile failed: HRESULT(0x80004005); Unspecified error"},
      {"blank messages", std::string(" \n\0", 3),
       "D3DCompile failed: HRESULT(0x80004005); Unspecified error"},
      {"invalid UTF-8", std::string("bad \xff token"),
       "D3DCompile failed: HRESULT(0x80004005); bad \xEF\xBF\xBD token"},
  };
  for (const auto& c : cases) {
    gpu.fail_compile("pixel_main", 0x80004005, c.messages);
    auto compiled = compile_shader(gpu, "float4 pixel_main(", "pixel_main", "ps_5_0");
    ASSERT_FALSE(compiled) << c.name;
    EXPECT_EQ(compiled.error().message, c.expected) << c.name;
  }
  // A fault with code 0 is a call that reports success but delivers nothing. It needs its own
  // message, since there is no failed code to quote.
  machine.faults().fail(platform::sim::k_capture_compile, 1, 0);
  auto empty = compile_shader(gpu, "float4 vertex_main(", "vertex_main", "vs_5_0");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "D3DCompile returned no bytecode");
}

// Two threads ask an empty cell at the same time; both must receive the same stored result, with
// no entry point compiled twice.
TEST_F(SamplingPipelineTest, TwoFirstUsersShareOneCompilation) {
  std::latch start(2);
  const SamplingShaderBytecode* seen[2] = {nullptr, nullptr};
  std::vector<std::thread> users;
  for (int i = 0; i < 2; ++i) {
    users.emplace_back([&, i] {
      // Holds each thread until both have arrived, so that their calls are likely to overlap.
      start.arrive_and_wait();
      // The address is kept rather than a copy, because equal addresses prove that both see one
      // object. Each thread writes its own element, and the elements are read only after the
      // joins.
      seen[i] = &shaders.get(gpu);
    });
  }
  for (auto& user : users) user.join();
  EXPECT_EQ(seen[0], seen[1]);
  // Checked before the counts, so that they describe a successful compilation of the full set.
  ASSERT_TRUE(*seen[0]);
  for (const char* entry : k_quality_entry_points) EXPECT_EQ(gpu.compilations(entry), 1u) << entry;
}

// Two kinds of failure are told apart. A failed code names the call and writes one record, and a
// lost device leaves the message empty. Code 0 without an object gives a "No ..." text and writes
// no record.
TEST_F(SamplingPipelineTest, CreationFailuresNameTheirCall) {
  using platform::sim::FaultOperation;
  const struct {
    FaultOperation operation;
    // Which call of the operation fails: 3 lets two pixel shaders succeed first, so a failure in
    // the middle of the set is covered too.
    std::uint64_t call;
    std::uint32_t code;
    bool quality;
    GpuError expected;
    bool logged;
  } cases[] = {
      {platform::sim::k_capture_create_vertex_shader,
       1,
       0x80004005,
       true,
       {Kind::Other, "CreateVertexShader(sampling) failed: HRESULT(0x80004005)"},
       true},
      {platform::sim::k_capture_create_vertex_shader,
       1,
       0,
       true,
       {Kind::Other, "No vertex shader"},
       false},
      {platform::sim::k_capture_create_pixel_shader,
       1,
       0x887A0005,
       true,
       {Kind::DeviceLost, ""},
       true},
      {platform::sim::k_capture_create_pixel_shader,
       3,
       0,
       true,
       {Kind::Other, "No sampling pixel shader"},
       false},
      {platform::sim::k_capture_create_sampler_state,
       1,
       0,
       true,
       {Kind::Other, "No sampler"},
       false},
      {platform::sim::k_capture_create_buffer,
       1,
       0x80070057,
       true,
       {Kind::Other, "CreateBuffer(sampling) failed: HRESULT(0x80070057)"},
       true},
      {platform::sim::k_capture_create_buffer, 1, 0, true, {Kind::Other, "No parameters"}, false},
      {platform::sim::k_capture_create_rasterizer_state,
       1,
       0x887A0007,
       true,
       {Kind::DeviceLost, ""},
       true},
      {platform::sim::k_capture_create_rasterizer_state,
       1,
       0,
       true,
       {Kind::Other, "No sampling rasterizer"},
       false},
  };
  for (const auto& c : cases) {
    // Keeps a fault of the previous case from hitting this one.
    machine.faults().clear();
    machine.faults().fail(c.operation, c.call, c.code);
    const std::size_t before = warnings();
    // The parameter asks for high-performance mode, the opposite of the case's flag.
    auto pipeline = create_sampling_pipeline(sampling_device(), !c.quality);
    ASSERT_FALSE(pipeline) << c.operation.name();
    EXPECT_EQ(pipeline.error(), c.expected) << c.operation.name();
    EXPECT_EQ(warnings(), before + (c.logged ? 1 : 0)) << c.operation.name();
  }
  // From here the target's own creation is tested, in the order texture, shader resource view,
  // render target view, and no pipeline fault may remain.
  machine.faults().clear();
  const struct {
    FaultOperation operation;
    std::uint32_t code;
    std::string expected;
  } targets[] = {
      {platform::sim::k_capture_create_texture_2d, 0x8007000E,
       "CreateTexture2D(sampling) failed: HRESULT(0x8007000E)"},
      {platform::sim::k_capture_create_texture_2d, 0, "No sampling texture"},
      {platform::sim::k_capture_create_shader_resource_view, 0, "No sampling SRV"},
      {platform::sim::k_capture_create_render_target_view, 0x80004005,
       "CreateRenderTargetView(sampling) failed: HRESULT(0x80004005)"},
      {platform::sim::k_capture_create_render_target_view, 0, "No sampling RTV"},
  };
  const std::size_t live = gpu.live_objects();
  for (const auto& t : targets) {
    machine.faults().fail(t.operation, 1, t.code);
    auto target = create_sampling_target(gpu, device, 8, 8, platform::k_format_b8g8r8a8_unorm);
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error().message, t.expected);
    // Matters most for the later steps: when the render target view fails, the texture and the
    // first view already exist and must be released.
    EXPECT_EQ(gpu.live_objects(), live) << "a failed target keeps nothing";
  }
}

// The kind depends on the call as well as the code: 0x80070005 is AccessDenied from
// DuplicateOutput but Other from D3D11CreateDevice. A code of 0 still yields an error, because the
// caller has already decided that the call failed.
TEST(GpuApiError, ClassifiesTheCodeAndLogsOnce) {
  config::testing::start_logging();
  const struct {
    const char* call;
    platform::HResult code;
    GpuError expected;
  } cases[] = {
      {"IDXGISwapChain::Present", 0x887A0005, {Kind::DeviceLost, ""}},
      {"IDXGISwapChain::Present", 0x887A0007, {Kind::DeviceLost, ""}},
      {"IDXGIOutputDuplication::AcquireNextFrame",
       0x887A0026,
       {Kind::AccessLost, "IDXGIOutputDuplication::AcquireNextFrame failed: HRESULT(0x887A0026)"}},
      {"IDXGIOutput1::DuplicateOutput",
       0x80070005,
       {Kind::AccessDenied, "IDXGIOutput1::DuplicateOutput failed: HRESULT(0x80070005)"}},
      {"D3D11CreateDevice",
       0x80070005,
       {Kind::Other, "D3D11CreateDevice failed: HRESULT(0x80070005)"}},
      {"CreateBuffer(sampling)",
       0x80004005,
       {Kind::Other, "CreateBuffer(sampling) failed: HRESULT(0x80004005)"}},
      {"IDXGISwapChain::GetBuffer",
       0,
       {Kind::Other, "IDXGISwapChain::GetBuffer failed: HRESULT(0x00000000)"}},
  };
  for (const auto& c : cases) {
    // The log is shared by all cases, so the check is for exactly one more record than before.
    const auto before = config::testing::logged("renderer", "gpu-api");
    EXPECT_EQ(gpu_api_error(c.call, c.code), c.expected) << c.call;
    const auto after = config::testing::logged("renderer", "gpu-api");
    ASSERT_EQ(after.size(), before.size() + 1) << c.call;
    EXPECT_EQ(after.back().level, diagnostics::Level::Warn);
    EXPECT_EQ(after.back().mapping_session_id, "-");
    // The record carries the call and the code even for a lost device, where the returned error's
    // message is empty; the log is then the one place that names the call.
    EXPECT_EQ(after.back().message,
              std::string(c.call) + " failed: HRESULT(" + hex32(c.code) + ")");
  }
}

}  // namespace
}  // namespace zavo::gpu_sampling
