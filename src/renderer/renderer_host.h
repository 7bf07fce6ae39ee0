#pragma once
// What a mapping session needs of the mirror renderer: a way to start one for a group, the
// handle of a running one, and the sink through which it reports.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/result.h"
#include "config/model.h"
#include "display/display_info.h"
#include "virtual_display/startup_cancel.h"

namespace zavo::renderer {

// What a renderer reports through its sink.
struct RendererFrameRate {
  std::uint32_t frames_per_second = 0;
  friend bool operator==(const RendererFrameRate&, const RendererFrameRate&) = default;
};
// The renderer lost access to its duplicated desktop after its first frame.
struct RendererTopologyLost {
  friend bool operator==(const RendererTopologyLost&, const RendererTopologyLost&) = default;
};
struct RendererError {
  std::string message;
  friend bool operator==(const RendererError&, const RendererError&) = default;
};
using RendererEvent = std::variant<RendererError, RendererFrameRate, RendererTopologyLost>;

// Every event of one renderer: its errors, frame rates and the loss of its desktop. Safe to call
// from any thread.
using RendererErrorSink = std::function<void(const RendererEvent&)>;

// A running renderer thread. Its owner stops it exactly once.
class RendererHandle {
 public:
  virtual ~RendererHandle() = default;
  // Sets the stop flag and signals the wake event, so that the renderer starts shutting down
  // without being waited for. A failed signal is not reported.
  virtual void signal_stop() = 0;
  // Stops the renderer and waits for its exit report, however long it takes; a renderer that
  // needed more than 2 seconds, or that ended with an error, gives the failure's text.
  virtual Status<std::string> stop() = 0;
};

// Why a renderer did not reach its first frame.
struct RendererStartError {
  enum class Kind { Cancelled, Failed, AccessLost };
  Kind kind = Kind::Failed;
  std::string message;  // Failed, AccessLost
  // Cancelled: what the renderer's own cleanup failed to release, if anything.
  std::optional<std::string> cleanup_failure;
};

using RendererStart = Result<std::shared_ptr<RendererHandle>, RendererStartError>;

// Whether a start is still wanted; asked from the starting thread before it acts on anything.
using StillWanted = std::function<bool()>;

class RendererHost {
 public:
  virtual ~RendererHost() = default;
  // Starts a renderer that shows `source` over `target` and returns once it presented its first
  // frame, failed, or stopped being wanted: here while `still_wanted()` holds (the recovery's
  // start).
  virtual RendererStart start_renderer(const display::DisplayInfo& target,
                                       display::DisplayInfo source, RendererErrorSink sink,
                                       config::RenderingOptions rendering,
                                       StillWanted still_wanted) = 0;
  // The same for a session's start: wanted while `cancel` is clear.
  virtual RendererStart start_for_session(const display::DisplayInfo& target,
                                          display::DisplayInfo source, RendererErrorSink sink,
                                          config::RenderingOptions rendering,
                                          const virtual_display::StartupCancel& cancel) {
    return start_renderer(target, std::move(source), std::move(sink), rendering,
                          [&cancel] { return !cancel.is_cancelled(); });
  }
};

// The host of a build without the mirror renderer: every start fails.
RendererHost& unavailable_renderer_host();

}  // namespace zavo::renderer
