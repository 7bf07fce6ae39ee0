// The Capture family on Direct3D 11. A handle is the interface pointer it stands for, holding
// one reference; the compiler is looked up at run time so the program loads without it.
#include <windows.h>

#include <d3d11.h>
#include <d3dcompiler.h>
#include <dxgi.h>
#include <dxgi1_2.h>

#include <cstring>
#include <mutex>

#include "platform/win32/capture_family.h"

namespace zavo::platform::win32 {
namespace {

// Reported by compile_shader when compiler() has no function to give, whether the DLL or the
// export is missing.
constexpr HResult k_proc_not_found = 0x8007007F;

// The cast is unchecked: the handle must come from an interface that is T or derives from it. An
// IDXGIAdapter1 handle works as IDXGIAdapter because it inherits from it and shares its address;
// an unrelated interface needs QueryInterface first.
template <class T>
T* as(GpuHandle handle) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(handle));
}

// Adds no reference; the one taken by the creating call passes to the handle. A null pointer gives
// handle 0.
GpuHandle handle_of(IUnknown* object) {
  return static_cast<GpuHandle>(reinterpret_cast<std::uintptr_t>(object));
}

HResult code_of(HRESULT result) {
  return static_cast<HResult>(result);
}

// Callers make the call in its own statement and pass its result here afterwards: an argument
// list that both fills the object pointer and reads it leaves the order to the compiler, which
// may read the pointer while it is still empty.
template <class T>
Result<GpuHandle, HResult> created(HRESULT result, T* object) {
  if (FAILED(result)) return fail(code_of(result));
  return handle_of(object);
}

// Resolves D3DCompile on the first call and keeps the answer, null included, so a failed lookup is
// not tried again. The module is never freed, which keeps the pointer valid. The flag limits the
// search to the system directory.
pD3DCompile compiler() {
  static pD3DCompile resolved = [] {
    HMODULE module = LoadLibraryExW(L"d3dcompiler_47.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return pD3DCompile(nullptr);
    return reinterpret_cast<pD3DCompile>(
        reinterpret_cast<void*>(GetProcAddress(module, "D3DCompile")));
  }();
  return resolved;
}

// Keeps no state: methods cast handles back to interfaces, make the call and translate its result.
// The capture path runs from factory to adapter to output, through query_output1 and
// duplicate_output, then repeats acquire_next_frame, query_texture_2d, a copy or draw, and
// release_frame. Each object handle returned holds a reference that the caller gives back through
// release; passing a handle to another method leaves that reference alone.
class Win32Capture final : public Capture {
 public:
  // Callers count up from index 0; the first index past the end fails with DXGI_ERROR_NOT_FOUND,
  // which marks the end of the list.
  Result<GpuHandle, HResult> enum_outputs(GpuHandle adapter, std::uint32_t index) override {
    IDXGIOutput* output = nullptr;
    const HRESULT result = as<IDXGIAdapter>(adapter)->EnumOutputs(index, &output);
    return created(result, output);
  }

  Result<ScreenRect, HResult> output_desktop_coordinates(GpuHandle output) override {
    DXGI_OUTPUT_DESC desc{};
    const HRESULT result = as<IDXGIOutput>(output)->GetDesc(&desc);
    if (FAILED(result)) return fail(code_of(result));
    const RECT& r = desc.DesktopCoordinates;
    return ScreenRect{r.left, r.top, r.right, r.bottom};
  }

  Result<GpuHandle, HResult> query_output1(GpuHandle output) override {
    IDXGIOutput1* output1 = nullptr;
    const HRESULT result = as<IDXGIOutput>(output)->QueryInterface(
        __uuidof(IDXGIOutput1), reinterpret_cast<void**>(&output1));
    return created(result, output1);
  }

  // The device must have been created on the adapter that owns this output. A mode change or
  // desktop switch can invalidate the duplication, after which a new one is needed.
  Result<GpuHandle, HResult> duplicate_output(GpuHandle output1, GpuHandle device) override {
    IDXGIOutputDuplication* duplication = nullptr;
    const HRESULT result =
        as<IDXGIOutput1>(output1)->DuplicateOutput(as<IUnknown>(device), &duplication);
    return created(result, duplication);
  }

  Result<GpuHandle, HResult> adapter_factory2(GpuHandle adapter) override {
    IDXGIFactory2* factory = nullptr;
    const HRESULT result = as<IDXGIAdapter>(adapter)->GetParent(__uuidof(IDXGIFactory2),
                                                                reinterpret_cast<void**>(&factory));
    return created(result, factory);
  }

  Result<GpuHandle, HResult> create_swap_chain_for_hwnd(GpuHandle factory2, GpuHandle device,
                                                        std::uint64_t window,
                                                        const SwapChainDesc1& d) override {
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = d.width;
    desc.Height = d.height;
    desc.Format = static_cast<DXGI_FORMAT>(d.format);
    desc.Stereo = d.stereo;
    desc.SampleDesc.Count = d.sample_count;
    desc.SampleDesc.Quality = d.sample_quality;
    desc.BufferUsage = d.buffer_usage;
    desc.BufferCount = d.buffer_count;
    desc.Scaling = static_cast<DXGI_SCALING>(d.scaling);
    desc.SwapEffect = static_cast<DXGI_SWAP_EFFECT>(d.swap_effect);
    desc.AlphaMode = static_cast<DXGI_ALPHA_MODE>(d.alpha_mode);
    desc.Flags = d.flags;
    IDXGISwapChain1* swap_chain = nullptr;
    // The window value is converted to pointer size before it becomes an HWND. The two null
    // arguments ask for a windowed swap chain that is not restricted to one output.
    const HRESULT result = as<IDXGIFactory2>(factory2)->CreateSwapChainForHwnd(
        as<IUnknown>(device), reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)), &desc,
        nullptr, nullptr, &swap_chain);
    return created(result, swap_chain);
  }

  Status<HResult> make_window_association(GpuHandle factory, std::uint64_t window,
                                          std::uint32_t flags) override {
    const HRESULT result = as<IDXGIFactory>(factory)->MakeWindowAssociation(
        reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)), flags);
    if (FAILED(result)) return fail(code_of(result));
    return {};
  }

  // GetBuffer adds a reference, so each successful call needs its own release. Outstanding
  // references also keep the swap chain from being resized.
  Result<GpuHandle, HResult> swap_chain_buffer(GpuHandle swap_chain, std::uint32_t index) override {
    ID3D11Texture2D* buffer = nullptr;
    const HRESULT result =
        as<IDXGISwapChain>(swap_chain)
            ->GetBuffer(index, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer));
    return created(result, buffer);
  }

  Status<HResult> present(GpuHandle swap_chain, std::uint32_t sync_interval,
                          std::uint32_t flags) override {
    const HRESULT result = as<IDXGISwapChain>(swap_chain)->Present(sync_interval, flags);
    // A success status such as DXGI_STATUS_OCCLUDED, given when the window is not visible, passes
    // this test and is reported as plain success.
    if (FAILED(result)) return fail(code_of(result));
    return {};
  }

  // The code travels beside the data, so a timeout appears as DXGI_ERROR_WAIT_TIMEOUT with
  // resource 0. After a success the frame is held until release_frame, which must come before the
  // next acquire. A last present time of 0 means the desktop image has not changed, for instance
  // when only the pointer moved.
  AcquiredFrame acquire_next_frame(GpuHandle duplication, std::uint32_t timeout_ms) override {
    DXGI_OUTDUPL_FRAME_INFO info{};
    IDXGIResource* resource = nullptr;
    const HRESULT result =
        as<IDXGIOutputDuplication>(duplication)->AcquireNextFrame(timeout_ms, &info, &resource);
    return {code_of(result), info.LastPresentTime.QuadPart, info.TotalMetadataBufferSize,
            handle_of(resource)};
  }

  // Ends access to the acquired frame, so copies from its texture must be issued first. The
  // resource handle still needs its own release.
  Status<HResult> release_frame(GpuHandle duplication) override {
    const HRESULT result = as<IDXGIOutputDuplication>(duplication)->ReleaseFrame();
    if (FAILED(result)) return fail(code_of(result));
    return {};
  }

  // Reads the frame currently acquired. Sizes are in bytes: a move is 24 bytes, a source point of
  // 8 and a destination RECT of 16, so a result of 48 means two moves. A buffer that is too small
  // fails with DXGI_ERROR_MORE_DATA and the needed size is not passed on; the metadata size from
  // acquire_next_frame serves to size it beforehand.
  Result<std::uint32_t, HResult> frame_move_rects(GpuHandle duplication,
                                                  std::span<std::uint8_t> buffer) override {
    UINT required = 0;
    const HRESULT result =
        as<IDXGIOutputDuplication>(duplication)
            ->GetFrameMoveRects(static_cast<UINT>(buffer.size()),
                                reinterpret_cast<DXGI_OUTDUPL_MOVE_RECT*>(buffer.data()),
                                &required);
    if (FAILED(result)) return fail(code_of(result));
    return required;
  }

  // Counts bytes like frame_move_rects, but at 16 per RECT, so 48 means three rectangles. When an
  // image is rebuilt from both lists, the moves are applied before the dirty areas.
  Result<std::uint32_t, HResult> frame_dirty_rects(GpuHandle duplication,
                                                   std::span<std::uint8_t> buffer) override {
    UINT required = 0;
    const HRESULT result =
        as<IDXGIOutputDuplication>(duplication)
            ->GetFrameDirtyRects(static_cast<UINT>(buffer.size()),
                                 reinterpret_cast<RECT*>(buffer.data()), &required);
    if (FAILED(result)) return fail(code_of(result));
    return required;
  }

  Result<GpuHandle, HResult> query_texture_2d(GpuHandle resource) override {
    ID3D11Texture2D* texture = nullptr;
    const HRESULT result = as<IUnknown>(resource)->QueryInterface(
        __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture));
    return created(result, texture);
  }

  TextureDesc texture_desc_of(GpuHandle texture) override {
    D3D11_TEXTURE2D_DESC d{};
    as<ID3D11Texture2D>(texture)->GetDesc(&d);
    // These values are positional, so their order must follow the members of TextureDesc; two
    // swapped integers would still compile.
    return {d.Width,
            d.Height,
            d.MipLevels,
            d.ArraySize,
            static_cast<std::uint32_t>(d.Format),
            d.SampleDesc.Count,
            d.SampleDesc.Quality,
            static_cast<std::uint32_t>(d.Usage),
            d.BindFlags,
            d.CPUAccessFlags,
            d.MiscFlags};
  }

  // Both resources must have the same type and dimensions and compatible formats. The call returns
  // nothing, so a mismatch does not reach the caller as an error.
  void copy_resource(GpuHandle context, GpuHandle destination, GpuHandle source) override {
    as<ID3D11DeviceContext>(context)->CopyResource(as<ID3D11Resource>(destination),
                                                   as<ID3D11Resource>(source));
  }

  void copy_subresource_region(GpuHandle context, GpuHandle destination, std::uint32_t x,
                               std::uint32_t y, GpuHandle source, const ScreenRect& r) override {
    // Right, bottom and back are exclusive, with depth 0 to 1 for a flat texture. Left 10, top 20,
    // right 110, bottom 70 copies 100 by 50 texels to (x, y). Coordinates are relative to the
    // source texture and must not be negative, because the unsigned cast would wrap them.
    const D3D11_BOX box{static_cast<UINT>(r.left),  static_cast<UINT>(r.top),    0,
                        static_cast<UINT>(r.right), static_cast<UINT>(r.bottom), 1};
    as<ID3D11DeviceContext>(context)->CopySubresourceRegion(
        as<ID3D11Resource>(destination), 0, x, y, 0, as<ID3D11Resource>(source), 0, &box);
  }

  Result<GpuHandle, HResult> create_dxgi_factory1() override {
    IDXGIFactory1* factory = nullptr;
    const HRESULT result =
        CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory));
    return created(result, factory);
  }

  Result<GpuHandle, HResult> enum_adapters1(GpuHandle factory, std::uint32_t index) override {
    IDXGIAdapter1* adapter = nullptr;
    const HRESULT result = as<IDXGIFactory1>(factory)->EnumAdapters1(index, &adapter);
    return created(result, adapter);
  }

  Result<AdapterDesc1, HResult> adapter_desc1(GpuHandle adapter) override {
    DXGI_ADAPTER_DESC1 desc{};
    const HRESULT result = as<IDXGIAdapter1>(adapter)->GetDesc1(&desc);
    if (FAILED(result)) return fail(code_of(result));
    AdapterDesc1 out;
    // wchar_t and char16_t are distinct types, though both are 16 bits on Windows, hence the copy
    // by element. The output array must be no longer than the 128 characters of the source.
    for (std::size_t i = 0; i < out.description.size(); ++i) {
      out.description[i] = static_cast<char16_t>(desc.Description[i]);
    }
    out.flags = desc.Flags;
    return out;
  }

  Result<CreatedDevice, HResult> create_device(GpuHandle adapter, std::uint32_t flags,
                                               std::span<const std::uint32_t> feature_levels,
                                               bool with_context) override {
    std::vector<D3D_FEATURE_LEVEL> levels;
    for (std::uint32_t level : feature_levels)
      levels.push_back(static_cast<D3D_FEATURE_LEVEL>(level));
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    // An explicit adapter requires D3D_DRIVER_TYPE_UNKNOWN. Feature levels are tried in the given
    // order, and an empty list passes null so the runtime uses its default list. Without
    // with_context none is requested and the returned context handle is 0.
    const HRESULT result = D3D11CreateDevice(
        as<IDXGIAdapter>(adapter), D3D_DRIVER_TYPE_UNKNOWN, nullptr, flags,
        levels.empty() ? nullptr : levels.data(), static_cast<UINT>(levels.size()),
        D3D11_SDK_VERSION, &device, nullptr, with_context ? &context : nullptr);
    if (FAILED(result)) return fail(code_of(result));
    return CreatedDevice{handle_of(device), handle_of(context)};
  }

  Result<std::array<std::uint32_t, 8>, HResult> check_feature_options2(GpuHandle device) override {
    D3D11_FEATURE_DATA_D3D11_OPTIONS2 options{};
    // Eight fields of 4 bytes make 32, the size of the array filled below. A different struct size
    // would break that copy, so it stops the build. The array keeps the struct's declaration
    // order.
    static_assert(sizeof options == 32);
    const HRESULT result = as<ID3D11Device>(device)->CheckFeatureSupport(
        D3D11_FEATURE_D3D11_OPTIONS2, &options, sizeof options);
    if (FAILED(result)) return fail(code_of(result));
    std::array<std::uint32_t, 8> fields{};
    std::memcpy(fields.data(), &options, sizeof options);
    return fields;
  }

  ShaderCompileOutput compile_shader(std::string_view source, const std::string& entry,
                                     const std::string& target) override {
    const pD3DCompile compile = compiler();
    if (compile == nullptr) return {k_proc_not_found, std::nullopt, std::nullopt};
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    // The source is passed with its length, so it needs no closing null. There are no macros and
    // no include handler, so the text must stand alone without #include directives.
    const HRESULT result = compile(source.data(), source.size(), nullptr, nullptr, nullptr,
                                   entry.c_str(), target.c_str(), 0, 0, &code, &errors);
    ShaderCompileOutput output;
    output.code = code_of(result);
    if (code != nullptr) {
      const auto* bytes = static_cast<const std::uint8_t*>(code->GetBufferPointer());
      output.bytecode.emplace(bytes, bytes + code->GetBufferSize());
      code->Release();
    }
    // Warnings can arrive with a successful result, so callers must judge by the code and not by
    // the presence of messages. Both blobs are copied out before they are released.
    if (errors != nullptr) {
      output.messages.emplace(static_cast<const char*>(errors->GetBufferPointer()),
                              errors->GetBufferSize());
      errors->Release();
    }
    return output;
  }

  Result<GpuHandle, HResult> create_vertex_shader(GpuHandle device,
                                                  std::span<const std::uint8_t> code) override {
    ID3D11VertexShader* shader = nullptr;
    const HRESULT result =
        as<ID3D11Device>(device)->CreateVertexShader(code.data(), code.size(), nullptr, &shader);
    return created(result, shader);
  }

  Result<GpuHandle, HResult> create_pixel_shader(GpuHandle device,
                                                 std::span<const std::uint8_t> code) override {
    ID3D11PixelShader* shader = nullptr;
    const HRESULT result =
        as<ID3D11Device>(device)->CreatePixelShader(code.data(), code.size(), nullptr, &shader);
    return created(result, shader);
  }

  Result<GpuHandle, HResult> create_sampler_state(GpuHandle device, const SamplerDesc& d) override {
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = static_cast<D3D11_FILTER>(d.filter);
    desc.AddressU = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(d.address_u);
    desc.AddressV = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(d.address_v);
    desc.AddressW = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(d.address_w);
    desc.MipLODBias = d.mip_lod_bias;
    desc.MaxAnisotropy = d.max_anisotropy;
    desc.ComparisonFunc = static_cast<D3D11_COMPARISON_FUNC>(d.comparison_func);
    // Copies four floats, 16 bytes, so border_color must hold at least that much.
    std::memcpy(desc.BorderColor, d.border_color.data(), sizeof desc.BorderColor);
    desc.MinLOD = d.min_lod;
    desc.MaxLOD = d.max_lod;
    ID3D11SamplerState* state = nullptr;
    const HRESULT result = as<ID3D11Device>(device)->CreateSamplerState(&desc, &state);
    return created(result, state);
  }

  Result<GpuHandle, HResult> create_buffer(GpuHandle device, const BufferDesc& d) override {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = d.byte_width;
    desc.Usage = static_cast<D3D11_USAGE>(d.usage);
    desc.BindFlags = d.bind_flags;
    desc.CPUAccessFlags = d.cpu_access_flags;
    desc.MiscFlags = d.misc_flags;
    desc.StructureByteStride = d.structure_byte_stride;
    ID3D11Buffer* buffer = nullptr;
    // No initial data is given, so an immutable buffer cannot be made here; contents come later,
    // for example through update_subresource. A constant buffer's byte_width must be a multiple of
    // 16: 20 bytes of values need 32.
    const HRESULT result = as<ID3D11Device>(device)->CreateBuffer(&desc, nullptr, &buffer);
    return created(result, buffer);
  }

  Result<GpuHandle, HResult> create_rasterizer_state(GpuHandle device,
                                                     const RasterizerDesc& d) override {
    D3D11_RASTERIZER_DESC desc{};
    desc.FillMode = static_cast<D3D11_FILL_MODE>(d.fill_mode);
    desc.CullMode = static_cast<D3D11_CULL_MODE>(d.cull_mode);
    desc.FrontCounterClockwise = d.front_counter_clockwise;
    desc.DepthBias = d.depth_bias;
    desc.DepthBiasClamp = d.depth_bias_clamp;
    desc.SlopeScaledDepthBias = d.slope_scaled_depth_bias;
    desc.DepthClipEnable = d.depth_clip_enable;
    desc.ScissorEnable = d.scissor_enable;
    desc.MultisampleEnable = d.multisample_enable;
    desc.AntialiasedLineEnable = d.antialiased_line_enable;
    ID3D11RasterizerState* state = nullptr;
    const HRESULT result = as<ID3D11Device>(device)->CreateRasterizerState(&desc, &state);
    return created(result, state);
  }

  Result<GpuHandle, HResult> create_texture_2d(GpuHandle device, const TextureDesc& d) override {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = d.width;
    desc.Height = d.height;
    desc.MipLevels = d.mip_levels;
    desc.ArraySize = d.array_size;
    desc.Format = static_cast<DXGI_FORMAT>(d.format);
    desc.SampleDesc.Count = d.sample_count;
    desc.SampleDesc.Quality = d.sample_quality;
    desc.Usage = static_cast<D3D11_USAGE>(d.usage);
    desc.BindFlags = d.bind_flags;
    desc.CPUAccessFlags = d.cpu_access_flags;
    desc.MiscFlags = d.misc_flags;
    ID3D11Texture2D* texture = nullptr;
    const HRESULT result = as<ID3D11Device>(device)->CreateTexture2D(&desc, nullptr, &texture);
    return created(result, texture);
  }

  // The null description makes a view of the whole resource in its own format, so the resource
  // needs a typed format and the shader resource bind flag.
  Result<GpuHandle, HResult> create_shader_resource_view(GpuHandle device,
                                                         GpuHandle resource) override {
    ID3D11ShaderResourceView* view = nullptr;
    const HRESULT result = as<ID3D11Device>(device)->CreateShaderResourceView(
        as<ID3D11Resource>(resource), nullptr, &view);
    return created(result, view);
  }

  Result<GpuHandle, HResult> create_render_target_view(GpuHandle device,
                                                       GpuHandle resource) override {
    ID3D11RenderTargetView* view = nullptr;
    const HRESULT result = as<ID3D11Device>(device)->CreateRenderTargetView(
        as<ID3D11Resource>(resource), nullptr, &view);
    return created(result, view);
  }

  // RSGetState adds a reference, so a saved state must be released once rs_set_state has put it
  // back. Handle 0 means the default state, and passing 0 back restores it.
  GpuHandle rs_get_state(GpuHandle context) override {
    ID3D11RasterizerState* state = nullptr;
    as<ID3D11DeviceContext>(context)->RSGetState(&state);
    return handle_of(state);
  }

  void rs_set_state(GpuHandle context, GpuHandle state) override {
    as<ID3D11DeviceContext>(context)->RSSetState(as<ID3D11RasterizerState>(state));
  }

  std::vector<Viewport> rs_get_viewports(GpuHandle context) override {
    D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE]{};
    // On entry count is the array's capacity; on return it is the number of viewports bound, so
    // the loop copies just those.
    UINT count = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
    as<ID3D11DeviceContext>(context)->RSGetViewports(&count, viewports);
    std::vector<Viewport> list;
    for (UINT i = 0; i < count; ++i) {
      const D3D11_VIEWPORT& v = viewports[i];
      list.push_back({v.TopLeftX, v.TopLeftY, v.Width, v.Height, v.MinDepth, v.MaxDepth});
    }
    return list;
  }

  void rs_set_viewports(GpuHandle context, std::span<const Viewport> list) override {
    D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE]{};
    // 16 is the array's size and the Direct3D 11 limit; a list of 20 keeps its first 16. An empty
    // list unbinds the viewports.
    const UINT count = static_cast<UINT>(std::min<std::size_t>(list.size(), 16));
    for (UINT i = 0; i < count; ++i) {
      const Viewport& v = list[i];
      viewports[i] = {v.top_left_x, v.top_left_y, v.width, v.height, v.min_depth, v.max_depth};
    }
    as<ID3D11DeviceContext>(context)->RSSetViewports(count, count == 0 ? nullptr : viewports);
  }

  std::vector<ScreenRect> rs_get_scissor_rects(GpuHandle context) override {
    D3D11_RECT rects[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE]{};
    UINT count = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
    as<ID3D11DeviceContext>(context)->RSGetScissorRects(&count, rects);
    std::vector<ScreenRect> list;
    for (UINT i = 0; i < count; ++i) {
      list.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    }
    return list;
  }

  void rs_set_scissor_rects(GpuHandle context, std::span<const ScreenRect> list) override {
    D3D11_RECT rects[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE]{};
    // Capped in the same way as the viewports. The rectangles clip only while the bound rasterizer
    // state has scissoring enabled.
    const UINT count = static_cast<UINT>(std::min<std::size_t>(list.size(), 16));
    for (UINT i = 0; i < count; ++i) {
      rects[i] = {list[i].left, list[i].top, list[i].right, list[i].bottom};
    }
    as<ID3D11DeviceContext>(context)->RSSetScissorRects(count, count == 0 ? nullptr : rects);
  }

  // Replaces the whole resource, since no box is given. The span's length is not passed on, so
  // data must cover the full resource: a 32-byte buffer reads 32 bytes whatever the span holds.
  // The zero pitches suit buffers, not textures.
  void update_subresource(GpuHandle context, GpuHandle resource,
                          std::span<const std::uint8_t> data) override {
    as<ID3D11DeviceContext>(context)->UpdateSubresource(as<ID3D11Resource>(resource), 0, nullptr,
                                                        data.data(), 0, 0);
  }

  // View 0 unbinds the target. A texture still bound for writing cannot be read by a shader, so it
  // must be unbound here before ps_set_shader_resource takes it. The depth view is cleared on each
  // call.
  void om_set_render_target(GpuHandle context, GpuHandle view) override {
    ID3D11RenderTargetView* views[1] = {as<ID3D11RenderTargetView>(view)};
    as<ID3D11DeviceContext>(context)->OMSetRenderTargets(view == 0 ? 0 : 1,
                                                         view == 0 ? nullptr : views, nullptr);
  }

  void ia_set_primitive_topology(GpuHandle context, std::uint32_t topology) override {
    as<ID3D11DeviceContext>(context)->IASetPrimitiveTopology(
        static_cast<D3D11_PRIMITIVE_TOPOLOGY>(topology));
  }

  void vs_set_shader(GpuHandle context, GpuHandle shader) override {
    as<ID3D11DeviceContext>(context)->VSSetShader(as<ID3D11VertexShader>(shader), nullptr, 0);
  }

  void ps_set_shader(GpuHandle context, GpuHandle shader) override {
    as<ID3D11DeviceContext>(context)->PSSetShader(as<ID3D11PixelShader>(shader), nullptr, 0);
  }

  void ps_set_sampler(GpuHandle context, std::uint32_t slot, GpuHandle sampler) override {
    ID3D11SamplerState* samplers[1] = {as<ID3D11SamplerState>(sampler)};
    as<ID3D11DeviceContext>(context)->PSSetSamplers(slot, 1, samplers);
  }

  void ps_set_constant_buffer(GpuHandle context, std::uint32_t slot, GpuHandle buffer) override {
    ID3D11Buffer* buffers[1] = {as<ID3D11Buffer>(buffer)};
    as<ID3D11DeviceContext>(context)->PSSetConstantBuffers(slot, 1, buffers);
  }

  // Handle 0 puts a null pointer in the array, which clears the slot and drops the context's hold
  // on the texture.
  void ps_set_shader_resource(GpuHandle context, std::uint32_t slot, GpuHandle view) override {
    ID3D11ShaderResourceView* views[1] = {as<ID3D11ShaderResourceView>(view)};
    as<ID3D11DeviceContext>(context)->PSSetShaderResources(slot, 1, views);
  }

  // No method here binds a vertex buffer or input layout, so a vertex shader used with this class
  // alone has to build positions from the vertex index.
  void draw(GpuHandle context, std::uint32_t vertex_count, std::uint32_t start_vertex) override {
    as<ID3D11DeviceContext>(context)->Draw(vertex_count, start_vertex);
  }

  // Handle 0 is skipped, so the empty context from create_device or the empty resource from a
  // timed-out acquire_next_frame can be passed as it is. Release a handle once for each reference
  // held.
  void release(GpuHandle object) override {
    if (object != 0) as<IUnknown>(object)->Release();
  }
};

}  // namespace

// Built once on first use, even with several threads calling. The object has no state, so
// concurrent use is limited by the device and context passed in; an immediate context needs one
// thread at a time.
Capture& capture() {
  static Win32Capture family;
  return family;
}

}  // namespace zavo::platform::win32
