#pragma once
// The host of the mirror renderers: starts one renderer thread per mirror group, waits on the
// caller's thread for its first frame, and stops it through its handle. It writes no log; its
// failures go back to the caller as texts, the renderer's events to the group's sink.
#include <memory>

#include "renderer/mirror_window.h"
#include "renderer/renderer_host.h"

namespace zavo::renderer {

class MirrorRendererHost final : public RendererHost {
 public:
  explicit MirrorRendererHost(RendererServices services) : services_(std::move(services)) {}

  // Blocks until the first frame, a failure, the start no longer being wanted, or 10 seconds on
  // the platform clock; after a failed start also until the renderer has stopped.
  RendererStart start_renderer(const display::DisplayInfo& target, display::DisplayInfo source,
                               RendererErrorSink sink, config::RenderingOptions rendering,
                               StillWanted still_wanted) override;

 private:
  RendererServices services_;
  // Shared with every renderer thread and handle of this host.
  std::shared_ptr<LeftoverClasses> leftover_classes_ = std::make_shared<LeftoverClasses>();
};

}  // namespace zavo::renderer
