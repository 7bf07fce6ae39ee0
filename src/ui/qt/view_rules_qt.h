/*
 * Declares the singleton that markup bindings call to work out what they show, and the value type
 * that carries the meter's inputs to it. A binding passes in the window values a rule needs, and
 * QML evaluates it again when a property it read changes. The singleton holds no data of its own
 * and has no change signals, so a further input to a rule has to become a further parameter, or
 * bindings would miss its changes. Enums cross as ints, and lengths and positions as qreal.
 */
#pragma once
// `ViewRules`: the markup's door to the value rules of ui/logic/view_rules.h, one invokable per
// rule with the rule's name, so a binding reads `ViewRules.meter_label(...)` and the rule itself
// stays Qt-free and tested there.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "win32_flyout/meter_glyphs.h"

namespace zavo::ui {

// The meter's values as the markup holds them: a `meterValues` property whose members are bound
// by name (`values.output_error: …`), so a misspelt member fails the component's load instead of
// reading false.
class MeterValuesQt {
  // A gadget has no signals, so a change of a member can be announced only by the property that
  // holds the whole value.
  Q_GADGET
  QML_VALUE_TYPE(meterValues)
  Q_PROPERTY(int frame_rate READ frame_rate WRITE set_frame_rate)
  Q_PROPERTY(bool frame_rate_known READ frame_rate_known WRITE set_frame_rate_known)
  Q_PROPERTY(bool mapping_running READ mapping_running WRITE set_mapping_running)
  Q_PROPERTY(bool output_error READ output_error WRITE set_output_error)
  Q_PROPERTY(bool stream_only_without_local_rate READ stream_only_without_local_rate WRITE
                 set_stream_only_without_local_rate)

 public:
  // The accessors work directly on `values`, so there is no second copy to keep in step.
  int frame_rate() const { return values.frame_rate; }
  void set_frame_rate(int v) { values.frame_rate = v; }
  bool frame_rate_known() const { return values.frame_rate_known; }
  void set_frame_rate_known(bool v) { values.frame_rate_known = v; }
  bool mapping_running() const { return values.mapping_running; }
  void set_mapping_running(bool v) { values.mapping_running = v; }
  bool output_error() const { return values.output_error; }
  void set_output_error(bool v) { values.output_error = v; }
  bool stream_only_without_local_rate() const { return values.stream_only_without_local_rate; }
  void set_stream_only_without_local_rate(bool v) { values.stream_only_without_local_rate = v; }
  // Compares `values` as a whole, so the defaulted operator is usable only while `MeterValues`
  // itself can be compared with ==.
  friend bool operator==(const MeterValuesQt&, const MeterValuesQt&) = default;

  // Public, so that `ViewRulesQt` can hand the struct to the meter rules without converting it.
  win32_flyout::MeterValues values;
};

// Its methods are const and depend on their arguments alone, so the order of calls does not
// matter.
class ViewRulesQt final : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ViewRules)
  QML_SINGLETON
  Q_PROPERTY(qreal window_width READ window_width CONSTANT)
  Q_PROPERTY(qreal window_height READ window_height CONSTANT)

 public:
  // QML creates the singleton through this constructor, so `parent` has to keep its default.
  explicit ViewRulesQt(QObject* parent = nullptr) : QObject(parent) {}

  // The window's fixed size.
  qreal window_width() const;
  // Both sizes are CONSTANT properties without a change signal: bindings would not notice a value
  // that changed at run time.
  qreal window_height() const;

  // Frame-rate meter: digit 0 is the hundreds, 2 the ones.
  Q_INVOKABLE int frame_rate_glyph(int digit, const MeterValuesQt& meter) const;
  // Takes the same meter value as the glyphs, so label and digits agree when both are given one
  // value.
  Q_INVOKABLE QString meter_label(const MeterValuesQt& meter) const;
  // Depends on the meter and the scheme but not on a segment, so one call serves all the digits.
  // The result is opaque.
  Q_INVOKABLE QColor segment_colour(const MeterValuesQt& meter, bool dark) const;
  // Segment 0 is a, 6 is g.
  Q_INVOKABLE bool segment_lit(int glyph, int segment) const;
  // The segment's rectangle inside the 14 × 24 digit cell; empty for a segment outside 0–6.
  Q_INVOKABLE QRectF segment_rect(int segment) const;

  Q_INVOKABLE QString status_headline_text(const QString& error_text,
                                           const QString& status_headline) const;
  // Needs the error text itself and not just whether there is one, so pass the same text as to
  // `status_headline_text`.
  Q_INVOKABLE qreal status_card_height(const QString& error_text,
                                       bool status_needs_attention) const;

  Q_INVOKABLE qreal lan_endpoint_width(bool stream_only_selected) const;
  Q_INVOKABLE QString lan_endpoint_label_text(bool stream_only_selected,
                                              const QString& preview_resolution_text) const;
  // `sunshine_state` is the number that the markup's `SunshineState` enum names, and is turned
  // back into the C++ enum before the rule runs.
  Q_INVOKABLE QString lan_endpoint_value_text(bool stream_only_selected,
                                              const QString& preview_mode_text,
                                              const QString& lan_endpoint_text, int sunshine_port,
                                              int sunshine_state) const;
  Q_INVOKABLE int lan_endpoint_value_weight(bool stream_only_selected, int sunshine_state) const;
  Q_INVOKABLE QColor lan_endpoint_label_colour(bool mapping_running, bool dark) const;
  // Needs the mapping flag as well as the host state, unlike the weight, which does not take the
  // flag.
  Q_INVOKABLE QColor lan_endpoint_value_colour(bool stream_only_selected, bool mapping_running,
                                               int sunshine_state, bool dark) const;

  Q_INVOKABLE QString start_button_text(bool mapping_running, bool mapping_busy,
                                        const QString& status_headline) const;
  Q_INVOKABLE QString start_button_accessible_label(bool mapping_running) const;
  // Takes the target index but no headline, so a change of the headline alone does not affect the
  // result.
  Q_INVOKABLE bool start_button_enabled(bool mapping_running, bool mapping_busy,
                                        int target_screen_index) const;
  // True when a click now stops the mapping, false when it asks for a start.
  Q_INVOKABLE bool start_button_click_stops(bool mapping_running) const;

  // `profile_action` here and in the methods below is a value of the markup's `ProfileAction`
  // enum.
  Q_INVOKABLE QString profile_dialog_title(int profile_action, const QString& target,
                                           int profile_count) const;
  Q_INVOKABLE QString profile_dialog_body(int profile_action, const QString& target,
                                          const QString& current_profile_name, bool mapping_running,
                                          int profile_count) const;
  // The label and the confirm button's visibility take the profile count as well as the action, so
  // give both the same count.
  Q_INVOKABLE QString profile_dialog_cancel_label(int profile_action, int profile_count) const;
  Q_INVOKABLE bool profile_dialog_confirm_shown(int profile_action, int profile_count) const;
  // Caption, width and height follow from the action alone.
  Q_INVOKABLE QString profile_dialog_confirm_caption(int profile_action) const;
  Q_INVOKABLE qreal profile_dialog_confirm_width(int profile_action) const;
  Q_INVOKABLE qreal profile_dialog_height(int profile_action) const;

  Q_INVOKABLE qreal profiles_panel_height(int profile_rows) const;
  // Takes the row count as `profiles_panel_height` does; both need the same number to describe one
  // panel.
  Q_INVOKABLE qreal profiles_popover_y(bool profiles_panel_open, bool error_or_attention,
                                       int profile_rows) const;
  // This method and the two below narrow their qreal arguments to float, so very fine fractions
  // are lost.
  Q_INVOKABLE qreal profile_dialog_y(int profile_action, qreal view_height) const;
  Q_INVOKABLE qreal aspect_page_y(qreal row_page_y) const;
  Q_INVOKABLE qreal aspect_popup_y(qreal aspect_page_y, qreal page_height) const;

  // Copies the whole list on each evaluation, so the cost grows with the number of choices.
  Q_INVOKABLE QString choice_label(const QStringList& choices, int index) const;
  Q_INVOKABLE qreal choice_list_height(int rows) const;
  Q_INVOKABLE bool target_picker_enabled(bool mapping_running, bool mapping_busy,
                                         int target_choice_rows) const;
  Q_INVOKABLE QString target_settings_label(bool stream_only_selected) const;
  Q_INVOKABLE int target_settings_icon(bool stream_only_selected) const;
  // The limit comes from the caller; none is stored here.
  Q_INVOKABLE bool can_create_profile(bool profile_action_busy, int profile_rows,
                                      int max_profiles) const;
  // The step for a wheel event's pixelDelta and angleDelta: 1, -1, or 0 (not accepted).
  Q_INVOKABLE int wheel_step(QPointF pixel_delta, QPointF angle_delta) const;
  // The four texts are matched by position, so a binding has to keep this order.
  Q_INVOKABLE QString display_row_detail_text(const QString& problem_text,
                                              const QString& diagonal_text,
                                              const QString& edid_diagonal_text,
                                              const QString& size_text) const;
  Q_INVOKABLE int group_number(int selected_group_index) const;

  // Both colours are passed with their alpha, and the result carries the alpha that the rule gives
  // it.
  Q_INVOKABLE QColor adjust_to_accent(const QColor& palette_colour, const QColor& accent) const;
};

}  // namespace zavo::ui
