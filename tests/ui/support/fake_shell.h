#pragma once
// FakeShell: the UI shell as the markup's tests see it. It owns a window model on a simulated
// desktop, makes the real quick-access window over it in the test's engine, records every
// callback the window raises as "name(arguments)", answers chosen callbacks with a property
// write (as the shell's page handlers do), and can drop the window mid-test.
//
//   FakeShell { id: shell }
//   shell.open(); shell.set("current_page", 1); shell.win.open_displays_page()
//   shell.reply("open_displays_page", "current_page", 1); shell.calls; shell.drop_window()
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <string>

#include "platform/sim/machine.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/qt/quick_access_window.h"
#include "ui/qt/quick_access_window_qt.h"
#include "ui/theme/theme_source.h"

namespace zavo::ui::test {

class FakeShell : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickWindow* window READ window NOTIFY window_changed)
  Q_PROPERTY(zavo::ui::QuickAccessWindowQt* win READ win NOTIFY window_changed)
  Q_PROPERTY(QStringList calls READ calls NOTIFY calls_changed)
  Q_PROPERTY(QString error READ error NOTIFY window_changed)

 public:
  explicit FakeShell(QObject* parent = nullptr);
  ~FakeShell() override;

  // Makes the window (not shown); false with `error` set when the markup fails.
  Q_INVOKABLE bool open();
  Q_INVOKABLE void show();
  Q_INVOKABLE void drop_window();

  // The shell's writes go through the model, by property name.
  Q_INVOKABLE bool set(const QString& name, const QVariant& value);
  Q_INVOKABLE QString text_of(const QString& name) const;
  // The names of the window's properties of one kind ("Text", "TextList", …), in table order.
  Q_INVOKABLE QStringList property_names(const QString& kind) const;
  // When `callback` is raised, write `value` into `property`.
  Q_INVOKABLE void reply(const QString& callback, const QString& property, const QVariant& value);
  Q_INVOKABLE void clear_calls();

  // The desktop colour scheme: 0 unknown (no setting), 1 light, 2 dark.
  Q_INVOKABLE void set_scheme(int scheme);

  // An item of the window by object name, or null.
  Q_INVOKABLE QObject* find(const QString& object_name) const;
  // The colour the window draws at a point, from a fresh rendering.
  Q_INVOKABLE QColor pixel(int x, int y) const;
  Q_INVOKABLE void resize_window(int width, int height);

  QQuickWindow* window() const;
  QuickAccessWindowQt* win() const;
  QStringList calls() const { return calls_; }
  QString error() const { return error_; }
  QuickAccessWindowModel& model() { return model_; }

 signals:
  void window_changed();
  void calls_changed();

 private:
  void record(const char* callback, std::string arguments);
  void install_recorders();

  platform::sim::Machine machine_;
  QPointer<QQmlEngine> engine_;  // qmlEngine(this) is gone by the destructor
  std::unique_ptr<ThemeSource> theme_source_;
  QuickAccessWindowModel model_;
  std::unique_ptr<QuickAccessWindowHandle> handle_;
  QStringList calls_;
  QString error_;
  std::multimap<std::string, std::pair<WindowProperty, QVariant>> replies_;
};

}  // namespace zavo::ui::test
