/*
 * Holds the quick-access window's property values, tells observers when one changes, and passes
 * callback invocations to the installed handlers. The setters, callback methods and switch cases
 * are expanded from the interface tables, so a new property or callback needs no code here unless
 * it brings a new kind. A write through set_value ends in the same typed setter as a direct write:
 * compare, store, then notify through changed. set_display_row is separate, since it replaces one
 * row and sends its own notification. Text output runs from value through value_text to the
 * text_of overload for the held type.
 */
#include "ui/model/quick_access_window_model.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace zavo::ui {

namespace {

std::string text_of(const kind::Text& value) {
  return debug_quoted(value);
}
// A string literal passed to text_of would land here, because pointer to bool beats the conversion
// to std::string; pass a kind::Text instead.
std::string text_of(kind::Flag value) {
  return value ? "true" : "false";
}
std::string text_of(kind::Int value) {
  return to_decimal(value);
}

// The scalar text_of overloads have to stay above this template: its elements are strings and
// integers, for which argument-dependent lookup does not search this namespace. An empty list
// gives "[]".
template <class T>
std::string list_text(const std::vector<T>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    // The branch is chosen at compile time because there is no text_of overload for a row, so the
    // other branch would not compile for that type.
    if constexpr (std::is_same_v<T, DisplayRowData>) {
      out += display_row_text(values[i]);
    } else {
      out += text_of(values[i]);
    }
  }
  return out + "]";
}

std::string text_of(const kind::TextList& value) {
  return list_text(value);
}
std::string text_of(const kind::IntList& value) {
  return list_text(value);
}
std::string text_of(const kind::Rows& value) {
  return list_text(value);
}

}  // namespace

// Fields appear in table order, from source_text to aspect_index. The separator is decided at run
// time by `first`, since a table entry cannot tell whether it is the leading one.
std::string display_row_text(const DisplayRowData& row) {
  std::string out = "{";
  bool first = true;
#define ZAVO_ROW_FIELD_TEXT(k, name) \
  if (!first) out += ", ";           \
  first = false;                     \
  out += #name ": " + text_of(row.name);
  ZAVO_DISPLAY_ROW_FIELDS(ZAVO_ROW_FIELD_TEXT)
#undef ZAVO_ROW_FIELD_TEXT
  return out + "}";
}

QuickAccessWindowModel::QuickAccessWindowModel() {
  // The launch intro's two actions are the window's own: they raise the shell's callbacks.
  intro_dismiss_clicked_handler_ = [this] { dismiss_launch_intro(); };
  // The callback's handler is looked up when the click arrives, so the shell may install it long
  // after construction. Capturing `this` holds up because the model cannot be copied or moved.
  intro_star_clicked_handler_ = [this] { open_project_home_page_clicked(); };
}

// The equality test also ends echoes: an observer that writes the same value back stops here. The
// value is stored before changed runs, so an observer reading the model sees the new one. Setting
// frame_rate to 60 twice notifies once.
#define ZAVO_MODEL_SETTER(k, name, def)                    \
  void QuickAccessWindowModel::set_##name(kind::k value) { \
    if (name##_ == value) return;                          \
    name##_ = std::move(value);                            \
    changed(WindowProperty::name);                         \
  }
ZAVO_WINDOW_PROPERTIES(ZAVO_MODEL_SETTER)
#undef ZAVO_MODEL_SETTER

bool QuickAccessWindowModel::set_display_row(std::size_t row, DisplayRowData data) {
  if (row >= display_rows_.size()) return false;
  // An equal row counts as success, so true does not mean that observers were told.
  if (display_rows_[row] == data) return true;
  display_rows_[row] = std::move(data);
  // Only display_row_changed is sent here; replacing the whole list through set_display_rows sends
  // property_changed instead, so an observer that mirrors the rows has to handle both.
  for (auto* observer : std::vector(observers_)) observer->display_row_changed(row);
  return true;
}

// Each invocation runs a copy of the handler, so a handler may replace itself.
#define ZAVO_MODEL_CALLBACK0(name)                                        \
  void QuickAccessWindowModel::on_##name(std::function<void()> handler) { \
    name##_handler_ = std::move(handler);                                 \
  }                                                                       \
  void QuickAccessWindowModel::name() {                                   \
    if (auto handler = name##_handler_) handler();                        \
  }
// Because a copy of the handler runs, state it holds by value and modifies is lost after the call;
// state that must last belongs behind a captured pointer or reference.
#define ZAVO_MODEL_CALLBACK1(name, a)                                            \
  void QuickAccessWindowModel::on_##name(std::function<void(kind::a)> handler) { \
    name##_handler_ = std::move(handler);                                        \
  }                                                                              \
  void QuickAccessWindowModel::name(kind::a first) {                             \
    if (auto handler = name##_handler_) handler(std::move(first));               \
  }
#define ZAVO_MODEL_CALLBACK2(name, a, b)                                                  \
  void QuickAccessWindowModel::on_##name(std::function<void(kind::a, kind::b)> handler) { \
    name##_handler_ = std::move(handler);                                                 \
  }                                                                                       \
  void QuickAccessWindowModel::name(kind::a first, kind::b second) {                      \
    if (auto handler = name##_handler_) handler(std::move(first), std::move(second));     \
  }
#define ZAVO_MODEL_CALLBACK3(name, a, b, c)                                                        \
  void QuickAccessWindowModel::on_##name(std::function<void(kind::a, kind::b, kind::c)> handler) { \
    name##_handler_ = std::move(handler);                                                          \
  }                                                                                                \
  void QuickAccessWindowModel::name(kind::a first, kind::b second, kind::c third) {                \
    if (auto handler = name##_handler_)                                                            \
      handler(std::move(first), std::move(second), std::move(third));                              \
  }
ZAVO_WINDOW_CALLBACKS(ZAVO_MODEL_CALLBACK0, ZAVO_MODEL_CALLBACK1, ZAVO_MODEL_CALLBACK2,
                      ZAVO_MODEL_CALLBACK3)
#undef ZAVO_MODEL_CALLBACK0
#undef ZAVO_MODEL_CALLBACK1
#undef ZAVO_MODEL_CALLBACK2
#undef ZAVO_MODEL_CALLBACK3

std::optional<WindowProperty> QuickAccessWindowModel::find_property(std::string_view name) {
  // The match is exact, including case, and an unknown name gives an empty optional.
  for (const auto& property : k_window_properties)
    if (name == property.name) return property.id;
  return std::nullopt;
}

const PropertyInfo& QuickAccessWindowModel::info(WindowProperty property) {
  // Indexing works because the enum and the array expand one table in one order. There is no range
  // check, so the id must be a declared enumerator.
  return k_window_properties[static_cast<std::size_t>(property)];
}

PropertyValue QuickAccessWindowModel::value(WindowProperty property) const {
  switch (property) {
#define ZAVO_MODEL_VALUE(k, name, def) \
  case WindowProperty::name:           \
    return PropertyValue(std::in_place_type<kind::k>, name##_);
    ZAVO_WINDOW_PROPERTIES(ZAVO_MODEL_VALUE)
#undef ZAVO_MODEL_VALUE
  }
  // Reached only for a number outside the enum; the result is then an empty Text, the variant's
  // first alternative.
  return {};
}

Status<> QuickAccessWindowModel::set_value(WindowProperty property, PropertyValue value) {
  switch (property) {
// The held type must match exactly, with no conversion: an Int 1 given to a Flag property breaks
// out to the failure below.
#define ZAVO_MODEL_SET_VALUE(k, name, def)           \
  case WindowProperty::name:                         \
    if (auto* held = std::get_if<kind::k>(&value)) { \
      set_##name(std::move(*held));                  \
      return {};                                     \
    }                                                \
    break;
    ZAVO_WINDOW_PROPERTIES(ZAVO_MODEL_SET_VALUE)
#undef ZAVO_MODEL_SET_VALUE
  }
  // Indexed by PropertyKind, so the order here must follow that enum. For frame_rate, kind Int is
  // 2 and the message reads "frame_rate takes an integer".
  static constexpr const char* k_kind_names[] = {"a text",
                                                 "a flag",
                                                 "an integer",
                                                 "a list of texts",
                                                 "a list of integers",
                                                 "a list of display rows"};
  return fail(std::string(info(property).name) + " takes " +
              k_kind_names[static_cast<std::size_t>(info(property).kind)]);
}

std::string QuickAccessWindowModel::value_text(WindowProperty property) const {
  return std::visit([](const auto& held) { return text_of(held); }, value(property));
}

// Duplicates are kept: an observer added twice is told twice, and one remove_observer call drops
// both entries.
void QuickAccessWindowModel::add_observer(WindowObserver* observer) {
  observers_.push_back(observer);
}

void QuickAccessWindowModel::remove_observer(WindowObserver* observer) {
  std::erase(observers_, observer);
}

// Runs inside the setter, so a write made by an observer completes its own round before this one
// goes on. Later observers should therefore read the current value from the model.
void QuickAccessWindowModel::changed(WindowProperty property) {
  // A copy, so an observer may remove itself while it is told.
  for (auto* observer : std::vector(observers_)) observer->property_changed(property);
}

}  // namespace zavo::ui
