#pragma once
// Direct3D 11 and the shader compiler, one member per call the renderer makes, in the order it
// makes them. Objects are opaque handles (0 is none) that the caller releases with `release`;
// a creation that succeeds without an object answers handle 0, so the caller can tell it from
// a failure. Failures carry the raw HRESULT.
//
// Thread safety: a device's calls may come from any thread; a context's calls come from the
// one thread that owns the context.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/errors.h"
#include "platform/screen_geometry.h"

namespace zavo::platform {

using GpuHandle = std::uint64_t;

// DXGI_FORMAT values the renderer names.
inline constexpr std::uint32_t k_format_r32g32b32a32_float = 2;
inline constexpr std::uint32_t k_format_r16g16b16a16_float = 10;
inline constexpr std::uint32_t k_format_b8g8r8a8_unorm = 87;

// D3D11_BIND_FLAG and D3D11_USAGE values.
inline constexpr std::uint32_t k_bind_constant_buffer = 0x4;
inline constexpr std::uint32_t k_bind_shader_resource = 0x8;
inline constexpr std::uint32_t k_bind_render_target = 0x20;
inline constexpr std::uint32_t k_usage_default = 0;

// D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_FILL_SOLID,
// D3D11_CULL_BACK, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST.
inline constexpr std::uint32_t k_filter_min_mag_mip_linear = 0x15;
inline constexpr std::uint32_t k_address_clamp = 3;
inline constexpr std::uint32_t k_fill_solid = 3;
inline constexpr std::uint32_t k_cull_back = 3;
inline constexpr std::uint32_t k_topology_triangle_list = 4;

// D3D11_TEXTURE2D_DESC.
struct TextureDesc {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t mip_levels = 1;
  std::uint32_t array_size = 1;
  std::uint32_t format = 0;
  std::uint32_t sample_count = 1;
  std::uint32_t sample_quality = 0;
  std::uint32_t usage = k_usage_default;
  std::uint32_t bind_flags = 0;
  std::uint32_t cpu_access_flags = 0;
  std::uint32_t misc_flags = 0;
  friend bool operator==(const TextureDesc&, const TextureDesc&) = default;
};

// D3D11_SAMPLER_DESC.
struct SamplerDesc {
  std::uint32_t filter = 0;
  std::uint32_t address_u = 0;
  std::uint32_t address_v = 0;
  std::uint32_t address_w = 0;
  float mip_lod_bias = 0;
  std::uint32_t max_anisotropy = 0;
  std::uint32_t comparison_func = 0;
  std::array<float, 4> border_color{};
  float min_lod = 0;
  float max_lod = 0;
  friend bool operator==(const SamplerDesc&, const SamplerDesc&) = default;
};

// D3D11_BUFFER_DESC.
struct BufferDesc {
  std::uint32_t byte_width = 0;
  std::uint32_t usage = k_usage_default;
  std::uint32_t bind_flags = 0;
  std::uint32_t cpu_access_flags = 0;
  std::uint32_t misc_flags = 0;
  std::uint32_t structure_byte_stride = 0;
  friend bool operator==(const BufferDesc&, const BufferDesc&) = default;
};

// D3D11_RASTERIZER_DESC.
struct RasterizerDesc {
  std::uint32_t fill_mode = 0;
  std::uint32_t cull_mode = 0;
  bool front_counter_clockwise = false;
  std::int32_t depth_bias = 0;
  float depth_bias_clamp = 0;
  float slope_scaled_depth_bias = 0;
  bool depth_clip_enable = false;
  bool scissor_enable = false;
  bool multisample_enable = false;
  bool antialiased_line_enable = false;
  friend bool operator==(const RasterizerDesc&, const RasterizerDesc&) = default;
};

// D3D11_VIEWPORT.
struct Viewport {
  float top_left_x = 0;
  float top_left_y = 0;
  float width = 0;
  float height = 0;
  float min_depth = 0;
  float max_depth = 0;
  friend bool operator==(const Viewport&, const Viewport&) = default;
};

// What D3DCompile hands back: its HRESULT, the bytecode blob and the error-message blob, each
// when it gave one.
struct ShaderCompileOutput {
  HResult code = 0;
  std::optional<std::vector<std::uint8_t>> bytecode;
  std::optional<std::string> messages;
};

// DXGI_ADAPTER_DESC1: the description (UTF-16, NUL-terminated unless it fills all 128 units)
// and the flags.
inline constexpr std::uint32_t k_adapter_flag_software = 0x2;
struct AdapterDesc1 {
  std::array<char16_t, 128> description{};
  std::uint32_t flags = 0;
};

// D3D11CreateDevice's answer; the context is 0 when it was not asked for.
struct CreatedDevice {
  GpuHandle device = 0;
  GpuHandle context = 0;
};

inline constexpr std::uint32_t k_create_device_bgra_support = 0x20;
inline constexpr std::uint32_t k_feature_level_11_0 = 0xB000;
inline constexpr std::uint32_t k_feature_level_11_1 = 0xB100;

// DXGI_SWAP_CHAIN_DESC1.
struct SwapChainDesc1 {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t format = 0;
  bool stereo = false;
  std::uint32_t sample_count = 1;
  std::uint32_t sample_quality = 0;
  std::uint32_t buffer_usage = 0;
  std::uint32_t buffer_count = 0;
  std::uint32_t scaling = 0;
  std::uint32_t swap_effect = 0;
  std::uint32_t alpha_mode = 0;
  std::uint32_t flags = 0;
  friend bool operator==(const SwapChainDesc1&, const SwapChainDesc1&) = default;
};

inline constexpr std::uint32_t k_usage_render_target_output = 0x20;
inline constexpr std::uint32_t k_scaling_stretch = 0;
inline constexpr std::uint32_t k_swap_effect_flip_discard = 4;
inline constexpr std::uint32_t k_alpha_mode_ignore = 3;
inline constexpr std::uint32_t k_mwa_no_alt_enter = 0x2;

// IDXGIOutputDuplication::AcquireNextFrame's answer: its HRESULT, the frame information the
// renderer reads, and the desktop resource when one was handed out (also on a time-out).
struct AcquiredFrame {
  HResult code = 0;
  std::int64_t last_present_time = 0;
  std::uint32_t total_metadata_buffer_size = 0;
  GpuHandle resource = 0;
};

class Capture {
 public:
  virtual ~Capture() = default;

  // IDXGIAdapter::EnumOutputs; DXGI_ERROR_NOT_FOUND past the last one.
  virtual Result<GpuHandle, HResult> enum_outputs(GpuHandle adapter, std::uint32_t index) = 0;
  // IDXGIOutput::GetDesc: its DesktopCoordinates.
  virtual Result<ScreenRect, HResult> output_desktop_coordinates(GpuHandle output) = 0;
  // IDXGIOutput::QueryInterface(IDXGIOutput1).
  virtual Result<GpuHandle, HResult> query_output1(GpuHandle output) = 0;
  // IDXGIOutput1::DuplicateOutput.
  virtual Result<GpuHandle, HResult> duplicate_output(GpuHandle output1, GpuHandle device) = 0;
  // IDXGIAdapter::GetParent(IDXGIFactory2).
  virtual Result<GpuHandle, HResult> adapter_factory2(GpuHandle adapter) = 0;
  // IDXGIFactory2::CreateSwapChainForHwnd with no full-screen description and no output.
  virtual Result<GpuHandle, HResult> create_swap_chain_for_hwnd(GpuHandle factory2,
                                                                GpuHandle device,
                                                                std::uint64_t window,
                                                                const SwapChainDesc1& desc) = 0;
  // IDXGIFactory::MakeWindowAssociation.
  virtual Status<HResult> make_window_association(GpuHandle factory, std::uint64_t window,
                                                  std::uint32_t flags) = 0;
  // IDXGISwapChain::GetBuffer as ID3D11Texture2D.
  virtual Result<GpuHandle, HResult> swap_chain_buffer(GpuHandle swap_chain,
                                                       std::uint32_t index) = 0;
  // IDXGISwapChain::Present.
  virtual Status<HResult> present(GpuHandle swap_chain, std::uint32_t sync_interval,
                                  std::uint32_t flags) = 0;
  // IDXGIOutputDuplication.
  virtual AcquiredFrame acquire_next_frame(GpuHandle duplication, std::uint32_t timeout_ms) = 0;
  virtual Status<HResult> release_frame(GpuHandle duplication) = 0;
  // Fill `buffer` and answer the bytes written.
  virtual Result<std::uint32_t, HResult> frame_move_rects(GpuHandle duplication,
                                                          std::span<std::uint8_t> buffer) = 0;
  virtual Result<std::uint32_t, HResult> frame_dirty_rects(GpuHandle duplication,
                                                           std::span<std::uint8_t> buffer) = 0;
  // IDXGIResource::QueryInterface(ID3D11Texture2D), and the texture's GetDesc.
  virtual Result<GpuHandle, HResult> query_texture_2d(GpuHandle resource) = 0;
  virtual TextureDesc texture_desc_of(GpuHandle texture) = 0;
  // ID3D11DeviceContext::CopyResource and CopySubresourceRegion (subresource 0 both ways,
  // destination z 0, the box's front 0 and back 1).
  virtual void copy_resource(GpuHandle context, GpuHandle destination, GpuHandle source) = 0;
  virtual void copy_subresource_region(GpuHandle context, GpuHandle destination, std::uint32_t x,
                                       std::uint32_t y, GpuHandle source,
                                       const ScreenRect& box) = 0;

  // CreateDXGIFactory1 for IDXGIFactory1.
  virtual Result<GpuHandle, HResult> create_dxgi_factory1() = 0;
  // IDXGIFactory1::EnumAdapters1; DXGI_ERROR_NOT_FOUND past the last one.
  virtual Result<GpuHandle, HResult> enum_adapters1(GpuHandle factory, std::uint32_t index) = 0;
  // IDXGIAdapter1::GetDesc1.
  virtual Result<AdapterDesc1, HResult> adapter_desc1(GpuHandle adapter) = 0;
  // D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, no module, flags, levels (none: the
  // runtime's default), SDK version 7); the reached level is not asked for.
  virtual Result<CreatedDevice, HResult> create_device(
      GpuHandle adapter, std::uint32_t flags, std::span<const std::uint32_t> feature_levels,
      bool with_context) = 0;
  // ID3D11Device::CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS2): its eight 32-bit fields.
  virtual Result<std::array<std::uint32_t, 8>, HResult> check_feature_options2(
      GpuHandle device) = 0;

  // D3DCompile(source, no name, no macros, no includes, entry, target, 0, 0). Systems without
  // the compiler answer the HRESULT of ERROR_PROC_NOT_FOUND.
  virtual ShaderCompileOutput compile_shader(std::string_view source, const std::string& entry,
                                             const std::string& target) = 0;

  // ID3D11Device.
  virtual Result<GpuHandle, HResult> create_vertex_shader(GpuHandle device,
                                                          std::span<const std::uint8_t> code) = 0;
  virtual Result<GpuHandle, HResult> create_pixel_shader(GpuHandle device,
                                                         std::span<const std::uint8_t> code) = 0;
  virtual Result<GpuHandle, HResult> create_sampler_state(GpuHandle device,
                                                          const SamplerDesc& desc) = 0;
  virtual Result<GpuHandle, HResult> create_buffer(GpuHandle device, const BufferDesc& desc) = 0;
  virtual Result<GpuHandle, HResult> create_rasterizer_state(GpuHandle device,
                                                             const RasterizerDesc& desc) = 0;
  virtual Result<GpuHandle, HResult> create_texture_2d(GpuHandle device,
                                                       const TextureDesc& desc) = 0;
  // With no view description.
  virtual Result<GpuHandle, HResult> create_shader_resource_view(GpuHandle device,
                                                                 GpuHandle resource) = 0;
  virtual Result<GpuHandle, HResult> create_render_target_view(GpuHandle device,
                                                               GpuHandle resource) = 0;

  // ID3D11DeviceContext. Getters answer objects the caller releases.
  virtual GpuHandle rs_get_state(GpuHandle context) = 0;
  virtual void rs_set_state(GpuHandle context, GpuHandle state) = 0;
  // Up to 16 of each.
  virtual std::vector<Viewport> rs_get_viewports(GpuHandle context) = 0;
  virtual void rs_set_viewports(GpuHandle context, std::span<const Viewport> viewports) = 0;
  virtual std::vector<ScreenRect> rs_get_scissor_rects(GpuHandle context) = 0;
  virtual void rs_set_scissor_rects(GpuHandle context, std::span<const ScreenRect> rects) = 0;
  // The whole of `resource`, subresource 0.
  virtual void update_subresource(GpuHandle context, GpuHandle resource,
                                  std::span<const std::uint8_t> data) = 0;
  // One render target (0: none) and no depth view.
  virtual void om_set_render_target(GpuHandle context, GpuHandle view) = 0;
  virtual void ia_set_primitive_topology(GpuHandle context, std::uint32_t topology) = 0;
  // Without class instances.
  virtual void vs_set_shader(GpuHandle context, GpuHandle shader) = 0;
  virtual void ps_set_shader(GpuHandle context, GpuHandle shader) = 0;
  virtual void ps_set_sampler(GpuHandle context, std::uint32_t slot, GpuHandle sampler) = 0;
  virtual void ps_set_constant_buffer(GpuHandle context, std::uint32_t slot, GpuHandle buffer) = 0;
  virtual void ps_set_shader_resource(GpuHandle context, std::uint32_t slot, GpuHandle view) = 0;
  virtual void draw(GpuHandle context, std::uint32_t vertex_count, std::uint32_t start_vertex) = 0;

  // IUnknown::Release.
  virtual void release(GpuHandle object) = 0;
};

// One reference to an object of `Capture`, released when it goes.
class GpuObject {
 public:
  GpuObject() = default;
  GpuObject(Capture& capture, GpuHandle handle) : capture_(&capture), handle_(handle) {}
  GpuObject(GpuObject&& other) noexcept
      : capture_(other.capture_), handle_(std::exchange(other.handle_, 0)) {}
  GpuObject& operator=(GpuObject&& other) noexcept {
    if (this != &other) {
      reset();
      capture_ = other.capture_;
      handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
  }
  GpuObject(const GpuObject&) = delete;
  GpuObject& operator=(const GpuObject&) = delete;
  ~GpuObject() { reset(); }

  GpuHandle get() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }
  void reset() {
    if (handle_ != 0) capture_->release(std::exchange(handle_, 0));
  }

 private:
  Capture* capture_ = nullptr;
  GpuHandle handle_ = 0;
};

}  // namespace zavo::platform
