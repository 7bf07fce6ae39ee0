#pragma once
// The shell's UI toolkit over Qt Quick: the software renderer, the quick-access window from the
// markup, its window operations and the application's event loop. The application object is
// made here when the program has none yet; the last window closing does not end the loop.
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/platform.h"
#include "ui/shell/core/ui_toolkit.h"
#include "ui/theme/theme_source.h"

class QGuiApplication;
class QQmlEngine;

namespace zavo::ui {

class QtUiToolkit final : public shell::UiToolkit {
 public:
  // The platform's window manager sets the flyout's native attributes where the window is a
  // Win32 one, and its appearance gives the colour scheme; it must outlive the toolkit.
  QtUiToolkit(int& argc, char** argv, platform::Platform& platform);
  ~QtUiToolkit() override;
  QtUiToolkit(const QtUiToolkit&) = delete;
  QtUiToolkit& operator=(const QtUiToolkit&) = delete;

  Status<> select_backend() override;
  Result<std::shared_ptr<shell::UiWindow>> make_window(
      const std::shared_ptr<QuickAccessWindowModel>& model) override;
  std::shared_ptr<shell::UiRunLoop> loop() override;
  win32_flyout::SvgRasterizer svg_rasterizer() override;

  QQmlEngine& engine();

 private:
  platform::WindowManager* windows_;
  std::unique_ptr<QGuiApplication> owned_application_;
  std::unique_ptr<ThemeSource> theme_source_;
  std::unique_ptr<QQmlEngine> engine_;
  std::shared_ptr<shell::UiRunLoop> loop_;
};

}  // namespace zavo::ui
