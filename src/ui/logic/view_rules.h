#pragma once
// The main view's and the display row's value rules: one function per value the markup shows,
// so the markup only binds them and every rule is testable without a window.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "win32_flyout/meter_glyphs.h"

namespace zavo::ui {

// Colours are 0xAARRGGBB.
using Argb = std::uint32_t;

// A colour pair: the first value while the window's scheme is dark, the second otherwise.
struct ColourPair {
  Argb dark;
  Argb light;
  Argb pick(bool dark_scheme) const { return dark_scheme ? dark : light; }
};

// The meter's two colours are the view's error and strong neutral colours.
constexpr ColourPair opaque(win32_flyout::MeterColour colour) {
  return {0xFF000000u | colour.on_dark, 0xFF000000u | colour.on_light};
}
inline constexpr ColourPair k_error_colour = opaque(win32_flyout::k_meter_error_colour);
inline constexpr ColourPair k_strong_neutral_colour = opaque(win32_flyout::k_meter_neutral_colour);
inline constexpr ColourPair k_on_surface_colour{0xFFE6E1E5, 0xFF1C1B1F};
inline constexpr ColourPair k_on_primary_container_colour{0xFFEADDFF, 0xFF21005D};

// ---- Window ----

// The quick-access window's fixed size, which every page and overlay that covers it takes.
inline constexpr float k_window_width = 384;
inline constexpr float k_window_height = 544;

// ---- Frame-rate meter ----

// The meter reads the selected group's values (win32_flyout/meter_glyphs.h), the same the
// taskbar meter paints; its glyph codes and colour are the meter's drawing.
using win32_flyout::MeterValues;

int frame_rate_hundreds_glyph(const MeterValues& values);
int frame_rate_tens_glyph(const MeterValues& values);
int frame_rate_ones_glyph(const MeterValues& values);
std::string meter_label(const MeterValues& values);

// Segments a to g of a digit, in that order (a top, b upper right, c lower right, d bottom,
// e lower left, f upper left, g middle).
enum class Segment { A, B, C, D, E, F, G };
// Whether `segment` is lit for `glyph`; codes outside 0–14 light nothing.
bool segment_lit(int glyph, Segment segment);

struct Rect {
  float x;
  float y;
  float width;
  float height;
  friend bool operator==(const Rect&, const Rect&) = default;
};
// The segment's rectangle inside the 14 × 24 digit cell.
Rect segment_rect(Segment segment);

// The x of the hundreds, tens and ones digit cells inside a meter `meter_width` wide.
std::array<float, 3> frame_rate_digit_x(float meter_width = 76);

// ---- Status card ----

// Shown for the controller's "Reconnecting", as the headline and as its accessible name.
inline constexpr std::string_view k_reconnecting_headline = "正在重连";

std::string status_headline_text(std::string_view error_text, std::string_view status_headline);
float status_card_height(std::string_view error_text, bool status_needs_attention);

// ---- LAN endpoint line ----

// What the streaming host of the selected group is doing, by the number the window's
// `sunshine_state` and the shell's drafts carry.
enum class SunshineState : std::uint8_t {
  None = 0,         // no streaming host: a mirror group, or a group that is not running
  Starting = 1,     // the group is ready and waits for its streaming host
  Started = 2,      // the streaming host runs
  Unavailable = 3,  // the streaming host failed, or the group has none it could start
};
constexpr std::uint8_t sunshine_state_number(SunshineState state) {
  return static_cast<std::uint8_t>(state);
}
// The number's state; a number not listed above is None.
SunshineState sunshine_state_from(int value);

struct LanEndpointState {
  bool stream_only_selected = false;
  bool mapping_running = false;
  std::string_view preview_resolution_text;
  std::string_view preview_mode_text;
  std::string_view lan_endpoint_text;
  int sunshine_port = 0;
  SunshineState sunshine_state = SunshineState::None;
};

float lan_endpoint_width(bool stream_only_selected);
std::string lan_endpoint_label_text(const LanEndpointState& state);
std::string lan_endpoint_value_text(const LanEndpointState& state);
int lan_endpoint_value_weight(const LanEndpointState& state);
Argb lan_endpoint_label_colour(const LanEndpointState& state, bool dark_scheme);
Argb lan_endpoint_value_colour(const LanEndpointState& state, bool dark_scheme);

// ---- Start button ----

struct RunState {
  bool mapping_running = false;
  bool mapping_busy = false;
  std::string_view status_headline;
  int target_screen_index = -1;
};

std::string start_button_text(const RunState& state);
std::string start_button_accessible_label(const RunState& state);
bool start_button_enabled(const RunState& state);

enum class StartClick { StartMappingRequested, StopMappingClicked };
// Decided by the state at the moment of the click, not at the press.
StartClick start_button_click(bool mapping_running);

// ---- Profile action dialog ----

enum class ProfileAction { None = 0, NewProfile = 1, Rename = 2, Delete = 3, Switch = 4 };
// The window's mode number: 0 none, 1 new profile, 2 rename, 3 delete; every other value is a
// switch.
ProfileAction profile_action_from(int mode);

struct ProfileDialogState {
  ProfileAction profile_action = ProfileAction::None;
  std::string_view profile_action_target;
  std::string_view current_profile_name;
  bool mapping_running = false;
  int profile_count = 0;
};

std::string profile_dialog_title(const ProfileDialogState& state);
std::string profile_dialog_body(const ProfileDialogState& state);
std::string profile_dialog_cancel_label(const ProfileDialogState& state);
bool profile_dialog_confirm_shown(const ProfileDialogState& state);
std::string profile_dialog_confirm_caption(ProfileAction profile_action);
float profile_dialog_confirm_width(ProfileAction profile_action);
float profile_dialog_height(ProfileAction profile_action);

// ---- Overlay positions ----

float profiles_panel_height(int profile_rows);
float profiles_popover_y(bool profiles_panel_open, bool error_or_attention, int profile_rows);
float profile_dialog_y(ProfileAction profile_action, float view_height);

// Top of a display row's drop-down in page coordinates, from the row's top in the page.
float aspect_page_y(float row_page_y);
// Where the drop-down's list opens, relative to the drop-down's top, so the list stays on a
// page `page_height` high.
float aspect_popup_y(float aspect_page_y, float page_height = k_window_height);

// ---- Choices, wheel, display row ----

// The entry at `index`, or the empty text when the index is outside the list.
std::string choice_label(std::span<const std::string> choices, int index);
// The height of a drop-down's open list: at most five rows of 48.
float choice_list_height(int rows);

bool target_picker_enabled(bool mapping_running, bool mapping_busy, int target_choice_rows);
std::string target_settings_label(bool stream_only_selected);
int target_settings_icon(bool stream_only_selected);
bool can_create_profile(bool profile_action_busy, int profile_rows, int max_profiles);

struct WheelDelta {
  double dx = 0;
  double dy = 0;
};
// The event's delta in logical pixels: its pixel delta when it has one, else its angle delta
// (in eighths of a degree) divided by 8.
WheelDelta wheel_delta(WheelDelta pixel_delta, WheelDelta angle_delta);
// The group step a scroll over a tile asks for: +1, −1, or nothing (the event passes on).
std::optional<int> wheel_step(WheelDelta delta);

std::string display_row_detail_text(std::string_view problem_text, std::string_view diagonal_text,
                                    std::string_view edid_diagonal_text,
                                    std::string_view size_text);

// The rendering page's "Group N": the selected group's index counted from one, held at the top
// of the range.
std::int32_t group_number(std::int32_t selected_group_index);

// ---- Accent ----

// CIE LCh (D65) of an sRGB colour: lightness 0–100, chroma, hue in degrees 0–360.
struct Lch {
  double l;
  double c;
  double h;
};
Lch lch_of(Argb colour);

// A palette colour under the platform's accent: it keeps its own lightness and alpha and takes
// the accent's hue and chroma, in CIE LCh with the D65 white point. Where that colour lies
// outside sRGB, the chroma is lowered, never the lightness or hue, until it fits.
Argb adjust_to_accent(Argb palette_colour, Argb accent);

}  // namespace zavo::ui
