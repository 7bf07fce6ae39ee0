/*
 * Answers assistive technology for Qt Quick items that declare an accessible_control property, and
 * for the toolkit's scroll bars. control_factory is the entry point: it picks an answer class by
 * the item's type and gives each declaring item one ControlWatcher. The answer classes read
 * properties by name on every question and store nothing but a guarded pointer to the item. The
 * watcher works the other way, turning the control's notify signals into accessibility events,
 * after which clients come back to the answer classes for the new values.
 */
#include "ui/qt/control_accessibility.h"

#include "ui/qt/control_watcher.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QValidator>

namespace zavo::ui {

namespace {

constexpr const char* k_control = "accessible_control";

bool has_property(const QObject& object, const char* name) {
  return object.metaObject()->indexOfProperty(name) >= 0;
}

bool has_method(const QObject& object, const char* signature) {
  return object.metaObject()->indexOfMethod(signature) >= 0;
}

// Declaring the property is enough, even while its value is still null; control_of() is the one
// that looks at the value.
bool names_control(const QObject* object) {
  return object && has_property(*object, k_control);
}

// Null has two meanings here: the property is not declared, or it does not hold an item at the
// moment.
QQuickItem* control_of(QObject* object) {
  if (!names_control(object)) return nullptr;
  return qobject_cast<QQuickItem*>(object->property(k_control).value<QObject*>());
}

// The answer for one control's accessible item. A drop-down's value is also its text, which is
// how AT-SPI clients read a combo box without children.
// What every answer shares: the item's place on screen and in the tree. It has no children:
// a control is one element to assistive technology.
class ItemAccessible : public QAccessibleObject {
 public:
  explicit ItemAccessible(QQuickItem* item) : QAccessibleObject(item), item_(item) {}

  bool isValid() const override { return QAccessibleObject::isValid() && item_; }

  QWindow* window() const override { return item_ ? item_->window() : nullptr; }

  // Mapping through the scene takes the position and scale of all parents into account before the
  // window's place on screen is added.
  QRect rect() const override {
    if (!item_ || !item_->window()) return {};
    const QRectF scene = item_->mapRectToScene(QRectF(0, 0, item_->width(), item_->height()));
    const QPoint origin = item_->window()->mapToGlobal(scene.topLeft().toPoint());
    return QRect(origin, scene.size().toSize());
  }

  // The nearest ancestor that answers assistive technology, else the window.
  QAccessibleInterface* parent() const override {
    if (!item_) return nullptr;
    QQuickWindow* window = item_->window();
    QQuickItem* content = window ? window->contentItem() : nullptr;
    // Stops short of the window's content item, for which the window itself answers. Ancestors
    // without an interface are stepped over.
    for (QQuickItem* up = item_->parentItem(); up && up != content; up = up->parentItem()) {
      if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(up)) return found;
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

 protected:
  // Not shown: outside a shown window, hidden, or faded out with one of its parents (a menu
  // that closed stays in the tree at opacity 0 while it fades).
  bool invisible() const {
    // isVisible() already reflects hidden parents, but opacity() is the item's own value, so the
    // loop has to climb. A button at opacity 1 inside a menu at opacity 0 counts as invisible.
    QQuickWindow* window = item_ ? item_->window() : nullptr;
    if (!window || !window->isVisible() || !item_->isVisible()) return true;
    for (const QQuickItem* up = item_; up; up = up->parentItem()) {
      if (qFuzzyIsNull(up->opacity())) return true;
    }
    return false;
  }

  // The state every answer starts from: invisible when gone or not shown.
  QAccessible::State shown_state() const {
    QAccessible::State state;
    state.invisible = !isValid() || invisible();
    return state;
  }

  // Becomes null when the item is destroyed. An interface can still be asked after that, which is
  // why the methods test it or isValid() before they use the item.
  QPointer<QQuickItem> item_;
};

// Answers for buttons, switches and drop-downs alike. Which one a control is follows from the
// properties and methods it declares, asked afresh each time, and not from its type.
class ControlAccessible final : public ItemAccessible,
                                public QAccessibleActionInterface,
                                public QAccessibleTextInterface {
 public:
  using ItemAccessible::ItemAccessible;

  // The drop-down test comes first, so a control that declares both current_value and checked is a
  // combo box. Button is what remains when neither test fits.
  QAccessible::Role role() const override {
    if (drop_down()) return QAccessible::ComboBox;
    return switch_control() ? QAccessible::CheckBox : QAccessible::Button;
  }

  // A property the control does not declare reads as an invalid variant and so becomes an empty
  // string.
  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    switch (kind) {
      case QAccessible::Name:
        return control()->property("label").toString();
      case QAccessible::Description:
        return control()->property("description").toString();
      case QAccessible::Value:
        return drop_down() ? value() : QString();
      default:
        return {};
    }
  }

  QAccessible::State state() const override {
    QAccessible::State state = shown_state();
    if (!isValid()) return state;
    const bool enabled = control()->isEnabled();
    state.disabled = !enabled;
    // Focus is reported only for a control that declares focused. Without takes_focus, being
    // enabled is enough to be focusable; with takes_focus false the control is not focusable even
    // when enabled.
    if (has_property(*control(), "focused")) {
      state.focusable = enabled && (!has_property(*control(), "takes_focus") ||
                                    control()->property("takes_focus").toBool());
      state.focused = control()->property("focused").toBool();
    }
    if (drop_down()) {
      const bool open = control()->property("popup_open").toBool();
      state.expandable = true;
      state.expanded = open;
      state.collapsed = !open;
      state.hasPopup = true;
    }
    // Drop-downs are left out because popup_open has already filled the same flags, and a separate
    // expanded property would overwrite them.
    if (!drop_down() && has_property(*control(), "expanded")) {
      const bool open = control()->property("expanded").toBool();
      state.expandable = true;
      state.expanded = open;
      state.collapsed = !open;
    }
    if (switch_control()) {
      state.checkable = true;
      state.checked = control()->property("checked").toBool();
    }
    return state;
  }

  // The casts matter: the result is a void pointer and each base class sits at its own address
  // within the object, so returning plain this would hand Qt the wrong one. The action interface
  // is withheld while there is no action to offer.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface && !actionNames().isEmpty())
      return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::TextInterface && drop_down())
      return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
  }

  // Actions: press where the control activates, expand (shown as the menu action) on a
  // drop-down, toggle on a switch. A control that is not shown or is disabled offers none, so
  // a request for one is refused rather than taken and dropped.
  QStringList actionNames() const override {
    if (!isValid() || invisible() || !control()->isEnabled()) return {};
    if (drop_down()) return {showMenuAction()};
    if (switch_control()) return {toggleAction()};
    if (has_method(*control(), "activate()")) return {pressAction()};
    return {};
  }
  // Asks for the action list again instead of relying on what the client saw earlier, since the
  // control may have been disabled or hidden in between. The method is invoked by name, so it can
  // be declared in markup.
  void doAction(const QString& name) override {
    if (!actionNames().contains(name)) return;
    const char* method = name == showMenuAction() ? "open"
                         : name == toggleAction() ? "toggle"
                                                  : "activate";
    QMetaObject::invokeMethod(control(), method);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // The value as read-only text, without selections or a cursor.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  // A negative or too large end means the end of the value. For Small, 0 and -1 give the whole
  // word, 2 and 4 give al, and 4 and 2 give an empty string.
  QString text(int start, int end) const override {
    const QString shown = value();
    if (start < 0) start = 0;
    if (end < 0 || end > shown.size()) end = static_cast<int>(shown.size());
    return start >= end ? QString() : shown.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(value().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  // Read on every question: the item's interface is made while the markup is still being
  // built, before `accessible_control` has its value.
  QQuickItem* control() const {
    // While accessible_control holds no item, the item stands in as its own control, so callers
    // get null only when the item itself is gone.
    QQuickItem* control = item_ ? control_of(item_) : nullptr;
    return control ? control : item_.data();
  }
  // Declaring current_value decides this, not its content: a drop-down with nothing chosen is
  // still a drop-down.
  bool drop_down() const { return isValid() && has_property(*control(), "current_value"); }
  bool switch_control() const {
    // Both are required, since a control that shows a checked state but has no toggle() could not
    // carry out the toggle action.
    return isValid() && has_property(*control(), "checked") && has_method(*control(), "toggle()");
  }
  QString value() const {
    return drop_down() ? control()->property("current_value").toString() : QString();
  }
};

// A line edit (the item is the text input itself): its text, selection and cursor are the
// input's own. A set-value and the editing requests are the user's edits of the whole text.
class FieldAccessible final : public ItemAccessible,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
 public:
  using ItemAccessible::ItemAccessible;

  QAccessible::Role role() const override { return QAccessible::EditableText; }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    switch (kind) {
      case QAccessible::Name:
        return item_->property("label").toString();
      case QAccessible::Description:
        return item_->property("description").toString();
      case QAccessible::Value:
        return shown();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text kind, const QString& text) override {
    if (kind == QAccessible::Value) edit(text);
  }

  QAccessible::State state() const override {
    QAccessible::State state = shown_state();
    if (!isValid()) return state;
    const bool enabled = item_->isEnabled();
    const bool read_only = item_->property("readOnly").toBool();
    state.disabled = !enabled;
    state.focusable = enabled;
    state.focused = item_->hasActiveFocus();
    state.readOnly = read_only;
    state.editable = enabled && !read_only;
    state.selectableText = true;
    // The enum value is read through the property system as an integer, hence the comparison with
    // a local constant.
    state.passwordEdit = item_->property("echoMode").toInt() == k_password_echo;
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return nullptr;
  }

  // Both results are set to zero first, so the caller gets defined values for an unknown index or
  // when nothing is selected.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && selectionCount() == 1) {
      *start = item_->property("selectionStart").toInt();
      *end = item_->property("selectionEnd").toInt();
    }
  }
  // A text input has at most one selection, and equal start and end mean there is none.
  int selectionCount() const override {
    return isValid() && item_->property("selectionStart").toInt() !=
                            item_->property("selectionEnd").toInt()
               ? 1
               : 0;
  }
  // With a single selection to hold, adding one replaces the current one.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override {
    if (isValid()) QMetaObject::invokeMethod(item_, "deselect");
  }
  void setSelection(int, int start, int end) override {
    if (isValid()) QMetaObject::invokeMethod(item_, "select", Q_ARG(int, start), Q_ARG(int, end));
  }
  int cursorPosition() const override {
    return isValid() ? item_->property("cursorPosition").toInt() : 0;
  }
  void setCursorPosition(int position) override {
    if (isValid()) item_->setProperty("cursorPosition", position);
  }
  // Cuts from the displayed text, the same string characterCount() measures, so offsets agree and
  // a password field yields its mask.
  QString text(int start, int end) const override {
    const QString all = shown();
    if (start < 0) start = 0;
    if (end < 0 || end > all.size()) end = static_cast<int>(all.size());
    return start >= end ? QString() : all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(shown().size()); }
  // The text input gives the rectangle in its own coordinates, so it takes the same way through
  // scene and window as rect(). If the call fails, the answer is an empty rectangle.
  QRect characterRect(int offset) const override {
    QRectF at;
    if (!isValid() || !item_->window() ||
        !QMetaObject::invokeMethod(item_, "positionToRectangle", Q_RETURN_ARG(QRectF, at),
                                   Q_ARG(int, offset)))
      return {};
    const QRectF scene = item_->mapRectToScene(at);
    return QRect(item_->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
  }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // Deleting is replacing with nothing and inserting is replacing an empty range, so all three
  // requests share the bounds checks below and the rules of edit().
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    if (!isValid()) return;
    // Starts from the real text and not from shown(), because the result is written back and a
    // password's mask would otherwise replace the password.
    QString all = item_->property("text").toString();
    // Start is bounded first and end is then kept at or after it. On abc, replacing 1 to 9 with x
    // gives ax, while 2 to 1 becomes an empty range at 2 and gives abxc.
    start = qBound(0, start, static_cast<int>(all.size()));
    end = qBound(start, end, static_cast<int>(all.size()));
    edit(all.replace(start, end - start, text));
  }

 private:
  // The new whole text, as a user's edit: a field that reports its edits (`edited(value)`, the
  // window's line edit) takes it only while enabled and writable and, with a validator, when
  // the validator accepts it whole or it is empty, and hands it to its use, whose value the
  // field then shows; any other text input takes the text itself. The same text is no edit.
  void edit(const QString& text) {
    if (!isValid() || text == item_->property("text").toString()) return;
    // A signal counts as a method here, so a field whose markup declares edited with one string
    // parameter is found by this signature.
    if (!has_method(*item_, "edited(QString)")) {
      item_->setProperty("text", text);
      return;
    }
    // Raising edited directly goes past the input's own handling of typed text, so the conditions
    // typing would meet are checked here.
    if (!item_->isEnabled() || item_->property("readOnly").toBool()) return;
    auto* validator = item_->property("validator").value<QValidator*>();
    if (validator && !text.isEmpty()) {
      // The validator may alter the text and position it is given, so it works on a copy.
      // Intermediate is refused as well: with an integer range of 10 to 99, a lone 5 is the start
      // of a valid entry but not one itself.
      QString candidate = text;
      int position = static_cast<int>(candidate.size());
      if (validator->validate(candidate, position) != QValidator::Acceptable) return;
    }
    QMetaObject::invokeMethod(item_, "edited", Q_ARG(QString, text));
  }

  // The echo mode of a password field (TextInput.Password).
  static constexpr int k_password_echo = 2;

  // What the field shows: its text, or the mask of a password field.
  QString shown() const {
    return isValid() ? item_->property("displayText").toString() : QString();
  }
};

// The toolkit's scroll bar (of the pages' scroll views): its position as its value, and increase
// and decrease, each once (the toolkit's own answer lists both twice and offers a set-focus the
// bar never takes).
class ScrollBarAccessible final : public ItemAccessible,
                                  public QAccessibleActionInterface,
                                  public QAccessibleValueInterface {
 public:
  using ItemAccessible::ItemAccessible;

  QAccessible::Role role() const override { return QAccessible::ScrollBar; }
  QString text(QAccessible::Text) const override { return {}; }

  QAccessible::State state() const override {
    QAccessible::State state = shown_state();
    if (!isValid()) return state;
    state.disabled = !item_->isEnabled();
    return state;
  }

  // Both interfaces are handed out whatever the state of the bar; the methods behind them check
  // that the item still exists.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    return isValid() ? QStringList{increaseAction(), decreaseAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    if (name == increaseAction()) QMetaObject::invokeMethod(item_, "increase");
    if (name == decreaseAction()) QMetaObject::invokeMethod(item_, "decrease");
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  QVariant currentValue() const override { return number("position"); }
  void setCurrentValue(const QVariant& value) override {
    if (isValid()) item_->setProperty("position", value.toReal());
  }
  // Position and size are shares of the whole content, and position marks the start of the visible
  // part. With a size of 0.25 the furthest position is therefore 0.75.
  QVariant maximumValue() const override { return 1.0 - number("size"); }
  QVariant minimumValue() const override { return 0.0; }
  QVariant minimumStepSize() const override { return number("stepSize"); }

 private:
  // Gives 0 once the item is gone, so currentValue() and minimumStepSize() then report 0 and
  // maximumValue() reports 1.
  qreal number(const char* name) const { return isValid() ? item_->property(name).toReal() : 0.0; }
};

// Null passes the question on, so Qt can try its other factories. The scroll bar test has to come
// before the check for accessible_control, since the toolkit's bars do not declare that property.
QAccessibleInterface* control_factory(const QString&, QObject* object) {
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item && item->inherits("QQuickScrollBar")) return new ScrollBarAccessible(item);
  if (!item || !names_control(item)) return nullptr;
  // The factory can run more than once for the same item, so an existing watcher is looked for
  // first; a second one would send every event twice. Only direct children count, because a nested
  // item may have a watcher of its own. The new watcher is the item's child and is deleted with
  // it.
  if (!item->findChild<ControlWatcher*>(QString(), Qt::FindDirectChildrenOnly))
    new ControlWatcher(item);
  if (item->inherits("QQuickTextInput")) return new FieldAccessible(item);
  return new ControlAccessible(item);
}

}  // namespace

// Expects an item that declares accessible_control, which the factory has checked by then. The
// signal is known only at run time, so it is connected through its meta method.
ControlWatcher::ControlWatcher(QQuickItem* item) : QObject(item), item_(item) {
  const QMetaObject* type = item->metaObject();
  const QMetaProperty marker = type->property(type->indexOfProperty(k_control));
  if (marker.hasNotifySignal())
    connect(item, marker.notifySignal(), this, slot("control_changed()"));
  // Picks up a control that is already set. If there is none yet, the notify signal connected
  // above brings the watcher back here when one is assigned.
  control_changed();
}

void ControlWatcher::control_changed() {
  // Without this, a control that has been replaced would go on raising events in the name of this
  // item.
  if (control_) disconnect(control_, nullptr, this, nullptr);
  control_ = control_of(item_);
  if (!control_) return;
  watch("enabled", "state_changed()");
  watch("checked", "state_changed()");
  watch("focused", "focus_changed()");
  watch("takes_focus", "state_changed()");
  watch("popup_open", "state_changed()");
  watch("expanded", "state_changed()");
  watch("current_value", "value_changed()");
  watch("label", "name_changed()");
  watch("description", "description_changed()");
}

// Serves five properties, so it marks each flag they can affect. The flags say what may have
// changed and not the new values, which clients read from state(): enabled, for one, bears on both
// disabled and focusable.
void ControlWatcher::state_changed() {
  QAccessible::State changed;
  changed.disabled = true;
  changed.expanded = true;
  changed.collapsed = true;
  changed.focusable = true;
  changed.checked = true;
  // Events name the item and not the control, because the item is the object the interface was
  // created for.
  QAccessibleStateChangeEvent event(item_, changed);
  QAccessible::updateAccessibility(&event);
}

void ControlWatcher::focus_changed() {
  QAccessible::State changed;
  changed.focused = true;
  QAccessibleStateChangeEvent event(item_, changed);
  QAccessible::updateAccessibility(&event);
  // Losing focus is announced by the state change alone; the separate focus event is sent only
  // when the control has gained it.
  if (control_ && control_->property("focused").toBool()) {
    QAccessibleEvent focus(item_, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
  }
}

void ControlWatcher::value_changed() {
  if (!control_) return;
  QAccessibleValueChangeEvent event(item_, control_->property("current_value"));
  QAccessible::updateAccessibility(&event);
}

void ControlWatcher::name_changed() {
  QAccessibleEvent event(item_, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void ControlWatcher::description_changed() {
  QAccessibleEvent event(item_, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&event);
}

// Looks the handler up by its exact signature, so it must be declared as a slot. An unknown
// signature gives an invalid method, and the connection is then not made.
QMetaMethod ControlWatcher::slot(const char* signature) const {
  return metaObject()->method(metaObject()->indexOfSlot(signature));
}

// Needs a control to be set. A property the control lacks, or one without a notify signal, is
// passed over, so control_changed() can use one list for all kinds of control.
void ControlWatcher::watch(const char* property, const char* handler) {
  const QMetaObject* type = control_->metaObject();
  const int index = type->indexOfProperty(property);
  if (index < 0 || !type->property(index).hasNotifySignal()) return;
  connect(control_, type->property(index).notifySignal(), this, slot(handler));
}

// Qt asks the most recently installed factory first, so this must run after the installation of
// any factory whose answers it is to replace.
void install_control_accessibility() {
  QAccessible::installFactory(control_factory);
}

}  // namespace zavo::ui
