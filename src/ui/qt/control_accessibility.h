#pragma once
// What the window's own controls tell assistive technology. Qt Quick's generic answer for an
// item reports every control enabled, offers press and set-focus on anything with a button
// role and knows nothing of a drop-down's list; this factory answers instead for the items
// that name their control in `accessible_control`:
//
//   Rectangle { property Item accessible_control: box; Accessible.role: Accessible.ComboBox }
//
// The control is read by its properties: `label` (the name), `enabled`, `focused` (present on
// controls that take focus; `takes_focus`, where present, says whether it does now),
// `activate()` (the press action, on controls that offer one), and for a drop-down
// `current_value` (the value), `popup_open` (expanded) and `open()` (the expand action), and for
// a switch (a control with `checked` and `toggle()`) `description`, checkable and `checked`, and
// the toggle action, which calls `toggle()`; a button that opens a menu reports it expanded by
// `expanded`. A control without `focused` is not focusable, one without `activate()`,
// `current_value` or `toggle()` has no action at all; none has more than one, and one that is
// not shown (hidden or faded out, itself or a parent) or is disabled has none. A text input (the
// line edit) is answered as one, with its `label`, `description`, text, selection and cursor,
// disabled, read-only and focus as they are; its set-value and edits are the user's edits of its
// text, refused while it is disabled or read-only or when its validator does not accept the new
// text whole (an empty text is taken), and raised as its `edited(value)`. The toolkit's scroll bars
// are answered too: their position as the value, increase and decrease once each, and no focus.
namespace zavo::ui {

// Installs the factory for the process; later calls do nothing.
void install_control_accessibility();

}  // namespace zavo::ui
