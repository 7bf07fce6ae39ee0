/*
 * Supplies a fallback host that ignores its arguments, starts no thread and answers at once with a
 * Failed error.
 */
#include "renderer/renderer_host.h"

namespace zavo::renderer {
namespace {

class UnavailableRendererHost final : public RendererHost {
 public:
  RendererStart start_renderer(const display::DisplayInfo&, display::DisplayInfo, RendererErrorSink,
                               config::RenderingOptions, StillWanted) override {
    return fail(RendererStartError{RendererStartError::Kind::Failed,
                                   "the mirror renderer is not available in this build",
                                   {}});
  }
};

}  // namespace

RendererHost& unavailable_renderer_host() {
  // Created on the first call and shared by all callers, who must not delete it.
  static UnavailableRendererHost host;
  return host;
}

}  // namespace zavo::renderer
