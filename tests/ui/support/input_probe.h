#pragma once
// InputProbe: what the markup's tests need beyond Qt Quick Test's own events. Key events with
// their text and auto-repeat flag, delivered to a window as the platform would, and the
// accessibility interface of an item as assistive technology finds it
// (QAccessible::queryAccessibleInterface): its role, its texts, its press action and set-value.
//
//   InputProbe { id: probe }
//   probe.press(window, Qt.Key_Return, 0, "\r", true); probe.role(item) === "Button"
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

namespace zavo::ui::test {

class InputProbe : public QObject {
  Q_OBJECT

 public:
  explicit InputProbe(QObject* parent = nullptr) : QObject(parent) {}

  // Delivers one key press (or release) to the window's focus item; true when an item accepted
  // it.
  Q_INVOKABLE bool press(QQuickWindow* window, int key, int modifiers, const QString& text,
                         bool autorepeat = false);
  Q_INVOKABLE bool release(QQuickWindow* window, int key, int modifiers, const QString& text);

  // A left click at the item's centre (or at x, y in it), delivered to its window as the
  // platform would; Qt Quick Test's own mouse events do not reach items in this Qt.
  Q_INVOKABLE void click(QQuickItem* item, qreal x = -1, qreal y = -1);
  // A left-button drag in the item from (x0, y0) to (x1, y1), in steps of at most 10 px.
  Q_INVOKABLE void drag(QQuickItem* item, qreal x0, qreal y0, qreal x1, qreal y1);
  // One press or release of a pointer button (Qt.RightButton, …) at x, y in the item.
  Q_INVOKABLE void mouse_button(QQuickItem* item, int button, bool down, qreal x, qreal y);
  // The pointer moving onto the item's centre, or off the window.
  Q_INVOKABLE void hover(QQuickItem* item);
  // A wheel turn over the item's centre with the given pixel deltas (a touchpad's scroll), or
  // with `angle` the deltas as a mouse wheel's angle (120 a notch); true when an item accepted
  // it.
  Q_INVOKABLE bool wheel(QQuickItem* item, qreal dx, qreal dy, bool angle = false);
  Q_INVOKABLE void leave(QQuickWindow* window);

  // The item's accessible role by name ("Button", "ComboBox", …), "" when it has no interface.
  Q_INVOKABLE QString role(QObject* item) const;
  // Texts: "name", "description", "value".
  Q_INVOKABLE QString text(QObject* item, const QString& kind) const;
  // States: "disabled", "focusable", "focused", "checkable", "checked", "readOnly",
  // "invisible", "expandable", "expanded".
  Q_INVOKABLE bool state(QObject* item, const QString& name) const;
  // The names of the actions the item offers ("Press", "ShowMenu", …), none without an action
  // interface; and one of them done.
  Q_INVOKABLE QStringList actions(QObject* item) const;
  Q_INVOKABLE bool do_action(QObject* item, const QString& name) const;
  // The accessibility press (the default action); false when the item offers none.
  Q_INVOKABLE bool do_press(QObject* item) const;
  // The accessibility set-value of a text input.
  Q_INVOKABLE void set_value(QObject* item, const QString& value) const;

  // The system clipboard: its plain text, the formats it offers, and a plain text put there.
  Q_INVOKABLE QString clipboard_text() const;
  Q_INVOKABLE QStringList clipboard_formats() const;
  Q_INVOKABLE void set_clipboard_text(const QString& text) const;
};

}  // namespace zavo::ui::test
