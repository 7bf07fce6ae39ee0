/*
 * Runs one mirroring session from set-up to stop. `set_up` checks the request and builds the GPU
 * objects, then `run` loops: it waits for a desktop frame, gives it to `handle`, and hands it back
 * to the duplication. Drawn frames end in `present_new` and repeats in `static_refresh`; both
 * count the present and move `last_present_`, which paces the next wait and repeat.
 * `source_.holds_previous` and `retained_current_` record what the two kept textures contain, so
 * each drawing path has to update them before the next frame may be copied or drawn in parts. The
 * first error ends the loop and becomes the result.
 */
#include "gpu_renderer/duplication_mirror.h"

#include <optional>
#include <string>

#include "base/text.h"
#include "diagnostics/log.h"
#include "gpu_renderer/frame_planner.h"
#include "gpu_sampling/gpu_error.h"
#include "gpu_sampling/sampling_pipeline.h"

namespace zavo::gpu_renderer {
namespace {

using gpu_sampling::gpu_api_error;
using gpu_sampling::gpu_other;
using gpu_sampling::hresult_failed;
using gpu_sampling::made;
using gpu_sampling::SamplingTarget;
using platform::Capture;
using platform::GpuHandle;
using platform::GpuObject;
using renderer::GpuError;

// What a present needs. `retained` is set only for static refresh or quality sampling; without it,
// the picture must already be in `back_buffer` when the present is made.
struct Presenter {
  std::optional<SamplingTarget> retained;
  GpuObject device;
  GpuObject context;
  GpuObject swap_chain;
  GpuObject back_view;
  GpuObject back_buffer;
};

// With a retained texture, the back buffer is overwritten from it first, so the same call shows a
// picture just drawn there or repeats the last one. `sync` is the present's sync interval:
// `present_new` passes 1 to wait for a vertical blank, `static_refresh` passes 0 not to wait.
Status<GpuError> present_frame(Capture& c, Presenter& p, std::uint32_t sync) {
  if (p.retained) c.copy_resource(p.context.get(), p.back_buffer.get(), p.retained->texture.get());
  if (auto presented = c.present(p.swap_chain.get(), sync, 0); !presented) {
    return fail(gpu_api_error("IDXGISwapChain::Present", presented.error()));
  }
  return {};
}

// Lets `decide_copy` read the change lists without knowing about the GPU. The lists belong to the
// frame currently acquired, so an instance is built for each copied frame and must not be used
// after `release_frame`.
class DuplicationMetadata final : public FrameMetadata {
 public:
  DuplicationMetadata(Capture& capture, GpuHandle duplication)
      : capture_(capture), duplication_(duplication) {}
  Result<std::uint32_t, platform::HResult> move_rects(std::span<std::uint8_t> buffer) override {
    return capture_.frame_move_rects(duplication_, buffer);
  }
  Result<std::uint32_t, platform::HResult> dirty_rects(std::span<std::uint8_t> buffer) override {
    return capture_.frame_dirty_rects(duplication_, buffer);
  }

 private:
  Capture& capture_;
  GpuHandle duplication_;
};

// Our copy of the desktop picture. The size fields mean something only while `texture` is set;
// `release` leaves them as they are, and `ensure_source_texture` tests the texture before
// comparing them.
struct SourceTexture {
  GpuObject texture;
  GpuObject view;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // True once the texture holds the complete picture of the frame before. Copying only the changed
  // rectangles is correct only then; otherwise old pixels would remain outside them.
  bool holds_previous = false;
  void release() {
    view.reset();
    texture.reset();
    holds_previous = false;
  }
};

// `Unknown` is only the starting value, so the first mode that is reported differs from it and
// gets logged.
enum class SourceMode { Unknown, Direct, Copied };

// Holds references to the services, request, stop flag and accounting, so all of them must outlive
// it. It is made for a single call of `run`.
class Mirror {
 public:
  Mirror(const MirrorServices& services, const renderer::DrawRequest& request,
         const std::atomic<bool>& stop, renderer::FrameAccounting& accounting)
      : services_(services),
        capture_(*services.capture),
        request_(request),
        stop_(stop),
        accounting_(accounting) {}

  // Returns success only through the stop flag, seen here or in `handle`. Every other return
  // carries the error of the step that failed; nothing is retried.
  Status<GpuError> run() {
    if (auto set_up = this->set_up(); !set_up) return set_up;
    for (;;) {
      if (stop_.load()) return {};
      const platform::Instant now = services_.clock->now();
      // The wait is never longer than 50 ms, so the stop flag is looked at regularly even when the
      // desktop doesn't change. With static refresh it is shortened to end when the next repeat is
      // due.
      const std::uint32_t timeout =
          acquire_timeout_ms(request_.rendering.static_refresh, last_present_, interval_, now);
      const platform::AcquiredFrame frame =
          capture_.acquire_next_frame(duplication_.get(), timeout);
      // Ownership is taken before the code is examined, so the resource is released on the failing
      // paths as well.
      GpuObject resource(capture_, frame.resource);
      // A time-out means no frame was acquired, so this branch must not reach `release_frame`. The
      // stop flag is read again because it may have been set during the wait.
      if (frame.code == gpu_sampling::k_dxgi_error_wait_timeout) {
        resource.reset();
        if (refresh_due() && !stop_.load()) {
          if (auto refreshed = static_refresh(); !refreshed) return refreshed;
        }
        continue;
      }
      if (hresult_failed(frame.code)) {
        return fail(gpu_api_error("IDXGIOutputDuplication::AcquireNextFrame", frame.code));
      }
      // The outcome is kept until the frame has been given back, so a frame whose drawing failed
      // is released too. `handle` has dropped its own texture interface and view by the time it
      // returns, and `resource` is the last reference to let go before `release_frame`.
      auto handled = handle(frame, resource);
      resource.reset();
      (void)capture_.release_frame(duplication_.get());
      if (!handled) return fail(std::move(handled.error()));
      if (*handled) return {};
    }
  }

 private:
  // The order matters: the output decides the adapter, the adapter the device, and the device is
  // needed by the duplication, the swap chain and the textures. Members filled before a failure
  // are released with the `Mirror`.
  Status<GpuError> set_up() {
    if (request_.window == 0) return fail(gpu_other("GPU renderer target HWND is null"));
    if (request_.target_width == 0 || request_.target_height == 0) {
      return fail(gpu_other("GPU renderer target dimensions must be non-zero"));
    }
    const platform::ScreenRect& src = request_.source;
    if (src.empty()) {
      return fail(gpu_other("GPU renderer source rectangle is empty"));
    }
    statistics_ =
        copy_statistics_requested(services_.environment->variable("ZAVO_RENDER_COPY_MODE"));

    auto factory = made(capture_, capture_.create_dxgi_factory1(), "CreateDXGIFactory1");
    if (!factory) return fail(std::move(factory.error()));
    if (auto found = find_output(*factory); !found) return found;
    // This factory only serves the search. The swap chain below is made by the factory that is the
    // parent of the chosen adapter.
    factory->reset();

    // Listed in order of preference: 11_1 is tried before 11_0.
    const std::uint32_t levels[] = {platform::k_feature_level_11_1, platform::k_feature_level_11_0};
    // The device has to be created on the adapter that drives the output, since an output can't be
    // duplicated with a device of another adapter.
    auto device = capture_.create_device(adapter_.get(), platform::k_create_device_bgra_support,
                                         levels, true);
    if (!device) return fail(gpu_api_error("D3D11CreateDevice", device.error()));
    presenter_.device = GpuObject(capture_, device->device);
    presenter_.context = GpuObject(capture_, device->context);
    if (!presenter_.device) return fail(gpu_other("D3D11 returned no device"));
    if (!presenter_.context) return fail(gpu_other("D3D11 returned no immediate context"));

    auto duplication =
        made(capture_, capture_.duplicate_output(output1_.get(), presenter_.device.get()),
             "IDXGIOutput1::DuplicateOutput");
    if (!duplication) return fail(std::move(duplication.error()));
    duplication_ = std::move(*duplication);

    auto factory2 = made(capture_, capture_.adapter_factory2(adapter_.get()),
                         "IDXGIAdapter::GetParent(IDXGIFactory2)");
    if (!factory2) return fail(std::move(factory2.error()));
    platform::SwapChainDesc1 desc;
    desc.width = request_.target_width;
    desc.height = request_.target_height;
    desc.format = platform::k_format_b8g8r8a8_unorm;
    desc.buffer_usage = platform::k_usage_render_target_output;
    // Two is the smallest count that the flip model accepts.
    desc.buffer_count = 2;
    desc.scaling = platform::k_scaling_stretch;
    desc.swap_effect = platform::k_swap_effect_flip_discard;
    desc.alpha_mode = platform::k_alpha_mode_ignore;
    auto swap_chain = made(capture_,
                           capture_.create_swap_chain_for_hwnd(
                               factory2->get(), presenter_.device.get(), request_.window, desc),
                           "IDXGIFactory2::CreateSwapChainForHwnd");
    if (!swap_chain) return fail(std::move(swap_chain.error()));
    presenter_.swap_chain = std::move(*swap_chain);
    // Keeps DXGI from switching the window to full screen on Alt+Enter. The call has to go to the
    // factory that made the swap chain.
    if (auto associated = capture_.make_window_association(factory2->get(), request_.window,
                                                           platform::k_mwa_no_alt_enter);
        !associated) {
      return fail(gpu_api_error("IDXGIFactory::MakeWindowAssociation", associated.error()));
    }
    // In Direct3D 11, index 0 of a flip-discard chain stands for the current back buffer after
    // each present, so this one buffer and its view serve the whole session.
    auto back = made(capture_, capture_.swap_chain_buffer(presenter_.swap_chain.get(), 0),
                     "IDXGISwapChain::GetBuffer");
    if (!back) return fail(std::move(back.error()));
    presenter_.back_buffer = std::move(*back);
    auto back_view = made(
        capture_,
        capture_.create_render_target_view(presenter_.device.get(), presenter_.back_buffer.get()),
        "ID3D11Device::CreateRenderTargetView", "D3D11 returned no RTV");
    if (!back_view) return fail(std::move(back_view.error()));
    presenter_.back_view = std::move(*back_view);

    // Settled once for the session. It has to come before the pipeline, which is built for the
    // mode, and before the choice whether a retained texture is needed.
    high_performance_ = resolve_high_performance_sampling(
        request_.rendering.high_performance_sampling, capture_, services_.sampling_default);
    auto pipeline = gpu_sampling::create_sampling_pipeline(
        {&capture_, presenter_.device.get(), presenter_.context.get(), services_.shaders},
        high_performance_);
    if (!pipeline) return fail(std::move(pipeline.error()));
    pipeline_.emplace(std::move(*pipeline));
    // Static refresh needs a picture that outlives its present, and quality sampling needs one to
    // redraw in parts. High-performance sampling without static refresh draws into the back buffer
    // alone and saves the texture.
    if (request_.rendering.static_refresh || !high_performance_) {
      auto retained = gpu_sampling::create_sampling_target(
          capture_, presenter_.device.get(), request_.target_width, request_.target_height,
          platform::k_format_b8g8r8a8_unorm);
      if (!retained) return fail(std::move(retained.error()));
      presenter_.retained.emplace(std::move(*retained));
    }
    interval_ = static_refresh_interval(request_.refresh_millihz);
    // Starts the first statistics period now; with the default value the first report would not
    // wait for a full period.
    stats_.last_report = services_.clock->now();
    return {};
  }

  // Walks every output of every adapter until the desktop coordinates equal the source rectangle
  // exactly; an overlap or a containing output doesn't count. On a match the output, its
  // `IDXGIOutput1` and its adapter move into the members together. "Not found" is the normal end
  // of each enumeration, while any other error aborts the search even if a later output might
  // match.
  Status<GpuError> find_output(GpuObject& factory) {
    const platform::ScreenRect& src = request_.source;
    for (std::uint32_t a = 0;; ++a) {
      auto adapter = capture_.enum_adapters1(factory.get(), a);
      if (!adapter) {
        if (adapter.error() == gpu_sampling::k_dxgi_error_not_found) break;
        return fail(gpu_sampling::check_hresult("IDXGIFactory1::EnumAdapters1", adapter.error()));
      }
      // An enumeration that succeeds without its object reports code 0.
      if (*adapter == 0) {
        return fail(gpu_sampling::check_hresult("IDXGIFactory1::EnumAdapters1", 0));
      }
      GpuObject candidate(capture_, *adapter);
      for (std::uint32_t o = 0;; ++o) {
        auto output = capture_.enum_outputs(candidate.get(), o);
        if (!output) {
          if (output.error() == gpu_sampling::k_dxgi_error_not_found) break;
          return fail(gpu_api_error("IDXGIAdapter::EnumOutputs", output.error()));
        }
        if (*output == 0) return fail(gpu_api_error("IDXGIAdapter::EnumOutputs", 0));
        GpuObject out(capture_, *output);
        auto desc = capture_.output_desktop_coordinates(out.get());
        if (!desc) return fail(gpu_api_error("IDXGIOutput::GetDesc", desc.error()));
        // `out` is released here and the search goes on with the next output of the same adapter.
        if (*desc != src) continue;
        auto output1 =
            made(capture_, capture_.query_output1(out.get()),
                 "IDXGIOutput::QueryInterface(IDXGIOutput1)", nullptr, gpu_sampling::k_e_pointer);
        if (!output1) return fail(std::move(output1.error()));
        output_ = std::move(out);
        output1_ = std::move(*output1);
        adapter_ = std::move(candidate);
        return {};
      }
    }
    return fail(gpu_other("no DXGI output matches source rectangle (" + to_decimal(src.left) +
                          ", " + to_decimal(src.top) + ")-(" + to_decimal(src.right) + ", " +
                          to_decimal(src.bottom) + ")"));
  }

  // False until a first picture was presented, as there is nothing to repeat before.
  // `static_refresh` relies on this when it dereferences `last_present_`.
  bool refresh_due() const {
    return request_.rendering.static_refresh && last_present_ &&
           services_.clock->now() - *last_present_ >= interval_;
  }

  // Called after a present succeeded, so failed presents aren't counted. An accounting error ends
  // the session like a GPU error.
  Status<GpuError> count() {
    if (auto counted = renderer::count_presented_frame(accounting_); !counted) {
      return fail(gpu_other(counted.error()));
    }
    return {};
  }

  // Shows the retained picture again; call it only when `refresh_due` holds. The time is advanced
  // along the refresh grid rather than set to now, so that late wake-ups don't add up: with a 10
  // ms interval, a last present at 100 and a repeat at 113, it becomes 110 and the next repeat is
  // due at 120, not 123.
  Status<GpuError> static_refresh() {
    if (auto presented = present_frame(capture_, presenter_, 0); !presented) return presented;
    if (auto counted = count(); !counted) return counted;
    last_present_ = advance_static_refresh(*last_present_, interval_, services_.clock->now());
    return {};
  }

  // Shows a new picture. With `via_retained` the picture is in the retained texture and is copied
  // over first; otherwise it must already be in the back buffer. The refresh grid restarts at this
  // present.
  Status<GpuError> present_new(bool via_retained) {
    if (via_retained) {
      if (auto presented = present_frame(capture_, presenter_, 1); !presented) return presented;
    } else if (auto presented = capture_.present(presenter_.swap_chain.get(), 1, 0); !presented) {
      return fail(gpu_api_error("IDXGISwapChain::Present", presented.error()));
    }
    if (auto counted = count(); !counted) return counted;
    last_present_ = services_.clock->now();
    return {};
  }

  void log_source_mode(SourceMode mode) {
    if (mode == logged_mode_) return;
    logged_mode_ = mode;
    diagnostics::log_event(diagnostics::Level::Info, "renderer", "legacy-source", std::nullopt,
                           mode == SourceMode::Direct
                               ? "sampling acquired desktop texture directly; source copy bypassed"
                               : "using copied desktop texture (full-copy requested or direct SRV "
                                 "unavailable)");
  }

  // True when the stop flag ended the frame. A new frame takes one of three paths: passed
  // through when it already has the window's size in high-performance sampling, sampled straight
  // from the duplicated texture when that texture can be read, else copied into a texture of our
  // own (whole or by its changed rectangles) and sampled from there.
  Result<bool, GpuError> handle(const platform::AcquiredFrame& frame, GpuObject& resource) {
    if (stop_.load()) return true;
    // A zero present time means the desktop picture is unchanged, for example when only the
    // pointer moved. The repeat is checked here as well, because a steady run of such frames would
    // keep the acquire from timing out and so hold back the refresh. Before the first present the
    // frame is drawn all the same, so that the window gets a picture.
    if (frame.last_present_time == 0 && last_present_) {
      if (refresh_due()) {
        if (auto refreshed = static_refresh(); !refreshed)
          return fail(std::move(refreshed.error()));
      }
      return false;
    }
    if (!resource) return fail(gpu_other("Desktop Duplication returned no texture"));
    auto captured =
        made(capture_, capture_.query_texture_2d(resource.get()),
             "IDXGIResource::QueryInterface(ID3D11Texture2D)", nullptr, gpu_sampling::k_e_pointer);
    if (!captured) return fail(std::move(captured.error()));
    const platform::TextureDesc desc = capture_.texture_desc_of(captured->get());
    // The back buffer, the retained texture and our source copy all rely on this one format; a
    // resource copy doesn't convert between formats.
    if (desc.format != platform::k_format_b8g8r8a8_unorm) {
      return fail(
          gpu_other("unsupported Desktop Duplication texture format " + to_decimal(desc.format)));
    }
    if (passes_through(desc)) {
      if (auto presented = present_passed_through(captured->get(), desc); !presented)
        return fail(std::move(presented.error()));
      return false;
    }
    // A false answer means nothing was drawn or presented, so the frame can still take the copying
    // path below.
    if (high_performance_) {
      auto sampled = present_sampled_directly(captured->get(), desc);
      if (!sampled) return fail(std::move(sampled.error()));
      if (*sampled) return false;
    }
    if (auto presented = present_copied(frame, captured->get(), desc); !presented)
      return fail(std::move(presented.error()));
    return false;
  }

  // A whole-resource copy needs both textures to agree in size, mip levels, array size and
  // sampling; the format was checked by `handle`.
  bool passes_through(const platform::TextureDesc& desc) const {
    return high_performance_ && desc.width == request_.target_width &&
           desc.height == request_.target_height && desc.mip_levels == 1 && desc.array_size == 1 &&
           desc.sample_count == 1 && desc.sample_quality == 0;
  }

  Status<GpuError> present_passed_through(GpuHandle captured, const platform::TextureDesc& desc) {
    const platform::GpuHandle context = presenter_.context.get();
    // The retained texture has to receive the picture too, or the next static refresh would show
    // an older one.
    if (presenter_.retained) {
      capture_.copy_resource(context, presenter_.retained->texture.get(), captured);
      capture_.copy_resource(context, presenter_.back_buffer.get(),
                             presenter_.retained->texture.get());
    } else {
      capture_.copy_resource(context, presenter_.back_buffer.get(), captured);
    }
    // Our source copy missed this frame and is out of date. Dropping it makes the next copied
    // frame start with a whole copy instead of patching old pixels.
    source_.release();
    if (auto presented = present_new(false); !presented) return presented;
    count_pass_through(stats_, desc.width, desc.height);
    (void)log_dirty_copy_stats(stats_, !request_.rendering.full_frame_copy, statistics_, desc.width,
                               desc.height, services_.clock->now());
    retained_current_ = false;
    return {};
  }

  // Whether the frame was drawn from a view on the duplicated texture itself; false (and nothing
  // drawn) when a full copy is asked for or the texture cannot be read by a shader.
  Result<bool, GpuError> present_sampled_directly(GpuHandle captured,
                                                  const platform::TextureDesc& desc) {
    GpuObject direct;
    if (!request_.rendering.full_frame_copy &&
        (desc.bind_flags & platform::k_bind_shader_resource) != 0) {
      // A view that can't be created is not an error here; `direct` stays empty and the frame is
      // copied instead.
      auto view = capture_.create_shader_resource_view(presenter_.device.get(), captured);
      if (view && *view != 0) direct = GpuObject(capture_, *view);
    }
    log_source_mode(direct ? SourceMode::Direct : SourceMode::Copied);
    if (!direct) return false;
    // As in a pass-through, our copy doesn't get this frame, so it must not serve as the base for
    // changed rectangles later.
    source_.release();
    const GpuHandle output =
        presenter_.retained ? presenter_.retained->target_view.get() : presenter_.back_view.get();
    // Without regions the passes redraw the whole target. This path doesn't read the change lists
    // and adds nothing to the copy statistics.
    if (auto drawn = gpu_sampling::run_sampling_passes(
            *pipeline_, direct.get(), {desc.width, desc.height}, output,
            {request_.target_width, request_.target_height}, std::nullopt);
        !drawn) {
      return fail(std::move(drawn.error()));
    }
    if (auto presented = present_new(presenter_.retained.has_value()); !presented)
      return fail(std::move(presented.error()));
    retained_current_ = false;
    return true;
  }

  // Our own copy of the source, made anew when the frame's size changed; whether it was.
  Result<bool, GpuError> ensure_source_texture(const platform::TextureDesc& desc) {
    // The format needn't be compared, because `handle` lets only one through.
    if (source_.texture && source_.width == desc.width && source_.height == desc.height)
      return false;
    source_.release();
    // Keeps the frame's size, format, mip levels and sampling so that a whole-resource copy is
    // allowed, and replaces the usage and flags with those of an ordinary texture that shaders can
    // read.
    platform::TextureDesc own = desc;
    own.usage = platform::k_usage_default;
    own.bind_flags = platform::k_bind_shader_resource;
    own.cpu_access_flags = 0;
    own.misc_flags = 0;
    auto texture = made(capture_, capture_.create_texture_2d(presenter_.device.get(), own),
                        "ID3D11Device::CreateTexture2D", "D3D11 returned no texture");
    if (!texture) return fail(std::move(texture.error()));
    auto view = made(capture_,
                     capture_.create_shader_resource_view(presenter_.device.get(), texture->get()),
                     "ID3D11Device::CreateShaderResourceView", "D3D11 returned no SRV");
    if (!view) return fail(std::move(view.error()));
    // The members are set only after both objects exist, so a failure leaves `source_` empty
    // rather than half filled.
    source_.texture = std::move(*texture);
    source_.view = std::move(*view);
    source_.width = desc.width;
    source_.height = desc.height;
    return true;
  }

  // Brings our source copy up to date, samples it and presents. The flags describing the kept
  // textures are raised only at the end, after the present succeeded.
  Status<GpuError> present_copied(const platform::AcquiredFrame& frame, GpuHandle captured,
                                  const platform::TextureDesc& desc) {
    const bool full_copy = request_.rendering.full_frame_copy;
    const platform::GpuHandle context = presenter_.context.get();
    auto fresh = ensure_source_texture(desc);
    if (!fresh) return fail(std::move(fresh.error()));
    DuplicationMetadata metadata(capture_, duplication_.get());
    // A new texture, one without the previous picture, or a requested full copy forces a whole
    // copy. If the decision is `Nothing`, neither branch below runs, since the texture already
    // equals the frame.
    const CopyDecision decision =
        decide_copy(*fresh || !source_.holds_previous || full_copy,
                    frame.total_metadata_buffer_size, desc.width, desc.height, metadata, buffers_);
    if (decision.kind == CopyDecision::Kind::Whole) {
      capture_.copy_resource(context, source_.texture.get(), captured);
    } else if (decision.kind == CopyDecision::Kind::Rectangles) {
      // Each rectangle keeps its position. `decide_copy` has rejected negative edges, so the casts
      // don't change the values.
      for (const platform::ScreenRect& r : decision.regions) {
        capture_.copy_subresource_region(context, source_.texture.get(),
                                         static_cast<std::uint32_t>(r.left),
                                         static_cast<std::uint32_t>(r.top), captured, r);
      }
    }
    count_copy(stats_, decision, desc.width, desc.height);

    // A flip-model back buffer keeps nothing after its present, so a picture that is needed
    // again is drawn into the retained texture and copied to the back buffer from there: with
    // static refresh, which presents the last picture again, and in quality sampling when only
    // parts of the frame changed, so that the next frame's passes redraw only its changed
    // rectangles over the picture the retained texture still holds. Any other frame goes
    // straight to the back buffer.
    const platform::ScreenRect whole{0, 0, static_cast<std::int32_t>(desc.width),
                                     static_cast<std::int32_t>(desc.height)};
    const bool to_retained =
        presenter_.retained &&
        (request_.rendering.static_refresh ||
         (!high_performance_ && decision.regions_known &&
          std::ranges::find(decision.regions, whole) == decision.regions.end()));
    // Has to come before the regions are chosen: a back buffer has no earlier picture to build on,
    // so drawing into it must cover everything.
    if (!to_retained) retained_current_ = false;
    std::optional<std::span<const platform::ScreenRect>> regions;
    // Take quality sampling without static refresh. Frame 1 is copied whole with unknown regions
    // and drawn to the back buffer. Frame 2 changes one small rectangle and goes to the retained
    // texture, but in full, as that doesn't hold frame 1. Frame 3 changes another and redraws only
    // that part.
    if (!high_performance_ && retained_current_ && decision.regions_known) {
      regions = std::span<const platform::ScreenRect>(decision.regions);
    }
    const GpuHandle output =
        to_retained ? presenter_.retained->target_view.get() : presenter_.back_view.get();
    if (auto drawn = gpu_sampling::run_sampling_passes(
            *pipeline_, source_.view.get(), {desc.width, desc.height}, output,
            {request_.target_width, request_.target_height}, regions);
        !drawn) {
      return fail(std::move(drawn.error()));
    }
    if (auto presented = present_new(to_retained); !presented) return presented;
    (void)log_dirty_copy_stats(stats_, !full_copy, statistics_, desc.width, desc.height,
                               services_.clock->now());
    source_.holds_previous = true;
    // False after a draw to the back buffer, because the retained texture then lacks this frame's
    // changes.
    retained_current_ = to_retained;
    return {};
  }

  const MirrorServices& services_;
  Capture& capture_;
  const renderer::DrawRequest& request_;
  const std::atomic<bool>& stop_;
  renderer::FrameAccounting& accounting_;

  // Released in reverse: the region buffers and the source texture first, the output and its
  // adapter last.
  GpuObject adapter_;
  GpuObject output_;
  GpuObject output1_;
  std::optional<gpu_sampling::SamplingPipeline> pipeline_;
  Presenter presenter_;
  GpuObject duplication_;
  SourceTexture source_;
  MetadataBuffers buffers_;

  bool statistics_ = false;
  bool high_performance_ = true;
  platform::Duration interval_{};
  // Empty until the first present. After a repeat it holds a point of the refresh grid, which may
  // lie before the actual present.
  std::optional<platform::Instant> last_present_;
  // Whether the retained texture shows the frame just before the next one; this alone permits a
  // partial redraw.
  bool retained_current_ = false;
  SourceMode logged_mode_ = SourceMode::Unknown;
  DirtyCopyStats stats_;
};

}  // namespace

Status<GpuError> render_mirror(const MirrorServices& services, const renderer::DrawRequest& request,
                               const std::atomic<bool>& stop,
                               renderer::FrameAccounting& accounting) {
  Mirror mirror(services, request, stop, accounting);
  return mirror.run();
}

renderer::RenderMirror gpu_render_mirror(MirrorServices services) {
  // The services are captured by value, but they are only pointers, so what they point to must
  // outlive the returned callable.
  return [services](const renderer::DrawRequest& request, const std::atomic<bool>& stop,
                    renderer::FrameAccounting& accounting) {
    return render_mirror(services, request, stop, accounting);
  };
}

}  // namespace zavo::gpu_renderer
