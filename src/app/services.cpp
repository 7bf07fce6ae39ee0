#include "app/services.h"

#include <map>
#include <memory>
#include <mutex>

#include "gpu_renderer/render_mirror.h"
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

// One mirror renderer host per platform, for the life of the process.
// Its input mapper is the platform's when the platform has input calls.
renderer::RendererHost& renderer_host(platform::Platform& platform) {
  static std::mutex mutex;
  static std::map<platform::Platform*, std::unique_ptr<input::InputMapper>> mappers;
  static std::map<platform::Platform*, std::unique_ptr<renderer::MirrorRendererHost>> hosts;
  std::lock_guard<std::mutex> held(mutex);
  auto& host = hosts[&platform];
  if (!host) {
    input::MirrorInput* input = &input::inactive_mirror_input();
    if (platform.input && platform.window_manager) {
      auto& mapper = mappers[&platform];
      mapper = std::make_unique<input::InputMapper>(platform);
      input = mapper.get();
    }
    host = std::make_unique<renderer::MirrorRendererHost>(
        renderer::RendererServices{&platform, input, render_mirror(platform)});
  }
  return *host;
}

// One window migration per platform; its scanners follow the windows that turn up on a target
// during a mapping.
window_migration::WindowMigration& window_migration_of(platform::Platform& platform) {
  static std::mutex mutex;
  static std::map<platform::Platform*, std::unique_ptr<window_migration::DesktopWindowMigration>>
      migrations;
  std::lock_guard<std::mutex> held(mutex);
  auto& migration = migrations[&platform];
  if (!migration) {
    migration = std::make_unique<window_migration::DesktopWindowMigration>(
        platform, window_migration::desktop_window_scanner());
  }
  return *migration;
}

}  // namespace

mapping::SessionServices session_services(platform::Platform& platform) {
  return {&platform, &renderer_host(platform), &window_migration_of(platform)};
}

mapping::SessionServices default_session_services() {
  return session_services(platform::default_platform());
}

}  // namespace zavo::app
