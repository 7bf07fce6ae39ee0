#pragma once
// `Theme`, the markup's view of the colour scheme: `scheme` (0 unknown, 1 light, 2 dark),
// `dark`, and the system accent colour where there is one (`has_accent`, `accent`). One per
// QML engine; `changed` is raised when any of them changes. Without a source the scheme is
// unknown, which the markup draws as light.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

#include "ui/theme/theme_source.h"

class QQmlEngine;
class QJSEngine;

namespace zavo::ui {

class Theme final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int scheme READ scheme NOTIFY changed)
  Q_PROPERTY(bool dark READ dark NOTIFY changed)
  Q_PROPERTY(bool has_accent READ has_accent NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)

 public:
  // The engine's theme, made on first use and owned by the engine.
  static Theme& of(QQmlEngine& engine);
  static Theme* create(QQmlEngine* engine, QJSEngine* script_engine);

  // Follows `source` from now on (nothing: unknown). The source must outlive the theme or be
  // replaced first.
  void set_source(ThemeSource* source);
  ThemeSource* source() const { return source_; }
  // Reads the source again.
  void refresh();

  int scheme() const { return static_cast<int>(state_.scheme); }
  bool dark() const { return state_.scheme == ColorScheme::Dark; }
  bool has_accent() const { return state_.accent.has_value(); }
  QColor accent() const;

 signals:
  void changed();

 private:
  explicit Theme(QObject* parent) : QObject(parent) {}

  ThemeSource* source_ = nullptr;
  ThemeState state_;
};

}  // namespace zavo::ui
