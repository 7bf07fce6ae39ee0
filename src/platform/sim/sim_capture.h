#pragma once
// The simulated machine's Direct3D: devices, shaders, states, textures with real pixels and a
// context that draws with the CPU form of the programs the core provides, so a pass over a
// picture gives the picture a GPU would.
//
//   auto& gpu = sim::attach_capture(machine);      // published as Platform::capture
//   auto [device, context] = gpu.open_device();
//   ... gpu.pixels(texture), gpu.trace(), gpu.context_state(context)
//
// Handles are references: a getter that answers an object hands out one more reference to the
// same handle, and `release` drops one. `live_objects` counts the handles still referenced.
//
// Faults: every fallible call asks the machine's `faults()` under its `k_capture_...`
// operation below. A rule's code is the HRESULT the call fails with; code 0 makes the call
// succeed without returning its object. `fail_compile` scripts the compiler's answer for one
// entry point, messages included.
//
// Thread safety: every member may be called from any thread.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/capture.h"
#include "platform/reference_programs.h"
#include "platform/sim/faults.h"

namespace zavo::platform::sim {

class Machine;

inline constexpr FaultOperation k_capture_compile{"Capture.D3DCompile"};
inline constexpr FaultOperation k_capture_create_vertex_shader{"Capture.CreateVertexShader"};
inline constexpr FaultOperation k_capture_create_pixel_shader{"Capture.CreatePixelShader"};
inline constexpr FaultOperation k_capture_create_sampler_state{"Capture.CreateSamplerState"};
inline constexpr FaultOperation k_capture_create_buffer{"Capture.CreateBuffer"};
inline constexpr FaultOperation k_capture_create_rasterizer_state{"Capture.CreateRasterizerState"};
inline constexpr FaultOperation k_capture_create_texture_2d{"Capture.CreateTexture2D"};
inline constexpr FaultOperation k_capture_create_shader_resource_view{
    "Capture.CreateShaderResourceView"};
inline constexpr FaultOperation k_capture_create_render_target_view{
    "Capture.CreateRenderTargetView"};
inline constexpr FaultOperation k_capture_create_dxgi_factory1{"Capture.CreateDXGIFactory1"};
inline constexpr FaultOperation k_capture_enum_adapters1{"Capture.EnumAdapters1"};
inline constexpr FaultOperation k_capture_get_desc1{"Capture.GetDesc1"};
inline constexpr FaultOperation k_capture_create_device{"Capture.D3D11CreateDevice"};
inline constexpr FaultOperation k_capture_check_feature_support{"Capture.CheckFeatureSupport"};

using Texel = std::array<float, 4>;  // RGBA

inline constexpr FaultOperation k_capture_enum_outputs{"Capture.EnumOutputs"};
inline constexpr FaultOperation k_capture_output_get_desc{"Capture.GetDesc"};
inline constexpr FaultOperation k_capture_query_output1{"Capture.QueryInterface(IDXGIOutput1)"};
inline constexpr FaultOperation k_capture_duplicate_output{"Capture.DuplicateOutput"};
inline constexpr FaultOperation k_capture_get_parent{"Capture.GetParent"};
inline constexpr FaultOperation k_capture_create_swap_chain{"Capture.CreateSwapChainForHwnd"};
inline constexpr FaultOperation k_capture_make_window_association{"Capture.MakeWindowAssociation"};
inline constexpr FaultOperation k_capture_get_buffer{"Capture.GetBuffer"};
inline constexpr FaultOperation k_capture_present{"Capture.Present"};
inline constexpr FaultOperation k_capture_acquire_next_frame{"Capture.AcquireNextFrame"};
inline constexpr FaultOperation k_capture_release_frame{"Capture.ReleaseFrame"};
inline constexpr FaultOperation k_capture_get_frame_move_rects{"Capture.GetFrameMoveRects"};
inline constexpr FaultOperation k_capture_get_frame_dirty_rects{"Capture.GetFrameDirtyRects"};
inline constexpr FaultOperation k_capture_query_texture_2d{
    "Capture.QueryInterface(ID3D11Texture2D)"};

// An output of an adapter, at its place on the desktop.
struct SimGpuOutput {
  std::size_t adapter = 0;
  ScreenRect desktop;
};

// One desktop frame the duplication hands out: its information, the texture's format and size
// (0: the output's), its texels (none: a test pattern) and its change metadata.
struct SimFrame {
  std::int64_t last_present_time = 1;
  std::uint32_t format = k_format_b8g8r8a8_unorm;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Texel> texels;
  std::vector<std::uint8_t> move_rects;         // 24-byte records
  std::vector<std::uint8_t> dirty_rects;        // 16-byte records
  std::optional<std::uint32_t> total_metadata;  // in place of the two sizes' sum
};

// A graphics adapter of the machine: its description, whether it is a software adapter, what
// it answers for unified memory, and a failure of creating a device on it.
struct SimAdapter {
  std::u16string name;
  bool software = false;
  bool unified = false;
  std::optional<HResult> device_failure;
};

// What a context has bound.
struct SimContextState {
  GpuHandle rasterizer = 0;
  std::vector<Viewport> viewports;
  std::vector<ScreenRect> scissors;
  GpuHandle render_target = 0;
  GpuHandle vertex_shader = 0;
  GpuHandle pixel_shader = 0;
  GpuHandle sampler = 0;
  GpuHandle constant_buffer = 0;
  GpuHandle shader_resource = 0;
  std::uint32_t topology = 0;
};

class SimCapture final : public Capture {
 public:
  explicit SimCapture(Machine& machine);
  ~SimCapture() override;

  // A device with its immediate context, as a test's stand-in for a created one.
  std::pair<GpuHandle, GpuHandle> open_device();

  // The adapters in enumeration order; by default one hardware adapter without unified memory.
  void set_adapters(std::vector<SimAdapter> adapters);
  // The outputs, in enumeration order per adapter.
  void set_outputs(std::vector<SimGpuOutput> outputs);
  // Frames every duplication hands out, in order; without one, an acquire waits out its time.
  void queue_frame(SimFrame frame);
  // Presents so far, as "Present {sync} {flags}".
  std::vector<std::string> presents() const;
  // The picture last presented by a swap chain.
  std::vector<Texel> presented_pixels() const;

  // What a draw runs for its pixel shader's entry point; without them (or for an entry they lack)
  // a draw leaves its target as it was. `programs` outlives the machine.
  void use_reference_programs(const ReferencePrograms& programs);

  // The compiler fails `entry` with `code` and `messages` (none: no message blob).
  void fail_compile(const std::string& entry, HResult code, std::optional<std::string> messages);
  // Compilations of `entry` so far.
  std::uint64_t compilations(const std::string& entry) const;

  // A texture's description and texels (rows top first); `set_pixels` fills a texture.
  TextureDesc texture_desc(GpuHandle texture_or_view) const;
  std::vector<Texel> pixels(GpuHandle texture_or_view) const;
  void set_pixels(GpuHandle texture_or_view, std::vector<Texel> texels);
  // The entry point of a shader made by this machine.
  std::string shader_entry(GpuHandle shader) const;
  SimContextState context_state(GpuHandle context) const;
  // One line per context call, in order: "Draw 3 0", "RSSetScissorRects 0,0-8,8", ...
  std::vector<std::string> trace() const;
  void clear_trace();
  std::size_t live_objects() const;

  // Capture
  Result<GpuHandle, HResult> enum_outputs(GpuHandle adapter, std::uint32_t index) override;
  Result<ScreenRect, HResult> output_desktop_coordinates(GpuHandle output) override;
  Result<GpuHandle, HResult> query_output1(GpuHandle output) override;
  Result<GpuHandle, HResult> duplicate_output(GpuHandle output1, GpuHandle device) override;
  Result<GpuHandle, HResult> adapter_factory2(GpuHandle adapter) override;
  Result<GpuHandle, HResult> create_swap_chain_for_hwnd(GpuHandle factory2, GpuHandle device,
                                                        std::uint64_t window,
                                                        const SwapChainDesc1& desc) override;
  Status<HResult> make_window_association(GpuHandle factory, std::uint64_t window,
                                          std::uint32_t flags) override;
  Result<GpuHandle, HResult> swap_chain_buffer(GpuHandle swap_chain, std::uint32_t index) override;
  Status<HResult> present(GpuHandle swap_chain, std::uint32_t sync_interval,
                          std::uint32_t flags) override;
  AcquiredFrame acquire_next_frame(GpuHandle duplication, std::uint32_t timeout_ms) override;
  Status<HResult> release_frame(GpuHandle duplication) override;
  Result<std::uint32_t, HResult> frame_move_rects(GpuHandle duplication,
                                                  std::span<std::uint8_t> buffer) override;
  Result<std::uint32_t, HResult> frame_dirty_rects(GpuHandle duplication,
                                                   std::span<std::uint8_t> buffer) override;
  Result<GpuHandle, HResult> query_texture_2d(GpuHandle resource) override;
  TextureDesc texture_desc_of(GpuHandle texture) override;
  void copy_resource(GpuHandle context, GpuHandle destination, GpuHandle source) override;
  void copy_subresource_region(GpuHandle context, GpuHandle destination, std::uint32_t x,
                               std::uint32_t y, GpuHandle source, const ScreenRect& box) override;
  Result<GpuHandle, HResult> create_dxgi_factory1() override;
  Result<GpuHandle, HResult> enum_adapters1(GpuHandle factory, std::uint32_t index) override;
  Result<AdapterDesc1, HResult> adapter_desc1(GpuHandle adapter) override;
  Result<CreatedDevice, HResult> create_device(GpuHandle adapter, std::uint32_t flags,
                                               std::span<const std::uint32_t> feature_levels,
                                               bool with_context) override;
  Result<std::array<std::uint32_t, 8>, HResult> check_feature_options2(GpuHandle device) override;
  ShaderCompileOutput compile_shader(std::string_view source, const std::string& entry,
                                     const std::string& target) override;
  Result<GpuHandle, HResult> create_vertex_shader(GpuHandle device,
                                                  std::span<const std::uint8_t> code) override;
  Result<GpuHandle, HResult> create_pixel_shader(GpuHandle device,
                                                 std::span<const std::uint8_t> code) override;
  Result<GpuHandle, HResult> create_sampler_state(GpuHandle device,
                                                  const SamplerDesc& desc) override;
  Result<GpuHandle, HResult> create_buffer(GpuHandle device, const BufferDesc& desc) override;
  Result<GpuHandle, HResult> create_rasterizer_state(GpuHandle device,
                                                     const RasterizerDesc& desc) override;
  Result<GpuHandle, HResult> create_texture_2d(GpuHandle device, const TextureDesc& desc) override;
  Result<GpuHandle, HResult> create_shader_resource_view(GpuHandle device,
                                                         GpuHandle resource) override;
  Result<GpuHandle, HResult> create_render_target_view(GpuHandle device,
                                                       GpuHandle resource) override;
  GpuHandle rs_get_state(GpuHandle context) override;
  void rs_set_state(GpuHandle context, GpuHandle state) override;
  std::vector<Viewport> rs_get_viewports(GpuHandle context) override;
  void rs_set_viewports(GpuHandle context, std::span<const Viewport> viewports) override;
  std::vector<ScreenRect> rs_get_scissor_rects(GpuHandle context) override;
  void rs_set_scissor_rects(GpuHandle context, std::span<const ScreenRect> rects) override;
  void update_subresource(GpuHandle context, GpuHandle resource,
                          std::span<const std::uint8_t> data) override;
  void om_set_render_target(GpuHandle context, GpuHandle view) override;
  void ia_set_primitive_topology(GpuHandle context, std::uint32_t topology) override;
  void vs_set_shader(GpuHandle context, GpuHandle shader) override;
  void ps_set_shader(GpuHandle context, GpuHandle shader) override;
  void ps_set_sampler(GpuHandle context, std::uint32_t slot, GpuHandle sampler) override;
  void ps_set_constant_buffer(GpuHandle context, std::uint32_t slot, GpuHandle buffer) override;
  void ps_set_shader_resource(GpuHandle context, std::uint32_t slot, GpuHandle view) override;
  void draw(GpuHandle context, std::uint32_t vertex_count, std::uint32_t start_vertex) override;
  void release(GpuHandle object) override;

  struct Object;
  struct Texture;

 private:
  using Lock = std::lock_guard<std::recursive_mutex>;
  Result<GpuHandle, HResult> create(FaultOperation operation, std::shared_ptr<Object> object);
  std::shared_ptr<Object> find(GpuHandle handle) const;
  std::shared_ptr<Texture> texture_of(GpuHandle handle) const;
  SimContextState& context(GpuHandle handle);
  void record(std::string line);

  Result<GpuHandle, HResult> add(std::shared_ptr<Object> object);

  Faults& faults_;
  Clock& clock_;
  std::vector<SimGpuOutput> outputs_;
  std::vector<SimFrame> frames_;
  std::optional<SimFrame> current_frame_;
  std::vector<std::string> presents_;
  std::vector<Texel> presented_;
  mutable std::recursive_mutex mutex_;
  const ReferencePrograms* programs_ = nullptr;
  struct Entry {
    std::shared_ptr<Object> object;
    std::uint64_t references = 1;
  };
  std::map<GpuHandle, Entry> objects_;
  GpuHandle next_handle_ = 0x100;
  std::map<GpuHandle, SimContextState> contexts_;
  std::map<std::string, std::pair<HResult, std::optional<std::string>>> compile_failures_;
  std::map<std::string, std::uint64_t> compilations_;
  std::vector<std::string> trace_;
  std::vector<SimAdapter> adapters_{{u"ZAVO Simulated Display Adapter", false, false, {}}};
};

// The machine's Direct3D, published as Platform::capture.
SimCapture& attach_capture(Machine& machine);

}  // namespace zavo::platform::sim
