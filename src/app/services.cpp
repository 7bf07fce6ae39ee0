#include "app/services.h"

#include <utility>

#include "controller/desktop/monitor_thread.h"
#include "gpu_renderer/duplication_mirror.h"
#include "input/input_mapper.h"
#include "input/mirror_input.h"
#include "renderer/mirror_host.h"
#include "renderer/stand_in_mirror.h"
#include "window_migration/migration_start.h"
#include "window_migration/window_scanner.h"

namespace zavo::app {
namespace {

// The mirror of this build: desktop duplication where the platform has the real one, else a
// mirror that counts frames without presenting any.
renderer::RenderMirror render_mirror(platform::Platform& platform) {
#if defined(ZAVO_DUPLICATED_MIRROR)
  if (platform.capture != nullptr) {
    return gpu_renderer::gpu_render_mirror(
        {platform.capture, platform.environment, platform.clock, nullptr, nullptr});
  }
#endif
  return renderer::stand_in_render_mirror(*platform.clock);
}

}  // namespace

Services::Services(platform::Platform& platform) : platform_(platform) {
  input::MirrorInput* input = &input::inactive_mirror_input();
  if (platform.input && platform.window_manager) {
    auto mapper = std::make_unique<input::InputMapper>(platform);
    input = mapper.get();
    input_mapper_ = std::move(mapper);
  }
  renderer_host_ = std::make_unique<renderer::MirrorRendererHost>(
      renderer::RendererServices{&platform, input, render_mirror(platform)});
  // Its scanners follow the windows that turn up on a target during a mapping.
  window_migration_ = std::make_unique<window_migration::DesktopWindowMigration>(
      platform, window_migration::desktop_window_scanner());
}

Services::~Services() = default;

mapping::SessionServices Services::session_services() const {
  return {&platform_, renderer_host_.get(), window_migration_.get()};
}

controller::ControllerServices Services::controller_services() const {
  return {session_services(), controller::desktop_monitor_starter(platform_), nullptr};
}

}  // namespace zavo::app
