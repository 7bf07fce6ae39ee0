// zavo_ui_snapshot --page N --state S.json --scheme dark|light --out x.png
//
// Builds the quick-access window over a fresh model, applies the state (window properties by
// name, see ui/model/window_state_json.h), then `current_page` N, draws it with the software
// renderer on a simulated desktop of the given colour scheme and writes the 384 × 544 picture.
// --state and --page are optional. With --gallery FILE.qml the picture is of that markup (an
// Item of the window's module, such as the controls gallery) instead of the window, and with
// --focus NAME the keyboard focus on its item of that object name. Exit code 0, 1
// on a failure (said on standard error), 2 on a usage error.
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/sim/machine.h"
#include "platform/sim/sim_appearance.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/model/window_state_json.h"
#include "ui/qt/quick_access_window.h"
#include "ui/qt/theme.h"

namespace {

constexpr const char* k_usage =
    "usage: zavo_ui_snapshot [--page <0-5>] [--state <state.json>] [--gallery <markup.qml> "
    "[--focus <name>]] --scheme dark|light --out <picture.png>\n";

struct Options {
  std::optional<std::int32_t> page;
  std::string state_path;
  std::string gallery_path;
  std::string focus_name;
  bool dark = false;
  std::string out_path;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  bool scheme_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view value = argv[++i];
    if (flag == "--page") {
      std::int32_t page = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), page);
      if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
      options.page = page;
    } else if (flag == "--state") {
      options.state_path = value;
    } else if (flag == "--gallery") {
      options.gallery_path = value;
    } else if (flag == "--focus") {
      options.focus_name = value;
    } else if (flag == "--scheme" && (value == "dark" || value == "light")) {
      options.dark = value == "dark";
      scheme_given = true;
    } else if (flag == "--out") {
      options.out_path = value;
    } else {
      return std::nullopt;
    }
  }
  if (!scheme_given || options.out_path.empty()) return std::nullopt;
  return options;
}

int failed(const std::string& text) {
  std::fprintf(stderr, "zavo_ui_snapshot: %s\n", text.c_str());
  return 1;
}

bool save(QQuickWindow& window, const std::string& path) {
  window.show();
  const QImage picture = window.grabWindow();
  return !picture.isNull() && picture.save(QString::fromStdString(path), "PNG");
}

// The gallery markup in a plain 384 × 544 window of the page colour.
int draw_gallery(QQmlEngine& engine, const Options& options) {
  QQmlComponent component(&engine,
                          QUrl::fromLocalFile(QString::fromStdString(options.gallery_path)));
  std::unique_ptr<QObject> made(component.create());
  auto* item = qobject_cast<QQuickItem*>(made.get());
  if (!item) return failed(component.errorString().trimmed().toStdString());
  QQuickWindow window;
  window.resize(384, 544);
  window.setColor(options.dark ? QColor(0x2A, 0x28, 0x2D) : QColor(0xF8, 0xF3, 0xF9));
  item->setParentItem(window.contentItem());
  item->setSize(QSizeF(384, 544));
  if (!options.focus_name.empty()) {
    auto* focused = item->findChild<QQuickItem*>(QString::fromStdString(options.focus_name));
    if (!focused) return failed("the gallery has no item " + options.focus_name);
    window.show();
    window.requestActivate();
    QCoreApplication::processEvents();
    focused->forceActiveFocus(Qt::TabFocusReason);
    // Let the state layers ease in (100 ms) before the picture.
    QEventLoop settle;
    QTimer::singleShot(250, &settle, &QEventLoop::quit);
    settle.exec();
  }
  if (!save(window, options.out_path)) return failed("cannot draw or write " + options.out_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fputs(k_usage, stderr);
    return 2;
  }

  zavo::ui::QuickAccessWindowModel model;
  if (!options->state_path.empty()) {
    std::ifstream file(options->state_path, std::ios::binary);
    if (!file) return failed("cannot read " + options->state_path);
    std::ostringstream text;
    text << file.rdbuf();
    if (auto applied = zavo::ui::apply_window_state(text.str(), model); !applied)
      return failed(options->state_path + ": " + applied.error().text());
  }
  if (options->page) model.set_current_page(*options->page);

  zavo::ui::select_ui_backend();
  QGuiApplication application(argc, argv);
  zavo::platform::sim::Machine machine;
  auto& appearance = zavo::platform::sim::attach_appearance(machine);
  appearance.set_apps_use_light_theme(options->dark ? 0u : 1u);
  auto theme_source = zavo::ui::make_platform_theme_source(appearance);

  QQmlEngine engine;
  zavo::ui::prepare_quick_access_engine(engine);
  zavo::ui::Theme::of(engine).set_source(theme_source.get());
  if (!options->gallery_path.empty()) {
    const int result = draw_gallery(engine, *options);
    zavo::ui::Theme::of(engine).set_source(nullptr);
    return result;
  }
  auto window = zavo::ui::new_quick_access_window(engine, model);
  if (!window) return failed(window.error());

  if (!save((*window)->window(), options->out_path))
    return failed("cannot draw or write " + options->out_path);
  zavo::ui::Theme::of(engine).set_source(nullptr);
  return 0;
}
