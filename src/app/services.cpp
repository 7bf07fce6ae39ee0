#include "app/services.h"

#include <map>
#include <memory>
#include <mutex>

#include "input/mirror_input.h"
#include "renderer/mirror_host.h"
#include "renderer/stand_in_mirror.h"
#include "window_migration/window_migration.h"

namespace zavo::app {
namespace {

// One mirror renderer host per platform, for the life of the process. Until the desktop
// duplication is built in, its mirrors count frames without presenting any.
renderer::RendererHost& renderer_host(platform::Platform& platform) {
  static std::mutex mutex;
  static std::map<platform::Platform*, std::unique_ptr<renderer::MirrorRendererHost>> hosts;
  std::lock_guard<std::mutex> held(mutex);
  auto& host = hosts[&platform];
  if (!host) {
    host = std::make_unique<renderer::MirrorRendererHost>(
        renderer::RendererServices{&platform, &input::inactive_mirror_input(),
                                   renderer::stand_in_render_mirror(*platform.clock)});
  }
  return *host;
}

}  // namespace

mapping::SessionServices session_services(platform::Platform& platform) {
  return {&platform, &renderer_host(platform), &window_migration::idle_window_migration()};
}

mapping::SessionServices default_session_services() {
  return session_services(platform::default_platform());
}

}  // namespace zavo::app
