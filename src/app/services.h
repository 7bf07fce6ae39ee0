#pragma once
// What the programs compose: the platform of this build, with the mirror renderer and the
// window migration this build has, and the desktop monitor the tray's controller runs.
#include <memory>

#include "controller/controller.h"
#include "input/mirror_input.h"
#include "mapping/start.h"
#include "platform/platform.h"
#include "renderer/renderer_host.h"
#include "window_migration/window_migration.h"

namespace zavo::app {

// This build's renderer host (with its input mapper when the platform has input calls) and
// window migration on one platform. A program makes one for the platform it runs on and passes
// its session services down; they point into it, so it outlives every session started with
// them.
class Services {
 public:
  explicit Services(platform::Platform& platform);
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;
  ~Services();

  mapping::SessionServices session_services() const;
  // The tray's controller on these sessions, with the desktop monitor of this platform and the
  // controller's own recovery.
  controller::ControllerServices controller_services() const;

 private:
  platform::Platform& platform_;
  // Declared before the host, which hands frames to it, so it goes after the host.
  std::unique_ptr<input::MirrorInput> input_mapper_;  // none without input calls
  std::unique_ptr<renderer::RendererHost> renderer_host_;
  std::unique_ptr<window_migration::WindowMigration> window_migration_;
};

}  // namespace zavo::app
