/*
 * Answers the markup's calls by converting the arguments, asking a Qt-free rule and converting its
 * result back. Texts go in as UTF-8 held by `Utf8`, state and action numbers become enums through
 * the `_from` functions, and texts and colours return through `q` and `colour`. Nothing is kept
 * between calls. Where a rule takes a state struct, a method fills in only the fields it has
 * arguments for, so a rule that starts to read another field needs that value passed through here
 * as well.
 */
#include "ui/qt/view_rules_qt.h"

#include <string>
#include <vector>

#include "ui/logic/view_rules.h"

namespace zavo::ui {

namespace {

// Segments a to g.
constexpr int k_segment_count = 7;

// `fromStdString` decodes UTF-8, so a rule's text has to be UTF-8. The QString is a copy and does
// not depend on the rule's buffer.
QString q(const std::string& text) {
  return QString::fromStdString(text);
}

// Holds the UTF-8 form of a text for as long as a rule reads it.
struct Utf8 {
  // `toStdString` encodes as UTF-8, so the byte count can exceed the QString's length: "é" is one
  // QChar but two bytes.
  explicit Utf8(const QString& text) : bytes(text.toStdString()) {}
  // Implicit, so that a `Utf8` can be passed straight to a rule. The view points into `bytes` and
  // is valid only while this object lives.
  operator std::string_view() const { return bytes; }
  std::string bytes;
};

// `fromRgba` keeps the top byte as alpha; the QColor constructor that takes a QRgb would ignore it
// and make every colour opaque.
QColor colour(Argb argb) {
  return QColor::fromRgba(argb);
}

}  // namespace

int ViewRulesQt::frame_rate_glyph(int digit, const MeterValuesQt& meter) const {
  switch (digit) {
    case 0:
      return frame_rate_hundreds_glyph(meter.values);
    case 1:
      return frame_rate_tens_glyph(meter.values);
    default:
      // Catches digit 2 and also any number outside 0 to 2, so a wrong digit such as 5 shows the
      // ones glyph.
      return frame_rate_ones_glyph(meter.values);
  }
}

QString ViewRulesQt::meter_label(const MeterValuesQt& meter) const {
  return q(ui::meter_label(meter.values));
}

QColor ViewRulesQt::segment_colour(const MeterValuesQt& meter, bool dark) const {
  using win32_flyout::MeterScheme;
  // Sets the alpha byte to opaque, because `colour` reads it: 0x00123456 becomes 0xFF123456, while
  // alpha 0 would draw nothing.
  return colour(0xFF000000u | win32_flyout::meter_colour(
                                  meter.values, dark ? MeterScheme::Dark : MeterScheme::Light));
}

bool ViewRulesQt::segment_lit(int glyph, int segment) const {
  // Checked before the cast, so the rule is asked only about a to g: 6 goes through, while -1 and
  // 7 count as unlit.
  if (segment < 0 || segment > static_cast<int>(Segment::G)) return false;
  return ui::segment_lit(glyph, static_cast<Segment>(segment));
}

QRectF ViewRulesQt::segment_rect(int segment) const {
  if (segment < 0 || segment >= k_segment_count) return {};
  const Rect r = ui::segment_rect(static_cast<Segment>(segment));
  return {r.x, r.y, r.width, r.height};
}

QString ViewRulesQt::status_headline_text(const QString& error_text,
                                          const QString& status_headline) const {
  // Both temporaries live to the end of the full expression, so their bytes are still there when
  // `q` copies the result.
  return q(ui::status_headline_text(Utf8(error_text), Utf8(status_headline)));
}

qreal ViewRulesQt::status_card_height(const QString& error_text,
                                      bool status_needs_attention) const {
  return ui::status_card_height(Utf8(error_text), status_needs_attention);
}

qreal ViewRulesQt::lan_endpoint_width(bool stream_only_selected) const {
  // The `ui::` is needed here and in the other methods named like their rule: without it the name
  // finds the member first, and this one would call itself without end.
  return ui::lan_endpoint_width(stream_only_selected);
}

QString ViewRulesQt::lan_endpoint_label_text(bool stream_only_selected,
                                             const QString& preview_resolution_text) const {
  // Named rather than a temporary, because the rule runs in a later statement and a view taken
  // from it has to stay valid until then.
  const Utf8 resolution(preview_resolution_text);
  LanEndpointState s;
  s.stream_only_selected = stream_only_selected;
  s.preview_resolution_text = resolution;
  return q(ui::lan_endpoint_label_text(s));
}

QString ViewRulesQt::lan_endpoint_value_text(bool stream_only_selected,
                                             const QString& preview_mode_text,
                                             const QString& lan_endpoint_text, int sunshine_port,
                                             int sunshine_state) const {
  // Two separate holders, both declared before `s`, so they are destroyed after it.
  const Utf8 mode(preview_mode_text);
  const Utf8 address(lan_endpoint_text);
  LanEndpointState s;
  s.stream_only_selected = stream_only_selected;
  s.preview_mode_text = mode;
  s.lan_endpoint_text = address;
  s.sunshine_port = sunshine_port;
  s.sunshine_state = sunshine_state_from(sunshine_state);
  return q(ui::lan_endpoint_value_text(s));
}

int ViewRulesQt::lan_endpoint_value_weight(bool stream_only_selected, int sunshine_state) const {
  // Only the selection and the host state are filled in; the address, port and mode keep the
  // struct's defaults.
  LanEndpointState s;
  s.stream_only_selected = stream_only_selected;
  s.sunshine_state = sunshine_state_from(sunshine_state);
  return ui::lan_endpoint_value_weight(s);
}

QColor ViewRulesQt::lan_endpoint_label_colour(bool mapping_running, bool dark) const {
  LanEndpointState s;
  s.mapping_running = mapping_running;
  return colour(ui::lan_endpoint_label_colour(s, dark));
}

QColor ViewRulesQt::lan_endpoint_value_colour(bool stream_only_selected, bool mapping_running,
                                              int sunshine_state, bool dark) const {
  LanEndpointState s;
  s.stream_only_selected = stream_only_selected;
  s.mapping_running = mapping_running;
  s.sunshine_state = sunshine_state_from(sunshine_state);
  return colour(ui::lan_endpoint_value_colour(s, dark));
}

QString ViewRulesQt::start_button_text(bool mapping_running, bool mapping_busy,
                                       const QString& status_headline) const {
  const Utf8 headline(status_headline);
  // The fourth field is the target screen index, which this method does not receive, so -1 fills
  // the place.
  return q(ui::start_button_text({mapping_running, mapping_busy, headline, -1}));
}

QString ViewRulesQt::start_button_accessible_label(bool mapping_running) const {
  return q(ui::start_button_accessible_label({mapping_running, false, {}, -1}));
}

bool ViewRulesQt::start_button_enabled(bool mapping_running, bool mapping_busy,
                                       int target_screen_index) const {
  // The empty braces stand where `start_button_text` passes the headline; here the index is the
  // real one.
  return ui::start_button_enabled({mapping_running, mapping_busy, {}, target_screen_index});
}

bool ViewRulesQt::start_button_click_stops(bool mapping_running) const {
  // Reduces the rule's enum to a bool, so the markup needs no `StartClick` of its own.
  return ui::start_button_click(mapping_running) == StartClick::StopMappingClicked;
}

QString ViewRulesQt::profile_dialog_title(int profile_action, const QString& target,
                                          int profile_count) const {
  const Utf8 name(target);
  // The fields go in by position: action, target name, current profile name, mapping running,
  // profile count. The title has no current name or running flag to give, so it passes an empty
  // text and false.
  return q(ui::profile_dialog_title(
      {profile_action_from(profile_action), name, {}, false, profile_count}));
}

QString ViewRulesQt::profile_dialog_body(int profile_action, const QString& target,
                                         const QString& current_profile_name, bool mapping_running,
                                         int profile_count) const {
  const Utf8 name(target);
  const Utf8 current(current_profile_name);
  // The one dialog method that fills all five fields; `name` and `current` must keep their order,
  // since a swap would still compile.
  return q(ui::profile_dialog_body(
      {profile_action_from(profile_action), name, current, mapping_running, profile_count}));
}

QString ViewRulesQt::profile_dialog_cancel_label(int profile_action, int profile_count) const {
  return q(ui::profile_dialog_cancel_label(
      {profile_action_from(profile_action), {}, {}, false, profile_count}));
}

bool ViewRulesQt::profile_dialog_confirm_shown(int profile_action, int profile_count) const {
  return ui::profile_dialog_confirm_shown(
      {profile_action_from(profile_action), {}, {}, false, profile_count});
}

QString ViewRulesQt::profile_dialog_confirm_caption(int profile_action) const {
  return q(ui::profile_dialog_confirm_caption(profile_action_from(profile_action)));
}

qreal ViewRulesQt::profile_dialog_confirm_width(int profile_action) const {
  return ui::profile_dialog_confirm_width(profile_action_from(profile_action));
}

qreal ViewRulesQt::profile_dialog_height(int profile_action) const {
  return ui::profile_dialog_height(profile_action_from(profile_action));
}

qreal ViewRulesQt::profiles_panel_height(int profile_rows) const {
  return ui::profiles_panel_height(profile_rows);
}

qreal ViewRulesQt::profiles_popover_y(bool profiles_panel_open, bool error_or_attention,
                                      int profile_rows) const {
  return ui::profiles_popover_y(profiles_panel_open, error_or_attention, profile_rows);
}

qreal ViewRulesQt::profile_dialog_y(int profile_action, qreal view_height) const {
  // qreal is normally double, so the height is narrowed to float explicitly before the rule sees
  // it.
  return ui::profile_dialog_y(profile_action_from(profile_action), static_cast<float>(view_height));
}

qreal ViewRulesQt::aspect_page_y(qreal row_page_y) const {
  return ui::aspect_page_y(static_cast<float>(row_page_y));
}

qreal ViewRulesQt::aspect_popup_y(qreal aspect_page_y, qreal page_height) const {
  return ui::aspect_popup_y(static_cast<float>(aspect_page_y), static_cast<float>(page_height));
}

QString ViewRulesQt::choice_label(const QStringList& choices, int index) const {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(choices.size()));
  // Converts the whole list on each call, even though only one label is wanted, because the rule
  // works on std::string.
  for (const QString& choice : choices) texts.push_back(choice.toStdString());
  // The index is handed on unchecked, so what a negative or too large one yields is up to the
  // rule.
  return q(ui::choice_label(texts, index));
}

qreal ViewRulesQt::choice_list_height(int rows) const {
  return ui::choice_list_height(rows);
}

bool ViewRulesQt::target_picker_enabled(bool mapping_running, bool mapping_busy,
                                        int target_choice_rows) const {
  return ui::target_picker_enabled(mapping_running, mapping_busy, target_choice_rows);
}

QString ViewRulesQt::target_settings_label(bool stream_only_selected) const {
  return q(ui::target_settings_label(stream_only_selected));
}

int ViewRulesQt::target_settings_icon(bool stream_only_selected) const {
  return ui::target_settings_icon(stream_only_selected);
}

bool ViewRulesQt::can_create_profile(bool profile_action_busy, int profile_rows,
                                     int max_profiles) const {
  return ui::can_create_profile(profile_action_busy, profile_rows, max_profiles);
}

int ViewRulesQt::wheel_step(QPointF pixel_delta, QPointF angle_delta) const {
  // Both deltas go to `wheel_delta`, pixels first, which makes one `WheelDelta` of them.
  const WheelDelta delta =
      wheel_delta({pixel_delta.x(), pixel_delta.y()}, {angle_delta.x(), angle_delta.y()});
  // An empty result, meaning no step, becomes 0, since the markup receives a plain int.
  return ui::wheel_step(delta).value_or(0);
}

QString ViewRulesQt::display_row_detail_text(const QString& problem_text,
                                             const QString& diagonal_text,
                                             const QString& edid_diagonal_text,
                                             const QString& size_text) const {
  // Four texts of one type in a row: the compiler would not notice a changed order.
  return q(ui::display_row_detail_text(Utf8(problem_text), Utf8(diagonal_text),
                                       Utf8(edid_diagonal_text), Utf8(size_text)));
}

qreal ViewRulesQt::window_width() const {
  return ui::k_window_width;
}

qreal ViewRulesQt::window_height() const {
  return ui::k_window_height;
}

int ViewRulesQt::group_number(int selected_group_index) const {
  return ui::group_number(selected_group_index);
}

QColor ViewRulesQt::adjust_to_accent(const QColor& palette_colour, const QColor& accent) const {
  // `rgba()` packs a colour as 0xAARRGGBB, so opaque red goes in as 0xFFFF0000. The alpha of the
  // result is whatever the rule returns.
  return colour(ui::adjust_to_accent(palette_colour.rgba(), accent.rgba()));
}

}  // namespace zavo::ui
