/*
 * Computes the texts, sizes, positions and colours of the view from plain arguments; nothing is
 * stored between calls, so equal input gives equal output. Several rules have to agree with one
 * another: the dialog's title, body and buttons share one test for the last profile, and the
 * popover's position builds on the panel's height. The accent part at the end is a conversion
 * chain from sRGB bytes through linear light and XYZ to LCh and back, with a search that fits the
 * chroma to the gamut.
 */
#include "ui/logic/view_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/saturating.h"
#include "base/text.h"
#include "ui/logic/box_layout.h"

namespace zavo::ui {

// ---- Frame-rate meter ----

int frame_rate_hundreds_glyph(const MeterValues& values) {
  return win32_flyout::meter_glyphs(values)[0];
}

int frame_rate_tens_glyph(const MeterValues& values) {
  return win32_flyout::meter_glyphs(values)[1];
}

int frame_rate_ones_glyph(const MeterValues& values) {
  return win32_flyout::meter_glyphs(values)[2];
}

// A rate is the one case that leaves the switch, so meter_rate is read just when there is a number
// to speak.
std::string meter_label(const MeterValues& values) {
  using win32_flyout::MeterShows;
  switch (win32_flyout::meter_shows(values)) {
    case MeterShows::Error:
      return "Mapping error";
    case MeterShows::StreamOnly:
      return "Stream only output has no local frame rate";
    case MeterShows::Nothing:
      return "Mapping frame rate unavailable";
    case MeterShows::Rate:
      break;
  }
  return "Mapping frame rate " + to_decimal(win32_flyout::meter_rate(values.frame_rate)) +
         " frames per second";
}

bool segment_lit(int glyph, Segment segment) {
  return win32_flyout::meter_segment_lit(glyph, static_cast<int>(segment));
}

Rect segment_rect(Segment segment) {
  const int index = static_cast<int>(segment);
  // An enum can hold a number outside its list through a cast; that gives an all-zero rectangle
  // instead of a read past the table.
  if (index < 0 || index >= static_cast<int>(win32_flyout::k_meter_segments.size())) return {};
  const win32_flyout::MeterSegment& s =
      win32_flyout::k_meter_segments[static_cast<std::size_t>(index)];
  return {static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.width),
          static_cast<float>(s.height)};
}

// At the default width of 76 the cells share 76 - 18 - 8 = 50, the digits take 42, and half of the
// 8 left over goes in front: x is 13, 31 and 49. Below 68 the digits cannot shrink, since their
// minimum is 14 too, so they stay at 9, 27 and 45 and run past the end.
std::array<float, 3> frame_rate_digit_x(float meter_width) {
  Box row;
  row.spacing = 4;
  row.padding_start = 9;
  row.padding_end = 9;
  row.alignment = Alignment::Center;
  const std::array<Constraints, 3> digits = {exactly(14), exactly(14), exactly(14)};
  const std::vector<Cell> cells = solve(row, digits, meter_width);
  return {cells[0].position, cells[1].position, cells[2].position};
}

// ---- Status card ----

std::string status_headline_text(std::string_view error_text, std::string_view status_headline) {
  // An error hides the headline altogether, even "Reconnecting".
  if (!error_text.empty()) return "Action failed";
  if (status_headline == "Reconnecting") return std::string(k_reconnecting_headline);
  return std::string(status_headline);
}

float status_card_height(std::string_view error_text, bool status_needs_attention) {
  return !error_text.empty() || status_needs_attention ? 80 : 64;
}

// ---- LAN endpoint line ----

SunshineState sunshine_state_from(int value) {
  switch (value) {
    case 1:
      return SunshineState::Starting;
    case 2:
      return SunshineState::Started;
    case 3:
      return SunshineState::Unavailable;
    default:
      return SunshineState::None;
  }
}

float lan_endpoint_width(bool stream_only_selected) {
  return stream_only_selected ? 176 : 132;
}

std::string lan_endpoint_label_text(const LanEndpointState& s) {
  return s.stream_only_selected ? "LAN endpoint" : std::string(s.preview_resolution_text);
}

// The state counts only for a stream-only group; other groups show their mode text. A host that is
// Started but has no positive port matches none of the state branches and ends at "--".
std::string lan_endpoint_value_text(const LanEndpointState& s) {
  if (!s.stream_only_selected) return std::string(s.preview_mode_text);
  if (s.sunshine_port > 0 && s.sunshine_state == SunshineState::Started) {
    // "--" is the placeholder for a missing address, so it is caught before a port is appended;
    // otherwise the line would read like "--:80".
    if (s.lan_endpoint_text == "--") return "LAN unavailable";
    return std::string(s.lan_endpoint_text) + ":" + to_decimal(s.sunshine_port);
  }
  if (s.sunshine_state == SunshineState::Starting) return "Starting";
  if (s.sunshine_state == SunshineState::Unavailable) return "Unavailable";
  return "--";
}

int lan_endpoint_value_weight(const LanEndpointState& s) {
  return s.stream_only_selected && s.sunshine_state == SunshineState::Started ? 500 : 400;
}

Argb lan_endpoint_label_colour(const LanEndpointState& s, bool dark_scheme) {
  return (s.mapping_running ? k_on_primary_container_colour : k_on_surface_colour)
      .pick(dark_scheme);
}

Argb lan_endpoint_value_colour(const LanEndpointState& s, bool dark_scheme) {
  // Running is tested first, so the error colour of an unavailable host appears only while the
  // mapping is not running.
  if (s.mapping_running) return k_on_primary_container_colour.pick(dark_scheme);
  if (s.stream_only_selected && s.sunshine_state == SunshineState::Unavailable)
    return k_error_colour.pick(dark_scheme);
  return k_on_surface_colour.pick(dark_scheme);
}

// ---- Start button ----

std::string start_button_text(const RunState& s) {
  // Running wins over busy: with both set the button reads "Stop and restore", though
  // start_button_enabled keeps it disabled.
  if (s.mapping_running) return "Stop and restore";
  if (s.mapping_busy) return std::string(s.status_headline);
  return "Start mapping";
}

std::string start_button_accessible_label(const RunState& s) {
  return s.mapping_running ? "Stop mapping and restore windows" : "Start mapping";
}

// Stopping needs no target, so a running mapping enables the button even at index -1; starting
// needs an index of 0 or more. Busy blocks both.
bool start_button_enabled(const RunState& s) {
  if (s.mapping_busy) return false;
  return s.mapping_running || s.target_screen_index >= 0;
}

StartClick start_button_click(bool mapping_running) {
  return mapping_running ? StartClick::StopMappingClicked : StartClick::StartMappingRequested;
}

// ---- Profile action dialog ----

ProfileAction profile_action_from(int mode) {
  switch (mode) {
    case 0:
      return ProfileAction::None;
    case 1:
      return ProfileAction::NewProfile;
    case 2:
      return ProfileAction::Rename;
    case 3:
      return ProfileAction::Delete;
    default:
      return ProfileAction::Switch;
  }
}

// None falls into the default branch here and in the body, so it gets the wording of a switch.
std::string profile_dialog_title(const ProfileDialogState& s) {
  switch (s.profile_action) {
    case ProfileAction::NewProfile:
      return "New profile";
    case ProfileAction::Rename:
      return "Rename profile";
    case ProfileAction::Delete:
      if (s.profile_count > 1) return "Delete " + std::string(s.profile_action_target) + "?";
      return "Keep one profile";
    default:
      return "Switch to " + std::string(s.profile_action_target) + "?";
  }
}

std::string profile_dialog_body(const ProfileDialogState& s) {
  switch (s.profile_action) {
    case ProfileAction::NewProfile:
      return "Copy the current profile, then customize the new one.";
    case ProfileAction::Rename:
      return "Only the profile name will change.";
    case ProfileAction::Delete:
      // The order matters: the last profile is refused before its name is compared, and the
      // restart is mentioned only when the current profile is deleted while mapping runs.
      if (s.profile_count <= 1) return "At least one configuration profile is required.";
      // Exact comparison: a name that differs only in letter case is another profile.
      if (s.profile_action_target != s.current_profile_name) {
        return "This action cannot be undone.";
      }
      if (s.mapping_running)
        return "Another profile will become active and the mapping will restart.";
      return "Another profile will become active after deletion.";
    default:
      return "The current mapping will restart to apply this profile.";
  }
}

std::string profile_dialog_cancel_label(const ProfileDialogState& s) {
  return profile_dialog_confirm_shown(s) ? "Cancel" : "Close";
}

// Deleting the last profile is refused by leaving out the confirm button, which also turns
// "Cancel" into "Close". The limit of 1 must match the one in the title and the body.
bool profile_dialog_confirm_shown(const ProfileDialogState& s) {
  return !(s.profile_action == ProfileAction::Delete && s.profile_count <= 1);
}

std::string profile_dialog_confirm_caption(ProfileAction profile_action) {
  switch (profile_action) {
    case ProfileAction::NewProfile:
      return "Create";
    case ProfileAction::Rename:
      return "Rename";
    case ProfileAction::Delete:
      return "Delete";
    default:
      return "Switch & restart";
  }
}

float profile_dialog_confirm_width(ProfileAction profile_action) {
  // A switch carries the longer "Switch & restart" caption.
  return profile_action == ProfileAction::Switch ? 128 : 96;
}

float profile_dialog_height(ProfileAction profile_action) {
  return profile_action == ProfileAction::NewProfile || profile_action == ProfileAction::Rename
             ? 288
             : 216;
}

// ---- Overlay positions ----

float profiles_panel_height(int profile_rows) {
  // Negative row counts are taken as 0. Three rows give 3 * 48 + 201 = 345.
  return static_cast<float>(std::max(profile_rows, 0)) * 48 + 201;
}

// The base is the popover's bottom edge, so added rows make it grow upwards until its top is held
// at 4. With the panel closed and no error, two rows (297 high) give 324 - 297 = 27, and three
// rows (345) would give -21 and so become 4. The 16 equals the status card's growth from 64 to 80.
float profiles_popover_y(bool profiles_panel_open, bool error_or_attention, int profile_rows) {
  const float base = (profiles_panel_open ? 316.0f : 324.0f) + (error_or_attention ? 16.0f : 0.0f);
  return std::max(4.0f, base - profiles_panel_height(profile_rows));
}

// In a view 544 high a delete dialog (216) sits at 164; with None the same height is placed 12
// lower, at 176.
float profile_dialog_y(ProfileAction profile_action, float view_height) {
  const float centred = (view_height - profile_dialog_height(profile_action)) / 2;
  return profile_action == ProfileAction::None ? centred + 12 : centred;
}

float aspect_page_y(float row_page_y) {
  return row_page_y + 56;
}

// The result is relative to the drop-down, so page limits are shifted by a. The list opens 52
// below when a is under 252, else 252 above. On a page of 544, a = 100 keeps 52, a = 250 is pulled
// up to 42 so that 252 still fit beneath, and a = 252 gives -248, which is 4 from the page top.
// The top limit is applied last and wins on a page too short for both.
float aspect_popup_y(float a, float page_height) {
  const float preferred = a < 252 ? 52.0f : -252.0f;
  return std::max(std::min(preferred, page_height - a - 252), 4 - a);
}

// ---- Choices, wheel, display row ----

std::string choice_label(std::span<const std::string> choices, int index) {
  // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
  if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) return {};
  return choices[static_cast<std::size_t>(index)];
}

float choice_list_height(int rows) {
  return static_cast<float>(std::clamp(rows, 0, 5)) * 48;
}

bool target_picker_enabled(bool mapping_running, bool mapping_busy, int target_choice_rows) {
  return !mapping_running && !mapping_busy && target_choice_rows > 0;
}

std::string target_settings_label(bool stream_only_selected) {
  return stream_only_selected ? "Configure stream-only screen" : "Configure displays";
}

int target_settings_icon(bool stream_only_selected) {
  return stream_only_selected ? 2 : 3;
}

bool can_create_profile(bool profile_action_busy, int profile_rows, int max_profiles) {
  return !profile_action_busy && profile_rows < max_profiles;
}

WheelDelta wheel_delta(WheelDelta pixel_delta, WheelDelta angle_delta) {
  // One non-zero pixel axis is enough to take the whole pixel delta; the two sources are never
  // mixed. Without one, an angle of 120 becomes 15.
  if (pixel_delta.dx != 0 || pixel_delta.dy != 0) return pixel_delta;
  return {angle_delta.dx / 8, angle_delta.dy / 8};
}

std::optional<int> wheel_step(WheelDelta d) {
  // The negative test comes first: a diagonal scroll up and to the right steps forward.
  if (d.dy < -1 || d.dx < -1) return 1;
  // Both limits are strict, so a delta within -1 to 1 on both axes, such as an angle of 8 that
  // becomes exactly 1, asks for no step.
  if (d.dx > 1 || d.dy > 1) return -1;
  return std::nullopt;
}

// A problem replaces the size. The EDID mark appears only when the row has no diagonal text of its
// own and the EDID supplies one.
std::string display_row_detail_text(std::string_view problem_text, std::string_view diagonal_text,
                                    std::string_view edid_diagonal_text,
                                    std::string_view size_text) {
  if (!problem_text.empty()) return std::string(problem_text);
  if (diagonal_text.empty() && !edid_diagonal_text.empty()) {
    return "EDID · " + std::string(size_text);
  }
  return std::string(size_text);
}

std::int32_t group_number(std::int32_t selected_group_index) {
  return saturating_add(selected_group_index, 1);
}

// ---- Accent ----

namespace {

struct Rgb {
  double r, g, b;  // linear light, 0–1 inside the gamut
};

// The D65 white of the sRGB matrices below.
constexpr double k_white_x = 0.95047;
constexpr double k_white_y = 1.0;
constexpr double k_white_z = 1.08883;

// Undoes the sRGB transfer curve, which is a straight line near black and a power above it:
// channel 10 (0.039) is divided by 12.92, channel 11 (0.043) takes the power.
double to_linear(std::uint8_t channel) {
  const double v = channel / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Negative input takes the straight branch, so pow never gets a negative base, which would yield
// NaN.
double to_encoded(double linear) {
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The cube root of CIE Lab, with a straight line near zero where the root would be too steep. Both
// parts meet at t = d³ with the value d, which is why lab_f_inverse switches at d and not at d³.
double lab_f(double t) {
  constexpr double d = 6.0 / 29;
  return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29;
}

double lab_f_inverse(double t) {
  constexpr double d = 6.0 / 29;
  return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29);
}

Rgb linear_of(Argb colour) {
  return {to_linear((colour >> 16) & 0xFF), to_linear((colour >> 8) & 0xFF),
          to_linear(colour & 0xFF)};
}

// Runs lch_of backwards: hue and chroma to a and b, then XYZ, then linear RGB. The result is
// deliberately not clamped, because in_gamut recognises a colour outside sRGB by channels below 0
// or above 1.
Rgb linear_of(const Lch& lch) {
  const double hue = lch.h * std::numbers::pi / 180;
  const double a = lch.c * std::cos(hue);
  const double b = lch.c * std::sin(hue);
  const double fy = (lch.l + 16) / 116;
  const double x = k_white_x * lab_f_inverse(fy + a / 500);
  const double y = k_white_y * lab_f_inverse(fy);
  const double z = k_white_z * lab_f_inverse(fy - b / 200);
  return {3.2409699 * x - 1.5373832 * y - 0.4986108 * z,
          -0.9692436 * x + 1.8759675 * y + 0.0415551 * z,
          0.0556301 * x - 0.2039770 * y + 1.0569715 * z};
}

bool in_gamut(const Rgb& c) {
  // Rounding in the matrices can put a colour on the gamut's edge, such as white, a hair past 1;
  // without the slack it would count as outside.
  constexpr double slack = 1e-9;
  return c.r >= -slack && c.r <= 1 + slack && c.g >= -slack && c.g <= 1 + slack && c.b >= -slack &&
         c.b <= 1 + slack;
}

std::uint32_t channel_byte(double linear) {
  // The inner clamp removes what the gamut slack let through, the outer one any rounding of the
  // curve. The byte therefore stays within 0–255 and cannot spill into the neighbouring channel
  // when it is shifted.
  const double v = std::clamp(to_encoded(std::clamp(linear, 0.0, 1.0)), 0.0, 1.0);
  return static_cast<std::uint32_t>(std::lround(v * 255));
}

}  // namespace

Lch lch_of(Argb colour) {
  const Rgb c = linear_of(colour);
  const double x = 0.4123908 * c.r + 0.3575843 * c.g + 0.1804808 * c.b;
  const double y = 0.2126390 * c.r + 0.7151687 * c.g + 0.0721923 * c.b;
  const double z = 0.0193308 * c.r + 0.1191948 * c.g + 0.9505322 * c.b;
  const double fx = lab_f(x / k_white_x);
  const double fy = lab_f(y / k_white_y);
  const double fz = lab_f(z / k_white_z);
  const double a = 500 * (fx - fy);
  const double b = 200 * (fy - fz);
  // atan2 gives -180 to 180, so a hue of -90 is stored as 270. For greys a and b are close to 0
  // and the hue is mere rounding noise, with a chroma too small for it to show.
  double hue = std::atan2(b, a) * 180 / std::numbers::pi;
  if (hue < 0) hue += 360;
  return {116 * fy - 16, std::hypot(a, b), hue};
}

Argb adjust_to_accent(Argb palette_colour, Argb accent) {
  const Lch own = lch_of(palette_colour);
  const Lch taken = lch_of(accent);
  Lch wanted{own.l, taken.c, taken.h};
  // An accent chroma that fits at this lightness is used in full; the search runs only when it
  // does not.
  if (!in_gamut(linear_of(wanted))) {
    double low = 0;  // chroma 0 is grey of the same lightness, always inside
    double high = taken.c;
    // Bisection: low stays a chroma that fits and high one that does not, and each round halves
    // the distance. After 40 rounds a range of 100 has shrunk to about 1e-10, far finer than a
    // channel byte can show.
    for (int i = 0; i < 40; ++i) {
      wanted.c = (low + high) / 2;
      (in_gamut(linear_of(wanted)) ? low : high) = wanted.c;
    }
    // The last midpoint tried may lie outside, so the result is low, the largest chroma found to
    // fit.
    wanted.c = low;
  }
  const Rgb c = linear_of(wanted);
  // Alpha comes from the palette colour alone; that of the accent has no effect.
  return (palette_colour & 0xFF000000u) | channel_byte(c.r) << 16 | channel_byte(c.g) << 8 |
         channel_byte(c.b);
}

}  // namespace zavo::ui
