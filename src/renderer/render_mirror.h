#pragma once
// What the draw worker hands to the code that duplicates the virtual display and presents it in
// the mirror window, and what that code reports back: its error, and every presented frame
// through the frame accounting.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/channel.h"
#include "base/result.h"
#include "config/model.h"
#include "gpu_sampling/gpu_error.h"
#include "platform/clock.h"
#include "platform/window_manager.h"
#include "renderer/renderer_host.h"

namespace zavo::renderer {

struct DrawRequest {
  platform::WindowHandle window = 0;
  platform::ScreenRect source;  // the virtual display that is duplicated
  std::uint32_t target_width = 0;
  std::uint32_t target_height = 0;
  std::uint32_t refresh_millihz = 0;
  config::RenderingOptions rendering;
};

// What the renderer thread's start channel carries to the waiting start.
struct RendererStartReport {
  enum class Kind { Failed, AccessLost, FirstFramePresented };
  Kind kind = Kind::Failed;
  std::string message;  // Failed, AccessLost
};

// Why duplication or presentation stopped. DeviceLost carries no text.
using GpuError = gpu_sampling::GpuError;

inline constexpr const char* k_device_lost_text = "D3D11 render device was lost";

// The draw worker's per-frame state.
struct FrameAccounting {
  std::uint32_t presented = 0;  // saturating
  bool first_frame_pending = true;
  Sender<RendererStartReport> start_reports;
  platform::Instant window_start{};  // of the current rate window
  RendererErrorSink sink;
  platform::Clock& clock;
};

// Called after every presented frame: reports the first one to the waiting start and the frame
// rate about once a second. Fails with "mapping start was cancelled" when nobody waits for the
// first frame any more.
Status<std::string> count_presented_frame(FrameAccounting& accounting);

// Duplicates and presents until `stop` is set (success), or fails. A failed
// `count_presented_frame` ends it with an Other error carrying that text.
using RenderMirror = std::function<Status<GpuError>(
    const DrawRequest& request, const std::atomic<bool>& stop, FrameAccounting& accounting)>;

}  // namespace zavo::renderer
