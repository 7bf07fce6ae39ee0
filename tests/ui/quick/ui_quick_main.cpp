// The runner of the markup's tests (Qt Quick Test): one engine per run, the window's module
// and the FakeShell type ready in it. Each test file's cases fail on any warning (see
// UiTestCase.qml).
#include <QtQuickTest/quicktest.h>
#include <QQmlEngine>

#include "ui/qt/quick_access_window.h"
#include "ui/support/fake_shell.h"

class Setup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {}
  void qmlEngineAvailable(QQmlEngine* engine) {
    zavo::ui::prepare_quick_access_engine(*engine);
    qmlRegisterType<zavo::ui::test::FakeShell>("ZavoTest", 1, 0, "FakeShell");
  }
};

int main(int argc, char** argv) {
  zavo::ui::select_ui_backend();
  Setup setup;
  return quick_test_main_with_setup(argc, argv, "ui", nullptr, &setup);
}

#include "ui_quick_main.moc"
