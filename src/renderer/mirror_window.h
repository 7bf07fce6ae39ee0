#pragma once
// The renderer thread's part: the mirror window over the target display, the input mapper on
// it, and the render loop that keeps its messages flowing while the draw worker presents.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "config/model.h"
#include "display/display_info.h"
#include "input/mirror_input.h"
#include "platform/kernel_objects.h"
#include "platform/platform.h"
#include "renderer/render_mirror.h"
#include "renderer/renderer_host.h"

namespace zavo::renderer {

// What one renderer is given; it owns these from its start on.
struct RendererRequest {
  display::DisplayInfo target;  // the physical display the window covers
  display::DisplayInfo source;  // the virtual display that is shown
  config::RenderingOptions rendering;
  RendererErrorSink sink;
};

// How the window and its loop ended.
struct RendererOutcome {
  enum class Kind { Failed, AccessLost, Stopped };
  Kind kind = Kind::Stopped;
  std::string message;  // Failed, AccessLost
  // What the teardown after the loop could not put back, whichever way the loop ended.
  std::optional<std::string> cleanup_failure;
};

// The mirror window classes a teardown could not unregister: the window outlived a failed
// DestroyWindow (the system destroys it when its thread ends), or the unregistration itself
// failed. Whoever joins a renderer thread unregisters them again.
//
// Thread safety: every member may be called from any thread.
class LeftoverClasses {
 public:
  void add(std::string name, platform::ModuleHandle module);
  // Unregisters each again; one that still fails stays for the next time.
  void unregister_again(platform::WindowManager& windows);

 private:
  struct Entry {
    std::string name;
    platform::ModuleHandle module = 0;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

// What renderers run on.
struct RendererServices {
  platform::Platform* platform = nullptr;  // its window manager, kernel objects and clock
  input::MirrorInput* input = nullptr;
  RenderMirror render_mirror;
};

// The target's refresh in millihertz; 60000 when either part is unknown (0).
std::uint32_t refresh_millihz(const display::DisplayInfo& target);

// Creates the mirror window, installs the input mapper, runs the render loop and tears all of
// it down again. Returns after the window has been destroyed; a class it could not unregister
// goes to `leftovers`.
RendererOutcome run_renderer_window(const RendererServices& services,
                                    const RendererRequest& request, std::atomic<bool>& stop,
                                    platform::Event& wake,
                                    const Sender<RendererStartReport>& start_reports,
                                    LeftoverClasses& leftovers);

}  // namespace zavo::renderer
