#pragma once
// The quick-access window's state and callbacks, free of any UI toolkit. The UI shell writes
// the properties and installs the handlers; the window's markup sees the same values through
// the Qt adapter, which observes this model and writes the two-way fields back into it.
//
// Properties: `name()` reads, `set_name(value)` writes; a write of the value already held
// changes nothing and tells no observer. Callbacks: `on_name(handler)` installs a handler,
// replacing the one before; `name(args...)` invokes it; a callback without a handler does
// nothing. `intro_dismiss_clicked` and `intro_star_clicked` come with the window's own
// handlers, which raise `dismiss_launch_intro` and `open_project_home_page_clicked`.
//
// Thread: the UI event loop's, for every call.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "diagnostics/report.h"
#include "ui/model/window_interface.h"

namespace zavo::ui {

// One property value of any kind, for code that handles properties by name.
using PropertyValue =
    std::variant<kind::Text, kind::Flag, kind::Int, kind::TextList, kind::IntList, kind::Rows>;

class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void property_changed(WindowProperty property) = 0;
  // One row of `display_rows` was replaced; the list and the other rows are unchanged.
  virtual void display_row_changed(std::size_t row) = 0;
};

class QuickAccessWindowModel final : public diagnostics::QuickAccessWindow {
 public:
  QuickAccessWindowModel();
  QuickAccessWindowModel(const QuickAccessWindowModel&) = delete;
  QuickAccessWindowModel& operator=(const QuickAccessWindowModel&) = delete;

  // Properties. The four diagnostics setters also serve diagnostics::QuickAccessWindow.
#define ZAVO_MODEL_ACCESSORS(k, name, def) \
  const kind::k& name() const {            \
    return name##_;                        \
  }                                        \
  void set_##name(kind::k value);
  ZAVO_WINDOW_PROPERTIES(ZAVO_MODEL_ACCESSORS)
#undef ZAVO_MODEL_ACCESSORS

  std::int32_t get_reference_direction_index() const {
    return reference_direction_index_;
  }
  std::int32_t get_reference_ratio_index() const {
    return reference_ratio_index_;
  }

  // Replaces one row of `display_rows` whole; false (and nothing changed) past the end.
  bool set_display_row(std::size_t row, DisplayRowData data);

  // Callbacks.
#define ZAVO_MODEL_CALLBACK0(name)               \
  void on_##name(std::function<void()> handler); \
  void name();
#define ZAVO_MODEL_CALLBACK1(name, a)                   \
  void on_##name(std::function<void(kind::a)> handler); \
  void name(kind::a first);
#define ZAVO_MODEL_CALLBACK2(name, a, b)                         \
  void on_##name(std::function<void(kind::a, kind::b)> handler); \
  void name(kind::a first, kind::b second);
#define ZAVO_MODEL_CALLBACK3(name, a, b, c)                               \
  void on_##name(std::function<void(kind::a, kind::b, kind::c)> handler); \
  void name(kind::a first, kind::b second, kind::c third);
  ZAVO_WINDOW_CALLBACKS(ZAVO_MODEL_CALLBACK0, ZAVO_MODEL_CALLBACK1, ZAVO_MODEL_CALLBACK2,
                        ZAVO_MODEL_CALLBACK3)
#undef ZAVO_MODEL_CALLBACK0
#undef ZAVO_MODEL_CALLBACK1
#undef ZAVO_MODEL_CALLBACK2
#undef ZAVO_MODEL_CALLBACK3

  // Properties by name, for tools and tests.
  static std::optional<WindowProperty> find_property(std::string_view name);
  static const PropertyInfo& info(WindowProperty property);
  PropertyValue value(WindowProperty property) const;
  // Fails, changing nothing, when the value is not of the property's kind.
  Status<> set_value(WindowProperty property, PropertyValue value);
  // The value as a short text: "Stopped" in quotes, true, 3, ["a", "b"], [1, 2], rows as
  // {display_id: "...", ...}.
  std::string value_text(WindowProperty property) const;

  // Observers are told of every change after it is made. They must outlive the model or be
  // removed first.
  void add_observer(WindowObserver* observer);
  void remove_observer(WindowObserver* observer);

 private:
  void changed(WindowProperty property);

#define ZAVO_MODEL_FIELD(k, name, def) kind::k name##_ = def;
  ZAVO_WINDOW_PROPERTIES(ZAVO_MODEL_FIELD)
#undef ZAVO_MODEL_FIELD

#define ZAVO_MODEL_SLOT0(name) std::function<void()> name##_handler_;
#define ZAVO_MODEL_SLOT1(name, a) std::function<void(kind::a)> name##_handler_;
#define ZAVO_MODEL_SLOT2(name, a, b) std::function<void(kind::a, kind::b)> name##_handler_;
#define ZAVO_MODEL_SLOT3(name, a, b, c) \
  std::function<void(kind::a, kind::b, kind::c)> name##_handler_;
  ZAVO_WINDOW_CALLBACKS(ZAVO_MODEL_SLOT0, ZAVO_MODEL_SLOT1, ZAVO_MODEL_SLOT2, ZAVO_MODEL_SLOT3)
#undef ZAVO_MODEL_SLOT0
#undef ZAVO_MODEL_SLOT1
#undef ZAVO_MODEL_SLOT2
#undef ZAVO_MODEL_SLOT3

  std::vector<WindowObserver*> observers_;
};

// The text form of one display row, as value_text shows it.
std::string display_row_text(const DisplayRowData& row);

}  // namespace zavo::ui
