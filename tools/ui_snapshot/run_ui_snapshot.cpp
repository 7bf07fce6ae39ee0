#include "run_ui_snapshot.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include "app/services.h"
#include "config/signals.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_appearance.h"
#include "platform/sim/sim_kernel.h"
#include "ui/qt/qt_ui_toolkit.h"
#include "ui/shell/run_ui.h"

namespace zavo::tools {
namespace {

struct SnapshotOptions {
  std::optional<std::int32_t> page;
  int hold_ms = 0;
  std::string out_path;
};

int failed(const std::string& text) {
  std::fprintf(stderr, "zavo_ui_snapshot: %s\n", text.c_str());
  return 1;
}

namespace shell = ui::shell;

// The Qt toolkit as the shell's run uses it, with the picture taken from inside its event loop:
// once the displays are listed the window is shown, and once it has drawn its first frame and
// then settled, a fresh rendering of it is written out before the loop is asked to quit.
class SnapshotToolkit final : public shell::UiToolkit {
 public:
  SnapshotToolkit(ui::QtUiToolkit& toolkit, const SnapshotOptions& options)
      : toolkit_(toolkit), options_(options) {}

  Status<std::string> select_backend() override { return toolkit_.select_backend(); }
  Result<std::shared_ptr<shell::UiWindow>, std::string> make_window(
      const std::shared_ptr<ui::QuickAccessWindowModel>& model) override {
    auto made = toolkit_.make_window(model);
    if (made) {
      model_ = model;
      window_ = *made;
      wait_for_displays(0);
    }
    return made;
  }
  std::shared_ptr<shell::UiRunLoop> loop() override { return toolkit_.loop(); }
  win32_flyout::SvgRasterizer svg_rasterizer() override { return toolkit_.svg_rasterizer(); }

  const std::string& error() const { return error_; }

 private:
  static constexpr int k_poll_ms = 20;
  static constexpr int k_limit_ms = 10000;
  // Past the window's longest transition that a filled-in state starts (the label colours'
  // 250 ms fade), with room for a late frame.
  static constexpr int k_settle_ms = 400;

  void wait_for_displays(int waited) {
    toolkit_.loop()->single_shot(std::chrono::milliseconds(k_poll_ms), [this, waited] {
      auto model = model_.lock();
      if (!model) return;
      if (model->target_screen_choices().empty()) {
        if (waited >= k_limit_ms) return finish("the display list never reached the window");
        wait_for_displays(waited + k_poll_ms);
        return;
      }
      if (options_.page) model->set_current_page(*options_.page);
      show_and_take();
    });
  }

  void show_and_take() {
    auto window = window_.lock();
    QQuickWindow* quick = nullptr;
    for (QWindow* each : QGuiApplication::topLevelWindows())
      if (auto* candidate = qobject_cast<QQuickWindow*>(each)) quick = candidate;
    if (!window || !quick) return finish("the window is gone");
    QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [this, quick] {
      if (taken_) return;
      taken_ = true;
      const int wait_ms = options_.hold_ms > 0 ? options_.hold_ms : k_settle_ms;
      toolkit_.loop()->single_shot(std::chrono::milliseconds(wait_ms), [this, quick] {
        const QImage picture = quick->grabWindow();
        if (picture.isNull() || !picture.save(QString::fromStdString(options_.out_path), "PNG"))
          return finish("cannot draw or write " + options_.out_path);
        finish("");
      });
    });
    if (auto shown = window->show(); !shown) return finish(shown.error());
    quick->update();
  }

  void finish(std::string error) {
    error_ = std::move(error);
    toolkit_.loop()->quit();
  }

  ui::QtUiToolkit& toolkit_;
  const SnapshotOptions& options_;
  std::weak_ptr<ui::QuickAccessWindowModel> model_;
  std::weak_ptr<shell::UiWindow> window_;
  bool taken_ = false;
  std::string error_ = "the UI ended before its picture was taken";
};

}  // namespace

int run_ui_snapshot(int argc, char** argv, std::optional<std::int32_t> page, bool dark, int hold_ms,
                    const std::string& out_path) {
  const SnapshotOptions options{page, hold_ms, out_path};
  platform::sim::Machine machine;
  platform::sim::attach_displays(machine).load_default();
  platform::sim::attach_appearance(machine).set_apps_use_light_theme(dark ? 0u : 1u);
  platform::Platform& platform = machine.platform();
  app::Services services(platform);
  auto lock = config::claim_tray_host_lock(*platform.kernel);
  if (!lock || !*lock) return failed("the tray host lock is taken");

  ui::QtUiToolkit qt(argc, argv, platform);
  SnapshotToolkit toolkit(qt, options);
  auto ran =
      shell::run_ui(platform, std::move(**lock), false, services.controller_services(), toolkit);
  // The run's two listeners, which the tray never joins, end and are joined before the machine
  // goes.
  config::end_listeners(*platform.kernel);
  if (!ran) return failed(ran.error());
  if (!toolkit.error().empty()) return failed(toolkit.error());
  return 0;
}

}  // namespace zavo::tools
