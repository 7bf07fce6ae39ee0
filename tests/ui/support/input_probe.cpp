/*
 * Builds Qt key, mouse and wheel events by hand, sends them straight to a window, and reads or
 * drives items through their accessibility interface. Pointer methods turn a point in the item
 * into a scene point, then go through send_mouse; key methods go through deliver. Events are sent,
 * not posted, so their handlers have run when a method returns. Accessibility methods look the
 * interface up anew on each call. The probe keeps no state between calls, so a button or key
 * pressed through it needs its own release from the test.
 */
#include "ui/support/input_probe.h"

#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtMath>

namespace zavo::ui::test {

namespace {

bool deliver(QQuickWindow* window, QEvent::Type type, int key, int modifiers, const QString& text,
             bool autorepeat) {
  if (!window) return false;
  QKeyEvent event(type, key, Qt::KeyboardModifiers(modifiers), text, autorepeat);
  // Qt constructs events as accepted. Without this reset, a key that nobody handles would be
  // reported as taken.
  event.setAccepted(false);
  QCoreApplication::sendEvent(window, &event);
  return event.isAccepted();
}

// Dereferences the window unchecked, so callers test it first.
void send_mouse(QQuickWindow* window, QEvent::Type type, QPointF at, Qt::MouseButton button,
                Qt::MouseButtons buttons) {
  const QPointF global = window->mapToGlobal(at);
  // A window's own coordinates are the scene's, so one point serves as both local and scene
  // position. button is what caused the event and buttons what is held after it: a left press
  // names the button in both, its release only in the first.
  QMouseEvent event(type, at, at, global, button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &event);
}

// Each negative coordinate is replaced on its own: in a 200 x 40 item, (-1, 5) means (100, 5).
// Points left of or above the item therefore cannot be asked for here.
QPointF scene_point(QQuickItem* item, qreal x, qreal y) {
  return item->mapToScene(QPointF(x < 0 ? item->width() / 2 : x, y < 0 ? item->height() / 2 : y));
}

QAccessibleInterface* interface_of(QObject* item) {
  return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

}  // namespace

bool InputProbe::press(QQuickWindow* window, int key, int modifiers, const QString& text,
                       bool autorepeat) {
  return deliver(window, QEvent::KeyPress, key, modifiers, text, autorepeat);
}

bool InputProbe::release(QQuickWindow* window, int key, int modifiers, const QString& text) {
  return deliver(window, QEvent::KeyRelease, key, modifiers, text, false);
}

void InputProbe::click(QQuickItem* item, qreal x, qreal y) {
  if (!item || !item->window()) return;
  QQuickWindow* window = item->window();
  const QPointF at = scene_point(item, x, y);
  // The pointer arrives before it presses, so hover handling sees it first, as with a real mouse.
  send_mouse(window, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  send_mouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  send_mouse(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void InputProbe::mouse_button(QQuickItem* item, int button, bool down, qreal x, qreal y) {
  if (!item || !item->window()) return;
  const auto which = static_cast<Qt::MouseButton>(button);
  send_mouse(item->window(), down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
             scene_point(item, x, y), which, down ? Qt::MouseButtons(which) : Qt::NoButton);
}

void InputProbe::drag(QQuickItem* item, qreal x0, qreal y0, qreal x1, qreal y1) {
  if (!item || !item->window()) return;
  QQuickWindow* window = item->window();
  // Maps the points as given, without scene_point's centring, so a drag may start or end at
  // negative coordinates outside the item.
  const QPointF from = item->mapToScene(QPointF(x0, y0));
  const QPointF to = item->mapToScene(QPointF(x1, y1));
  send_mouse(window, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
  send_mouse(window, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  const QPointF span = to - from;
  // The longer axis sets the count: a span of (95, 40) gives 10 moves of (9.5, 4). The minimum of
  // 1 keeps a drag of no length from dividing by zero and still sends one move.
  const int steps = qMax(1, qCeil(qMax(qAbs(span.x()), qAbs(span.y())) / 10));
  // Starts at 1 because the press already happened at the start; the last move reaches the end
  // point before the release.
  for (int i = 1; i <= steps; ++i)
    send_mouse(window, QEvent::MouseMove, from + span * i / steps, Qt::NoButton, Qt::LeftButton);
  send_mouse(window, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void InputProbe::hover(QQuickItem* item) {
  if (!item || !item->window()) return;
  send_mouse(item->window(), QEvent::MouseMove, scene_point(item, -1, -1), Qt::NoButton,
             Qt::NoButton);
}

bool InputProbe::wheel(QQuickItem* item, qreal dx, qreal dy, bool angle) {
  if (!item || !item->window()) return false;
  QQuickWindow* window = item->window();
  const QPointF at = scene_point(item, -1, -1);
  send_mouse(window, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  // Deltas become whole units, so 0.4 turns into 0.
  const QPoint delta(qRound(dx), qRound(dy));
  // Only one of the two deltas is filled and the other stays null, so handlers can tell a
  // touchpad's scroll from a wheel's notches.
  QWheelEvent event(at, window->mapToGlobal(at), angle ? QPoint() : delta, angle ? delta : QPoint(),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // Cleared as in deliver, so that true can only come from a receiver.
  event.setAccepted(false);
  QCoreApplication::sendEvent(window, &event);
  return event.isAccepted();
}

void InputProbe::leave(QQuickWindow* window) {
  if (!window) return;
  // This is an ordinary move to a point above and left of the scene's origin, not a Leave event.
  send_mouse(window, QEvent::MouseMove, QPointF(-10, -10), Qt::NoButton, Qt::NoButton);
}

QString InputProbe::role(QObject* item) const {
  auto* accessible = interface_of(item);
  if (!accessible) return {};
  const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
  // valueToKey gives null for a role without a key, which fromLatin1 turns into an empty string,
  // the same answer as for a missing interface.
  return QString::fromLatin1(roles.valueToKey(accessible->role()));
}

QString InputProbe::text(QObject* item, const QString& kind) const {
  auto* accessible = interface_of(item);
  if (!accessible) return {};
  if (kind == QLatin1String("name")) return accessible->text(QAccessible::Name);
  if (kind == QLatin1String("description")) return accessible->text(QAccessible::Description);
  if (kind == QLatin1String("value")) return accessible->text(QAccessible::Value);
  // An unknown kind looks the same as an empty text.
  return {};
}

bool InputProbe::state(QObject* item, const QString& name) const {
  auto* accessible = interface_of(item);
  if (!accessible) return false;
  const QAccessible::State state = accessible->state();
  if (name == QLatin1String("disabled")) return state.disabled;
  if (name == QLatin1String("focusable")) return state.focusable;
  if (name == QLatin1String("focused")) return state.focused;
  if (name == QLatin1String("expandable")) return state.expandable;
  if (name == QLatin1String("expanded")) return state.expanded;
  if (name == QLatin1String("checkable")) return state.checkable;
  if (name == QLatin1String("checked")) return state.checked;
  if (name == QLatin1String("readOnly")) return state.readOnly;
  if (name == QLatin1String("invisible")) return state.invisible;
  // An unknown name reads as false, just like a state that is not set.
  return false;
}

bool InputProbe::do_press(QObject* item) const {
  auto* accessible = interface_of(item);
  if (!accessible || !accessible->actionInterface()) return false;
  const QString press = QAccessibleActionInterface::pressAction();
  // doAction returns nothing, so the list of offered names decides the result. True means the
  // action was offered and asked for, not that it had an effect.
  if (!accessible->actionInterface()->actionNames().contains(press)) return false;
  accessible->actionInterface()->doAction(press);
  return true;
}

QStringList InputProbe::actions(QObject* item) const {
  auto* accessible = interface_of(item);
  if (!accessible || !accessible->actionInterface()) return {};
  return accessible->actionInterface()->actionNames();
}

bool InputProbe::do_action(QObject* item, const QString& name) const {
  // actions() is empty for a null item, a missing interface or a missing action interface, so
  // finding the name here also proves that the pointers on the next line are not null.
  if (!actions(item).contains(name)) return false;
  interface_of(item)->actionInterface()->doAction(name);
  return true;
}

void InputProbe::set_value(QObject* item, const QString& value) const {
  if (auto* accessible = interface_of(item)) accessible->setText(QAccessible::Value, value);
}

QString InputProbe::clipboard_text() const {
  return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

QStringList InputProbe::clipboard_formats() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  return data ? data->formats() : QStringList();
}

// Replaces whatever the clipboard held, other formats included, and does not put it back
// afterwards.
void InputProbe::set_clipboard_text(const QString& text) const {
  QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

}  // namespace zavo::ui::test
