#pragma once
// The accessibility factory's helper (control_accessibility.h): tells assistive technology when
// a control's state, value, name or description changes. It lives as a child of the control's
// accessible item and follows the item's `accessible_control`.
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace zavo::ui {

class ControlWatcher final : public QObject {
  Q_OBJECT

 public:
  explicit ControlWatcher(QQuickItem* item);

 private slots:
  void control_changed();
  void state_changed();
  void focus_changed();
  void value_changed();
  void name_changed();
  void description_changed();

 private:
  QMetaMethod slot(const char* signature) const;
  void watch(const char* property, const char* handler);

  QQuickItem* item_;
  QPointer<QQuickItem> control_;
};

}  // namespace zavo::ui
