/*
 * Turns the compiled-in markup into a live window bound to a window model. The engine is prepared
 * first, then an adapter is wrapped around the model and given to the markup as its initial
 * property `win`. The result is a handle that holds adapter and window together, or the markup's
 * error text. The renderer choice stands apart and has to be made before the first window.
 */
#include "ui/qt/quick_access_window.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "ui/qt/control_accessibility.h"
#include "ui/qt/quick_access_window_qt.h"

// Generated with the module: registers its C++ types.
void qml_register_types_QuickAccess();

namespace zavo::ui {

namespace {

constexpr const char* k_import_path = "qrc:/qt/qml";
constexpr const char* k_window_url = "qrc:/qt/qml/QuickAccess/QuickAccessWindow.qml";
// Name of the dynamic property that marks an engine as already prepared.
constexpr const char* k_prepared = "zavo_quick_access_prepared";

}  // namespace

void select_ui_backend() {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void prepare_quick_access_engine(QQmlEngine& engine) {
  // Type registration and the accessibility factory are process-wide, so a static initializer runs
  // them once, however many engines are prepared.
  static const bool registered = [] {
    qml_register_types_QuickAccess();
    install_control_accessibility();
    return true;
  }();
  (void)registered;
  // The import path belongs to the engine, so this part is tracked per engine and a repeated call
  // adds nothing.
  if (engine.property(k_prepared).toBool()) return;
  engine.addImportPath(QString::fromLatin1(k_import_path));
  engine.setProperty(k_prepared, true);
}

QuickAccessWindowHandle::QuickAccessWindowHandle(std::unique_ptr<QuickAccessWindowQt> adapter,
                                                 QQuickWindow* window)
    : adapter_(std::move(adapter)), window_(window) {}

// The destructor's body runs before the members are destroyed, so the markup's bindings are gone
// before the adapter they read.
QuickAccessWindowHandle::~QuickAccessWindowHandle() {
  delete window_;
}

Result<std::unique_ptr<QuickAccessWindowHandle>> new_quick_access_window(
    QQmlEngine& engine, QuickAccessWindowModel& model) {
  prepare_quick_access_engine(engine);
  // Text items take the application's font: the window's default family is the default.
  QFont font = QGuiApplication::font();
  font.setFamily(QStringLiteral("Roboto"));
  QGuiApplication::setFont(font);

  auto adapter = std::make_unique<QuickAccessWindowQt>(model);
  // Without this the QML engine could take the parentless adapter for its own and garbage-collect
  // it while the handle still owns it.
  QQmlEngine::setObjectOwnership(adapter.get(), QQmlEngine::CppOwnership);
  QQmlComponent component(&engine, QUrl(QString::fromLatin1(k_window_url)));
  if (component.isError()) return fail(component.errorString().trimmed().toStdString());
  // Initial properties are set before the bindings are first evaluated, so the markup never sees
  // `win` unset.
  QObject* made = component.createWithInitialProperties(
      {{QStringLiteral("win"), QVariant::fromValue(adapter.get())}});
  if (!made) return fail(component.errorString().trimmed().toStdString());
  auto* window = qobject_cast<QQuickWindow*>(made);
  if (!window) {
    // The root object has no owner yet, so it is freed here; the adapter is freed by its
    // unique_ptr.
    delete made;
    return fail("the quick-access markup made no window");
  }
  return std::make_unique<QuickAccessWindowHandle>(std::move(adapter), window);
}

}  // namespace zavo::ui
