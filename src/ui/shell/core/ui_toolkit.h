#pragma once
// The UI toolkit as the shell's run sees it: the windowing backend, the quick-access window made
// over its model, that window's operations and the event loop that runs until a quit request.
// The Qt toolkit implements it where Qt is found; tests use a fake on a virtual clock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/window_manager.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/ui_loop.h"
#include "win32_flyout/tray_icon.h"

namespace zavo::ui::shell {

// A size in physical pixels.
struct PhysicalSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// The toolkit's window over the model. Its calls run on the UI thread.
class UiWindow {
 public:
  virtual ~UiWindow() = default;
  virtual Status<> show() = 0;
  virtual Status<> hide() = 0;
  virtual bool visible() = 0;
  virtual PhysicalSize physical_size() = 0;
  // The native window handle when it is a Win32 one; none on other windowing systems.
  virtual std::optional<platform::WindowHandle> native_handle() = 0;
  virtual void request_redraw() = 0;
  // Renders the window's content once; the picture is not kept.
  virtual Status<> grab() = 0;
};

// The event loop, with the run that the shell's start ends in.
class UiRunLoop : public UiLoop {
 public:
  // Runs until a quit request; the toolkit's error when the loop fails.
  virtual Status<> run() = 0;
};

// What the window's native attributes get when it is made: rounded corners, no taskbar button,
// opaque.
struct WindowAttributes {
  std::uint32_t corner_preference = platform::k_dwmwcp_default;
  bool taskbar_button = true;
  bool transparent = false;
  friend bool operator==(const WindowAttributes&, const WindowAttributes&) = default;
};
// The flyout's attributes: the given ones with the three changes above.
WindowAttributes flyout_window_attributes(WindowAttributes given);

class UiToolkit {
 public:
  virtual ~UiToolkit() = default;
  // Selects the native windowing backend with its software renderer.
  virtual Status<> select_backend() = 0;
  // Makes the quick-access window over `model`, hidden, with the flyout's attributes applied to
  // its native window before its first show.
  virtual Result<std::shared_ptr<UiWindow>> make_window(
      const std::shared_ptr<QuickAccessWindowModel>& model) = 0;
  virtual std::shared_ptr<UiRunLoop> loop() = 0;
  // The image facility that draws the tray icon from its SVG text.
  virtual win32_flyout::SvgRasterizer svg_rasterizer() = 0;
};

}  // namespace zavo::ui::shell
