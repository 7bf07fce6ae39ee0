/*
 * Turns three macro tables into the types and arrays the window's model is built from. The
 * property table becomes the WindowProperty ids and the k_window_properties records, the callback
 * table becomes a list of names, and the row table becomes DisplayRowData and its field names. Ids
 * and records must come from the same table in the same order, because the model finds a record by
 * using the id as an index. Declaration order matters too: the scalar kinds precede
 * DisplayRowData, whose fields use them, and Rows follows it. The small text functions at the top
 * supply defaults that the property table names and that are evaluated as a model is constructed.
 */
#pragma once
// The one table of the quick-access window's interface: every property with its kind and
// default, every callback with its argument kinds, and the fields of a display row. The model,
// its Qt adapter and their tests all expand these tables, so a name or a type exists once.
//
// Property kinds: Text (UTF-8 string), Flag (bool), Int (signed 32-bit), TextList (a model of
// strings), IntList (a model of ints), Rows (the model of display rows). Lists start empty.
#include <cstdint>
#include <string>
#include <vector>

#include "virtual_display/geometry.h"

namespace zavo::ui {

// The default virtual mode as the window shows it before anything sizes the planned display
// ("3840 × 2160", "Driver · 240 Hz"); the stream-only screen form starts at its size.
inline std::string default_stream_width_text() {
  // Bare decimal digits without a unit, "3840" for a mode 3840 pixels wide. The result is both the
  // default of stream_width_text and the first half of the resolution text, so a unit or digit
  // grouping added here would show up in the form field as well.
  return std::to_string(virtual_display::k_default_virtual_mode.width);
}
// Kept separate from the width because the stream form holds the two numbers in separate
// properties, stream_width_text and stream_height_text.
inline std::string default_stream_height_text() {
  return std::to_string(virtual_display::k_default_virtual_mode.height);
}
// Built from the two functions above, so the preview and the stream form start from the same
// numbers: "3840" and "2160" give "3840 × 2160". The property table names this function without a
// namespace, which resolves because the model expands its fields inside zavo::ui.
inline std::string default_mode_resolution_text() {
  // The separator is the multiplication sign, not the letter x. It lies outside ASCII, so the
  // literal depends on this source being read as UTF-8, and code that splits or compares the text
  // has to use the same character with its spaces.
  return default_stream_width_text() + " × " + default_stream_height_text();
}
// Gives the default of preview_mode_text. It is evaluated for a newly constructed model, so the
// text stays as it is until something calls set_preview_mode_text.
inline std::string default_mode_refresh_text() {
  const virtual_display::VirtualMode& mode = virtual_display::k_default_virtual_mode;
  // The rate is stored as a fraction, and the division keeps only the whole part: 240/1 reads "240
  // Hz", while 60000/1001 would read "59 Hz" rather than 59.94 or 60. The denominator must not be
  // zero.
  return "Driver · " + std::to_string(mode.refresh_numerator / mode.refresh_denominator) + " Hz";
}

}  // namespace zavo::ui

// X(kind, name, default)
#define ZAVO_WINDOW_PROPERTIES(X)                                                 \
  /* run status */                                                                \
  X(Text, status_headline, "Stopped")                                             \
  X(Text, status_detail, "Choose a target screen to begin")                       \
  X(Text, error_text, "")                                                         \
  X(Flag, mapping_running, false)                                                 \
  X(Flag, mapping_busy, false)                                                    \
  X(Flag, status_needs_attention, false)                                          \
  X(Int, frame_rate, 0)                                                           \
  X(Flag, frame_rate_known, false)                                                \
  X(Flag, group_output_error, false)                                              \
  X(Flag, group_stream_only_output, false)                                        \
  /* configuration profiles */                                                    \
  X(Text, current_profile_name, "default")                                        \
  X(TextList, profile_rows, {})                                                   \
  X(Int, max_profiles, 3)                                                         \
  X(Flag, profile_action_busy, false)                                             \
  X(Flag, last_save_failed, false)                                                \
  X(Flag, map_on_login_enabled, false)                                            \
  /* mapping groups */                                                            \
  X(Int, selected_group_index, 0)                                                 \
  X(Int, group_count, 1)                                                          \
  X(Int, max_mapping_groups, 1)                                                   \
  X(TextList, group_strip_numbers, {})                                            \
  X(TextList, group_strip_names, {})                                              \
  X(IntList, group_strip_indices, {})                                             \
  X(Int, pending_remove_group, -1)                                                \
  /* target screen, shared reference and sizing of the selected group */          \
  X(TextList, target_screen_choices, {})                                          \
  X(TextList, target_screen_choice_details, {})                                   \
  X(TextList, target_screen_choice_ids, {})                                       \
  X(Int, target_screen_index, -1)                                                 \
  X(Flag, stream_only_selected, false)                                            \
  X(TextList, reference_choices, {})                                              \
  X(TextList, reference_choice_details, {})                                       \
  X(TextList, reference_choice_ids, {})                                           \
  X(Int, reference_choice_index, -1)                                              \
  X(Int, sizing_strategy_index, 0)                                                \
  /* planned virtual display and configuration problems */                        \
  X(Text, preview_resolution_text, default_mode_resolution_text())                \
  X(Text, preview_mode_text, default_mode_refresh_text())                         \
  X(Flag, geometry_ready, false)                                                  \
  X(Flag, geometry_savable, false)                                                \
  X(Text, config_error_text, "")                                                  \
  X(Flag, config_invalid, false)                                                  \
  /* set with config_invalid when the store only did not answer */                \
  X(Flag, config_store_busy, false)                                               \
  X(Flag, manual_reference_selected, false)                                       \
  X(Flag, geometry_inputs_ready, false)                                           \
  /* rendering options of the selected group */                                   \
  X(Flag, group_high_performance_sampling, false)                                 \
  X(Flag, group_full_frame_copy, false)                                           \
  X(Flag, group_static_refresh, false)                                            \
  /* stream-only screen form */                                                   \
  X(Text, stream_width_text, default_stream_width_text())                         \
  X(Text, stream_height_text, default_stream_height_text())                       \
  X(Text, stream_refresh_text, "60")                                              \
  X(Text, stream_diagonal_text, "")                                               \
  X(Int, stream_ratio_index, 1)                                                   \
  X(Int, stream_direction_index, 0)                                               \
  X(Text, stream_form_error, "")                                                  \
  X(Text, stream_form_title, "Configure the streaming screen")                    \
  X(Text, stream_form_subtitle, "Reference geometry determines the virtual mode") \
  X(Text, stream_form_note, "")                                                   \
  X(Text, stream_width_suggestion, "")                                            \
  X(Text, stream_width_completion, "")                                            \
  X(Text, stream_height_suggestion, "")                                           \
  X(Text, stream_height_completion, "")                                           \
  /* manual reference form */                                                     \
  X(Text, reference_width_text, "")                                               \
  X(Text, reference_height_text, "")                                              \
  X(Text, reference_diagonal_text, "")                                            \
  X(Int, reference_ratio_index, 0)                                                \
  X(Int, reference_direction_index, 0)                                            \
  X(Text, manual_form_title, "Enter display measurements")                        \
  X(Text, manual_form_subtitle, "All values use pixels or millimetres")           \
  X(Text, reference_width_suggestion, "")                                         \
  X(Text, reference_width_completion, "")                                         \
  X(Text, reference_height_suggestion, "")                                        \
  X(Text, reference_height_completion, "")                                        \
  /* displays page */                                                             \
  X(Rows, display_rows, {})                                                       \
  X(Text, display_settings_error, "")                                             \
  X(Flag, display_overrides_invalid, false)                                       \
  X(Flag, display_settings_savable, true)                                         \
  /* diagnostics */                                                               \
  X(Text, diagnostics_text, "No diagnostic records are available.")               \
  X(Text, diagnostics_summary, "")                                                \
  X(Text, log_file_text, "")                                                      \
  X(Text, last_error_text, "")                                                    \
  /* Sunshine row of the selected group */                                        \
  X(Text, lan_endpoint_text, "--")                                                \
  X(Flag, sunshine_web_ready, false)                                              \
  X(Int, sunshine_port, 0)                                                        \
  X(Int, sunshine_state, 0)                                                       \
  X(Text, sunshine_error_text, "")                                                \
  /* navigation and launch intro */                                               \
  X(Int, current_page, 0)                                                         \
  X(Flag, launch_intro_visible, false)                                            \
  X(Int, launch_intro_step, 0)

// Callbacks by arity: X0(name), X1(name, A), X2(name, A, B), X3(name, A, B, C); the argument
// kinds are Text, Flag and Int. Arguments are passed by value; no callback returns a value.
#define ZAVO_WINDOW_CALLBACKS(X0, X1, X2, X3) \
  X0(start_mapping_requested)                 \
  X0(stop_mapping_clicked)                    \
  X0(restart_mapping)                         \
  X1(switch_profile, Text)                    \
  X1(create_profile, Text)                    \
  X2(rename_profile, Text, Text)              \
  X1(delete_profile, Text)                    \
  X1(auto_map_on_login_toggled, Flag)         \
  X0(add_mapping_group)                       \
  X1(select_mapping_group, Int)               \
  X1(step_mapping_group, Int)                 \
  X1(confirm_remove_mapping_group, Int)       \
  X0(target_screen_selected)                  \
  X0(mapping_choice_changed)                  \
  X0(manual_reference_edited)                 \
  X0(group_geometry_edited)                   \
  X0(hide_window)                             \
  X0(open_displays_page)                      \
  X0(open_stream_screen_page)                 \
  X0(open_manual_reference_page)              \
  X0(open_diagnostics_page)                   \
  X0(displays_back)                           \
  X0(stream_screen_back)                      \
  X0(manual_reference_back)                   \
  X0(diagnostics_back)                        \
  X0(save_display_settings)                   \
  X0(reread_display_edid)                     \
  X3(set_display_row_value, Int, Text, Int)   \
  X2(set_display_row_refresh, Int, Text)      \
  X1(clear_display_row_value, Int)            \
  X0(save_stream_screen)                      \
  X0(stream_screen_edited)                    \
  X0(save_manual_reference)                   \
  X0(manual_reference_preset_picked)          \
  X0(rendering_settings_changed)              \
  X0(open_log_folder_clicked)                 \
  X0(open_display_settings_clicked)           \
  X0(open_sunshine_web_panel_clicked)         \
  X0(open_profile_folder_clicked)             \
  X0(open_project_home_page_clicked)          \
  X0(dismiss_launch_intro)                    \
  X0(intro_dismiss_clicked)                   \
  X0(intro_star_clicked)

// The fields of one display row, in record order: X(kind, name) with kind Text or Int.
#define ZAVO_DISPLAY_ROW_FIELDS(X) \
  X(Text, source_text)             \
  X(Text, edid_diagonal_text)      \
  X(Text, display_id)              \
  X(Text, size_text)               \
  X(Text, problem_text)            \
  X(Text, diagonal_text)           \
  X(Text, refresh_text)            \
  X(Text, display_name)            \
  X(Text, resolution_text)         \
  X(Int, aspect_index)

namespace zavo::ui {

namespace kind {
using Text = std::string;
using Flag = bool;
using Int = std::int32_t;
using TextList = std::vector<std::string>;
using IntList = std::vector<std::int32_t>;
}  // namespace kind

// One row of `display_rows`, built by the shell; the displays page edits `diagonal_text`,
// `refresh_text` and `aspect_index` in place.
struct DisplayRowData {
// The braces give a fresh row empty texts and an aspect_index of 0, so no field is ever left
// uninitialised. The entry X(Text, source_text) becomes a std::string member named source_text.
#define ZAVO_ROW_FIELD(k, name) kind::k name{};
  // Table order becomes member order, so moving an entry changes the meaning of any positional
  // initialiser and the order in which display_row_text prints the fields. The defaulted
  // comparison below covers new fields by itself; set_display_row and set_display_rows rely on it
  // to recognise a write that changes nothing.
  ZAVO_DISPLAY_ROW_FIELDS(ZAVO_ROW_FIELD)
#undef ZAVO_ROW_FIELD
  bool operator==(const DisplayRowData&) const = default;
};

namespace kind {
using Rows = std::vector<DisplayRowData>;
}

// The properties by their interface names, which the markup and the shell share.
enum class WindowProperty : std::uint8_t {
// Only the name is used; kind and default are dropped. Values count up from 0 in table order, so
// status_headline is 0, status_detail is 1 and frame_rate is 6. Inserting or moving an entry
// renumbers those after it, which makes the number unfit for storage outside the program; the name
// is the stable key. The one-byte underlying type leaves room for 256 properties.
#define ZAVO_PROPERTY_ID(k, name, def) name,
  ZAVO_WINDOW_PROPERTIES(ZAVO_PROPERTY_ID)
#undef ZAVO_PROPERTY_ID
};

// The enumerators are spelled like the aliases in namespace kind because one table token is used
// for both, as kind::Text and as PropertyKind::Text. Their order must agree with the list of kind
// names in QuickAccessWindowModel::set_value, which is indexed by this enum. A further kind would
// need an alias, an enumerator, a PropertyValue alternative, a text_of overload and an entry in
// that list.
enum class PropertyKind : std::uint8_t { Text, Flag, Int, TextList, IntList, Rows };

// Describes a property at run time, for code that has a name or an id instead of the typed
// accessor. The array below fills it by position, so the member order here and the order in its
// macro have to change together.
struct PropertyInfo {
  // Equal to the record's own position in k_window_properties, which lets find_property return it
  // and info turn it back into the same record.
  WindowProperty id;
  // The run-time form of the table's kind column. set_value reads it to word its failure message;
  // the check itself is made against the type held in the variant.
  PropertyKind kind;
  // Points to a string literal made from the table entry, so it is null-terminated, lives as long
  // as the program and needs no freeing.
  const char* name;
};

// The position of a record is the numeric value of its id: record 6 is
// {WindowProperty::frame_rate, PropertyKind::Int, "frame_rate"}. Sorting or filtering this array
// would make QuickAccessWindowModel::info return the wrong record without any error. Defaults are
// left out, since some of them are function calls that build strings and could not be part of
// these constant records.
inline constexpr PropertyInfo k_window_properties[] = {
#define ZAVO_PROPERTY_INFO(k, name, def) {WindowProperty::name, PropertyKind::k, #name},
    ZAVO_WINDOW_PROPERTIES(ZAVO_PROPERTY_INFO)
#undef ZAVO_PROPERTY_INFO
};

// The four helper macros differ only in how many argument kinds they accept and discard, so the
// list holds bare names, from "start_mapping_requested" to "intro_star_clicked". Unlike the
// properties, callbacks have no id enum, and a position here says nothing about arity or argument
// types.
inline constexpr const char* k_window_callbacks[] = {
#define ZAVO_CALLBACK_NAME0(name) #name,
#define ZAVO_CALLBACK_NAME1(name, a) #name,
#define ZAVO_CALLBACK_NAME2(name, a, b) #name,
#define ZAVO_CALLBACK_NAME3(name, a, b, c) #name,
    ZAVO_WINDOW_CALLBACKS(ZAVO_CALLBACK_NAME0, ZAVO_CALLBACK_NAME1, ZAVO_CALLBACK_NAME2,
                          ZAVO_CALLBACK_NAME3)
#undef ZAVO_CALLBACK_NAME0
#undef ZAVO_CALLBACK_NAME1
#undef ZAVO_CALLBACK_NAME2
#undef ZAVO_CALLBACK_NAME3
};

// Follows the member order of DisplayRowData, from "source_text" to "aspect_index". The spellings
// equal the labels that display_row_text prints, because both are made from the same table
// entries.
inline constexpr const char* k_display_row_fields[] = {
#define ZAVO_ROW_FIELD_NAME(k, name) #name,
    ZAVO_DISPLAY_ROW_FIELDS(ZAVO_ROW_FIELD_NAME)
#undef ZAVO_ROW_FIELD_NAME
};

// The pages `current_page` selects; any other value shows no page.
enum class QuickAccessPage : std::int32_t {
  // Zero is also the default of current_page, so a new model starts on this page. The numbers are
  // written out because current_page is a plain Int: code passes the number, not this type, and
  // renumbering a page would redirect every place that uses the raw value. The setter accepts any
  // integer without checking it against this list.
  MainView = 0,
  Displays = 1,
  StreamOnlyScreen = 2,
  ManualReference = 3,
  Diagnostics = 4,
  // The callback table has open and back callbacks for the displays, stream screen, manual
  // reference and diagnostics pages, but not for this one, so showing it comes down to
  // current_page being set to 5.
  Rendering = 5,
};

}  // namespace zavo::ui
