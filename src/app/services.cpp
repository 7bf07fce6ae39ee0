#include "app/services.h"

#include "renderer/renderer_host.h"
#include "window_migration/window_migration.h"

namespace zavo::app {

mapping::SessionServices session_services(platform::Platform& platform) {
  return {&platform, &renderer::unavailable_renderer_host(),
          &window_migration::idle_window_migration()};
}

mapping::SessionServices default_session_services() {
  return session_services(platform::default_platform());
}

}  // namespace zavo::app
