#pragma once
// What every run of the markup's tests has in its engine: the window's module, FakeShell and
// InputProbe.
#include <QObject>
#include <QQmlEngine>

#include "ui/qt/quick_access_window.h"
#include "ui/support/fake_shell.h"
#include "ui/support/input_probe.h"

namespace zavo::ui::test {

class QuickTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    prepare_quick_access_engine(*engine);
    qmlRegisterType<FakeShell>("ZavoTest", 1, 0, "FakeShell");
    qmlRegisterType<InputProbe>("ZavoTest", 1, 0, "InputProbe");
  }
};

}  // namespace zavo::ui::test
