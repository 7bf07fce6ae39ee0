// zavo_ui_snapshot --page N --state S.json --scheme dark|light --out x.png
//
// Builds the quick-access window over a fresh model, applies the state (window properties by
// name, see ui/model/window_state_json.h), then `current_page` N, draws it with the software
// renderer on a simulated desktop of the given colour scheme and writes the 384 × 544 picture.
// --state and --page are optional. With --focus NAME the keyboard focus is on the window's item
// of that object name (a field shows its caret and what it shows only while focused). With
// --gallery FILE.qml the picture is of that markup (an Item of the window's module, such as the
// controls gallery) shown in the window in place of its pages, so it has the window's font,
// palette and background; --focus then names an item of the gallery, and with --open NAME that
// item's list (`open()`) or menu (the Menu key) is open, with the Down key pressed once so an
// entry is current. With --hold-ms N the window stays shown, and its event loop runs, for N ms
// before the picture (for a tool that reads the window meanwhile, such as a screen reader's view of
// it). Each --set OBJECT.PROPERTY=VALUE writes a property of the window's item of that object name
// after the state and the page, for the parts that keep state of their own (the main view's
// `profiles_menu_open`, `profile_action_mode`, …); VALUE is taken as the property's type
// ("true"/"false" for a flag), and the picture waits for the parts' transitions to end. Exit
// code 0, 1 on a failure (said on standard error), 2 on a usage error.
//
// With --run-ui the window is the tray UI's own: the shell runs on the simulated default machine
// (two displays, nothing stored yet) and fills the window; the picture is taken once the first
// display list has reached it and the shown window has settled (its transitions, such as the
// Start label's fade as the button turns enabled, are over), or after --hold-ms when given.
// --state, --focus, --gallery, --open and --set are refused then, as --open is without
// --gallery: an option a mode would ignore is a usage error.
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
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
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/sim_appearance.h"
#include "run_ui_snapshot.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/model/window_state_json.h"
#include "ui/qt/quick_access_window.h"
#include "ui/qt/theme.h"

namespace {

constexpr const char* k_usage =
    "usage: zavo_ui_snapshot [--page <0-5>] [--state <state.json>] [--focus <name>] "
    "[--gallery <markup.qml> [--open <name>]] [--hold-ms <milliseconds>] "
    "[--set <object>.<property>=<value>]... [--run-ui] --scheme dark|light "
    "--out <picture.png>\n";

struct Assignment {
  std::string object;
  std::string property;
  std::string value;
};

struct Options {
  std::optional<std::int32_t> page;
  std::string state_path;
  std::string gallery_path;
  std::string focus_name;
  std::string open_name;
  int hold_ms = 0;
  std::vector<Assignment> assignments;
  bool dark = false;
  bool run_ui = false;
  std::string out_path;
};

// The options the chosen mode would ignore, by flag.
std::string ignored_option(const Options& options) {
  if (options.run_ui) {
    if (!options.state_path.empty()) return "--state";
    if (!options.focus_name.empty()) return "--focus";
    if (!options.gallery_path.empty()) return "--gallery";
    if (!options.open_name.empty()) return "--open";
    if (!options.assignments.empty()) return "--set";
  } else if (!options.open_name.empty() && options.gallery_path.empty()) {
    return "--open";
  }
  return "";
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  bool scheme_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--run-ui") {
      options.run_ui = true;
      continue;
    }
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
    } else if (flag == "--open") {
      options.open_name = value;
    } else if (flag == "--hold-ms") {
      auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), options.hold_ms);
      if (error != std::errc() || end != value.data() + value.size() || options.hold_ms < 0)
        return std::nullopt;
    } else if (flag == "--set") {
      const auto dot = value.find('.');
      const auto equals = value.find('=');
      if (dot == 0 || dot == std::string_view::npos || equals == std::string_view::npos ||
          equals <= dot + 1)
        return std::nullopt;
      options.assignments.push_back({std::string(value.substr(0, dot)),
                                     std::string(value.substr(dot + 1, equals - dot - 1)),
                                     std::string(value.substr(equals + 1))});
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

void settle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

bool save(QQuickWindow& window, const Options& options) {
  window.show();
  if (options.hold_ms > 0) settle(options.hold_ms);
  const QImage picture = window.grabWindow();
  return !picture.isNull() && picture.save(QString::fromStdString(options.out_path), "PNG");
}

QQuickItem* named(QQuickItem& gallery, const std::string& name) {
  return gallery.findChild<QQuickItem*>(QString::fromStdString(name));
}

// An item of the window's tree by object name: pages hang under their slots as child items.
QQuickItem* named_in_tree(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = named_in_tree(child, name)) return found;
  }
  return nullptr;
}

// Writes each assignment into the shown window, then lets the transitions they start end.
int assign(QQuickWindow& window, const std::vector<Assignment>& assignments) {
  window.show();
  QCoreApplication::processEvents();
  for (const Assignment& assignment : assignments) {
    QQuickItem* item =
        named_in_tree(window.contentItem(), QString::fromStdString(assignment.object));
    if (!item) return failed("the window has no item " + assignment.object);
    QQmlProperty property(item, QString::fromStdString(assignment.property));
    if (!property.isValid() || !property.isWritable())
      return failed(assignment.object + " has no writable property " + assignment.property);
    QVariant value(QString::fromStdString(assignment.value));
    const bool is_flag = property.propertyMetaType() == QMetaType::fromType<bool>();
    if (is_flag && assignment.value != "true" && assignment.value != "false")
      return failed(assignment.object + "." + assignment.property + " takes true or false");
    if (!value.convert(property.propertyMetaType()) || !property.write(value))
      return failed("cannot write " + assignment.value + " into " + assignment.object + "." +
                    assignment.property);
  }
  settle(600);
  return 0;
}

// The shown window with the keyboard focus on one of its items.
// A busy machine may take a while to activate the window, and an item has the active focus
// only in the active window, so both are waited for (up to two seconds each).
int focus_in_window(QQuickWindow& window, const std::string& name) {
  const auto reached = [](const auto& done) {
    for (int waited = 0; !done() && waited < 2000; waited += 10) settle(10);
    return done();
  };
  window.show();
  window.requestActivate();
  if (!reached([&] { return window.isActive(); })) return failed("the window was not activated");
  QQuickItem* focused = named_in_tree(window.contentItem(), QString::fromStdString(name));
  if (!focused) return failed("the window has no item " + name);
  focused->forceActiveFocus(Qt::TabFocusReason);
  if (!reached([&] { return focused->hasActiveFocus(); }))
    return failed("the item " + name + " did not take the focus");
  // What the focus brings (a border, a state layer) eases in over 100 ms.
  settle(250);
  return 0;
}

// The gallery markup over the window, which shows no page for it.
int draw_gallery(QQmlEngine& engine, QQuickWindow& window, const Options& options) {
  QQmlComponent component(&engine,
                          QUrl::fromLocalFile(QString::fromStdString(options.gallery_path)));
  std::unique_ptr<QObject> made(component.create());
  auto* item = qobject_cast<QQuickItem*>(made.get());
  if (!item) return failed(component.errorString().trimmed().toStdString());
  item->setParentItem(window.contentItem());
  item->setSize(QSizeF(384, 544));
  if (!options.focus_name.empty() || !options.open_name.empty()) {
    window.show();
    window.requestActivate();
    QCoreApplication::processEvents();
  }
  if (!options.focus_name.empty()) {
    QQuickItem* focused = named(*item, options.focus_name);
    if (!focused) return failed("the gallery has no item " + options.focus_name);
    focused->forceActiveFocus(Qt::TabFocusReason);
  }
  if (!options.open_name.empty()) {
    QQuickItem* opened = named(*item, options.open_name);
    if (!opened) return failed("the gallery has no item " + options.open_name);
    opened->forceActiveFocus(Qt::TabFocusReason);
    // A drop-down opens its list; anything else gets the Menu key, as a field's menu does.
    if (opened->metaObject()->indexOfMethod("open()") >= 0) {
      QMetaObject::invokeMethod(opened, "open");
    } else {
      QKeyEvent menu(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
      QCoreApplication::sendEvent(&window, &menu);
    }
    settle(150);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &down);
  }
  // Let the state layers and popups ease in (100 ms) before the picture.
  if (!options.focus_name.empty() || !options.open_name.empty()) settle(250);
  if (!save(window, options)) return failed("cannot draw or write " + options.out_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fputs(k_usage, stderr);
    return 2;
  }
  if (const std::string ignored = ignored_option(*options); !ignored.empty()) {
    std::fprintf(stderr, "zavo_ui_snapshot: %s does not apply %s\n", ignored.c_str(),
                 options->run_ui ? "with --run-ui" : "without --gallery");
    std::fputs(k_usage, stderr);
    return 2;
  }
  if (options->run_ui)
    return zavo::tools::run_ui_snapshot(argc, argv, options->page, options->dark, options->hold_ms,
                                        options->out_path);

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
  if (!options->gallery_path.empty()) model.set_current_page(-1);

  zavo::ui::select_ui_backend();
  QGuiApplication application(argc, argv);
  zavo::platform::sim::Machine machine;
  auto& appearance = zavo::platform::sim::attach_appearance(machine);
  appearance.set_apps_use_light_theme(options->dark ? 0u : 1u);
  auto theme_source = zavo::ui::make_platform_theme_source(appearance);

  QQmlEngine engine;
  zavo::ui::prepare_quick_access_engine(engine);
  zavo::ui::Theme::of(engine).set_source(theme_source.get());
  auto window = zavo::ui::new_quick_access_window(engine, model);
  if (!window) return failed(window.error());
  if (!options->gallery_path.empty()) {
    const int result = draw_gallery(engine, (*window)->window(), *options);
    zavo::ui::Theme::of(engine).set_source(nullptr);
    return result;
  }

  if (!options->focus_name.empty()) {
    if (const int result = focus_in_window((*window)->window(), options->focus_name)) {
      zavo::ui::Theme::of(engine).set_source(nullptr);
      return result;
    }
  }
  if (!options->assignments.empty()) {
    if (const int result = assign((*window)->window(), options->assignments)) {
      zavo::ui::Theme::of(engine).set_source(nullptr);
      return result;
    }
  }
  if (!save((*window)->window(), *options))
    return failed("cannot draw or write " + options->out_path);
  zavo::ui::Theme::of(engine).set_source(nullptr);
  return 0;
}
