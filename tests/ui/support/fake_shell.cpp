/*
 * Translates between loosely typed QML values and the typed window model, in both directions. A
 * write from a test is looked up by property name, converted to that property's kind and stored in
 * the model; a callback raised on the model is turned into text, logged, and then answered with
 * any prepared property writes. The model and its recorders last as long as the object, while the
 * window comes and goes through one handle, so whatever needs the window yields null or does
 * nothing without it. The engine's theme borrows a source owned here, which is why it is detached
 * on destruction.
 */
#include "ui/support/fake_shell.h"

#include <QQmlEngine>
#include <QQuickItem>

#include "base/text.h"
#include "platform/sim/sim_appearance.h"
#include "ui/qt/theme.h"

namespace zavo::ui::test {

namespace {

// The overloads let the recorder macros format an argument by its C++ type. Text is quoted, which
// keeps the string 1 apart from the number 1 in the log.
std::string argument_text(const std::string& value) {
  return debug_quoted(value);
}
std::string argument_text(bool value) {
  return value ? "true" : "false";
}
std::string argument_text(std::int32_t value) {
  return to_decimal(value);
}

template <class... A>
std::string arguments_text(const A&... values) {
  std::string out;
  ((out += (out.empty() ? "" : ", ") + argument_text(values)), ...);
  return out;
}

void set_field(kind::Text& field, const QVariant& value) {
  field = value.toString().toStdString();
}
// A value that is not a number is stored as 0.
void set_field(kind::Int& field, const QVariant& value) {
  field = value.toInt();
}

// A QML value as the property's kind wants it; nothing when it cannot be one.
std::optional<PropertyValue> to_property_value(PropertyKind kind, const QVariant& value) {
  switch (kind) {
    case PropertyKind::Text:
      return PropertyValue(value.toString().toStdString());
    case PropertyKind::Flag:
      return PropertyValue(value.toBool());
    case PropertyKind::Int: {
      bool ok = false;
      // The flag tells a real 0 from a failed conversion: "abc" gives no value here, so the
      // property is left alone.
      const int number = value.toInt(&ok);
      if (!ok) return std::nullopt;
      return PropertyValue(number);
    }
    case PropertyKind::TextList: {
      kind::TextList texts;
      for (const auto& text : value.toStringList()) texts.push_back(text.toStdString());
      return PropertyValue(std::move(texts));
    }
    case PropertyKind::IntList: {
      kind::IntList numbers;
      for (const auto& element : value.toList()) numbers.push_back(element.toInt());
      return PropertyValue(std::move(numbers));
    }
    case PropertyKind::Rows: {
      kind::Rows rows;
      for (const auto& element : value.toList()) {
        const QVariantMap fields = element.toMap();
        DisplayRowData row;
// Expands to one test per field of the row table, and the set_field overload follows from the
// field's type. A key absent from the map keeps the default of DisplayRowData, so tests name only
// the fields they care about.
#define ZAVO_FAKE_ROW_FIELD(k, name) \
  if (fields.contains(#name)) set_field(row.name, fields[#name]);
        ZAVO_DISPLAY_ROW_FIELDS(ZAVO_FAKE_ROW_FIELD)
#undef ZAVO_FAKE_ROW_FIELD
        rows.push_back(std::move(row));
      }
      return PropertyValue(std::move(rows));
    }
  }
  // Every case above returns, so this is reached only by a kind outside the list.
  return std::nullopt;
}

// Depth first through the visual children, an item before its descendants, so the first match wins
// when a name occurs twice.
QObject* find_item(QQuickItem* item, const QString& name) {
  if (!item) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QObject* found = find_item(child, name)) return found;
  return nullptr;
}

}  // namespace

FakeShell::FakeShell(QObject* parent) : QObject(parent) {
  theme_source_ = make_platform_theme_source(platform::sim::attach_appearance(machine_));
  install_recorders();
}

FakeShell::~FakeShell() {
  // The window goes first, while the model and the theme source it depends on still exist.
  drop_window();
  if (engine_) {
    Theme& theme = Theme::of(*engine_);
    // Cleared only if the source is still this object's own; another shell in the same engine may
    // have set its own since.
    if (theme.source() == theme_source_.get()) theme.set_source(nullptr);
  }
}

bool FakeShell::open() {
  QQmlEngine* engine = qmlEngine(this);
  if (!engine) {
    error_ = QStringLiteral("FakeShell must be made by the QML engine");
    return false;
  }
  // An earlier window is released first, so there is at most one over the model.
  drop_window();
  engine_ = engine;
  // Set before the window is made, so that its first colours already come from the simulated
  // desktop.
  Theme::of(*engine).set_source(theme_source_.get());
  auto made = new_quick_access_window(*engine, model_);
  if (!made) {
    error_ = QString::fromStdString(made.error());
    // The error property shares this signal, so it has to be raised although no window was made.
    emit window_changed();
    return false;
  }
  handle_ = std::move(*made);
  emit window_changed();
  return true;
}

void FakeShell::show() {
  if (handle_) handle_->window().show();
}

void FakeShell::drop_window() {
  if (!handle_) return;
  // Reset before the signal, so handlers that read the window properties already get null.
  handle_.reset();
  emit window_changed();
}

// False for an unknown name, for a value that does not convert, or when the model refuses the
// write.
bool FakeShell::set(const QString& name, const QVariant& value) {
  auto property = QuickAccessWindowModel::find_property(name.toStdString());
  if (!property) return false;
  auto converted = to_property_value(QuickAccessWindowModel::info(*property).kind, value);
  return converted && model_.set_value(*property, std::move(*converted)).has_value();
}

QString FakeShell::text_of(const QString& name) const {
  auto property = QuickAccessWindowModel::find_property(name.toStdString());
  return property ? QString::fromStdString(model_.value_text(*property)) : QString();
}

QStringList FakeShell::property_names(const QString& kind) const {
  // Indexed by the number of the PropertyKind value, so the order must match that enum and a new
  // kind needs an entry here.
  static constexpr const char* k_kind_names[] = {"Text",     "Flag",    "Int",
                                                 "TextList", "IntList", "Rows"};
  QStringList names;
  for (const auto& info : k_window_properties) {
    if (kind == QLatin1String(k_kind_names[static_cast<int>(info.kind)]))
      names.append(QString::fromLatin1(info.name));
  }
  return names;
}

// Replies add up: a second one for the same callback does not replace the first. An unknown
// property is ignored, and clearing the calls leaves the replies in place.
void FakeShell::reply(const QString& callback, const QString& property, const QVariant& value) {
  if (auto found = QuickAccessWindowModel::find_property(property.toStdString()))
    replies_.emplace(callback.toStdString(), std::make_pair(*found, value));
}

void FakeShell::clear_calls() {
  calls_.clear();
  emit calls_changed();
}

void FakeShell::set_scheme(int scheme) {
  auto& appearance = platform::sim::attach_appearance(machine_);
  if (scheme == 1)
    appearance.set_apps_use_light_theme(1);
  else if (scheme == 2)
    appearance.set_apps_use_light_theme(0);
  else
    appearance.set_apps_use_light_theme(std::nullopt);
}

QObject* FakeShell::find(const QString& object_name) const {
  return handle_ ? find_item(handle_->window().contentItem(), object_name) : nullptr;
}

QColor FakeShell::pixel(int x, int y) const {
  if (!handle_) return {};
  return handle_->window().grabWindow().pixelColor(x, y);
}

void FakeShell::resize_window(int width, int height) {
  if (handle_) handle_->window().resize(width, height);
}

QQuickWindow* FakeShell::window() const {
  return handle_ ? &handle_->window() : nullptr;
}

QuickAccessWindowQt* FakeShell::win() const {
  return handle_ ? &handle_->adapter() : nullptr;
}

void FakeShell::record(const char* callback, std::string arguments) {
  calls_.push_back(QString::fromStdString(std::string(callback) + "(" + arguments + ")"));
  emit calls_changed();
  // The call is logged before any reply is written, so callbacks set off by those writes come
  // after it in the list. Replies run in the order they were added, and the last write to a
  // property stands.
  auto [first, last] = replies_.equal_range(callback);
  for (auto it = first; it != last; ++it) {
    auto converted =
        to_property_value(QuickAccessWindowModel::info(it->second.first).kind, it->second.second);
    if (converted) (void)model_.set_value(it->second.first, std::move(*converted));
  }
}

void FakeShell::install_recorders() {
  // Every callback the shell handles; the two intro actions keep the window's own handlers.
#define ZAVO_FAKE_RECORD0(name)                         \
  if (std::string_view(#name).substr(0, 6) != "intro_") \
    model_.on_##name([this] { record(#name, ""); });
// The parameter types come from the callback table and select the argument_text overload; a
// callback with one flag set is logged as its name followed by (true).
#define ZAVO_FAKE_RECORD1(name, a) \
  model_.on_##name([this](kind::a first) { record(#name, arguments_text(first)); });
#define ZAVO_FAKE_RECORD2(name, a, b) \
  model_.on_##name(                   \
      [this](kind::a first, kind::b second) { record(#name, arguments_text(first, second)); });
#define ZAVO_FAKE_RECORD3(name, a, b, c)                                  \
  model_.on_##name([this](kind::a first, kind::b second, kind::c third) { \
    record(#name, arguments_text(first, second, third));                  \
  });
  // The table picks the macro by the number of arguments, so a callback added there is recorded
  // without a change here.
  ZAVO_WINDOW_CALLBACKS(ZAVO_FAKE_RECORD0, ZAVO_FAKE_RECORD1, ZAVO_FAKE_RECORD2, ZAVO_FAKE_RECORD3)
#undef ZAVO_FAKE_RECORD0
#undef ZAVO_FAKE_RECORD1
#undef ZAVO_FAKE_RECORD2
#undef ZAVO_FAKE_RECORD3
}

}  // namespace zavo::ui::test
