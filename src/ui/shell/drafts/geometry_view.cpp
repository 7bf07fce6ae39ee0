/*
 * Reads the window's geometry fields and the display list into a sizing request and shows the
 * resulting virtual mode, or the reason there is none. refresh_group_geometry drives this: it
 * refreshes the manual reference form, goes on only while the window says the geometry is savable,
 * and then builds, computes and previews the request. A reference or request can come back in
 * three ways: a value, nothing because manual fields are still empty, or a failure with its
 * message. The window holds the shared state, mainly the savable and ready flags and the error
 * texts. apply_display_overrides sets the effective sizes read here, so it has to run over the
 * list before an override takes effect.
 */
#include "ui/shell/drafts/geometry_view.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "base/fatal.h"
#include "base/text.h"
#include "ui/shell/core/failure.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/window_choices.h"
#include "ui/shell/main_view/status_refresh.h"
#include "ui/shell/pages/manual_reference_form.h"
#include "ui/shell/pages/stream_screen_form.h"

namespace zavo::ui::shell {

using virtual_display::DiagonalMm;
using virtual_display::DimensionsMm;
using virtual_display::DisplayGeometry;
using virtual_display::PixelSize;
using virtual_display::SizingRequest;
using virtual_display::SizingStrategy;

namespace {

// Largest width or height that derived_dimension_text offers.
constexpr std::uint64_t k_max_dimension = 16384;

// True for an empty text as well, so callers test for that first.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Trimmed, one optional leading "+", then ASCII digits only.
template <class T>
std::optional<T> read_unsigned(std::string_view text) {
  std::string_view digits = trim_unicode_whitespace(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || !all_digits(digits)) return std::nullopt;
  T value = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The text is known to be digits, so what can still fail is a number too large for T: 4294967296
  // gives nothing as a std::uint32_t.
  if (error != std::errc{} || stop != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string size_text(std::uint32_t width, std::uint32_t height) {
  return to_decimal(width) + " × " + to_decimal(height);
}

// A geometry that cannot be computed, shown on the error line; recorded once per new text, not
// again for every edit that leaves the same problem.
void show_geometry_failure(QuickAccessWindowModel& window, std::string message) {
  // Compared while the window still holds the previous text and before `message` is moved from.
  const std::string_view stage = window.error_text() == message ? "" : "geometry";
  show_failure(window, stage, std::move(message));
}

}  // namespace

bool has_physical_size(const controller::DisplayEntry& display) {
  return display.effective_physical_size.known();
}

// Expects a display that passed has_physical_size, since a missing side is filled in as 0 mm. The
// aspect ratio stays unset, which makes fill_manual_reference_fields use the ratio of the pixels.
DisplayGeometry display_geometry_of(const controller::DisplayEntry& display) {
  DisplayGeometry geometry;
  geometry.physical = DimensionsMm{display.effective_physical_size.width_mm.value_or(0.0),
                                   display.effective_physical_size.height_mm.value_or(0.0)};
  geometry.native_pixels = PixelSize{display.native_width, display.native_height};
  geometry.aspect_ratio.reset();
  geometry.rotation = display.rotation;
  return geometry;
}

// The pointer leads into `displays` and is valid only while that list is unchanged. Ids have to
// match exactly here, while apply_display_overrides ignores ASCII case.
const controller::DisplayEntry* find_display(const DisplayList& displays, std::string_view id) {
  for (const auto& display : displays) {
    if (display.id == id) return &display;
  }
  return nullptr;
}

// The user's override comes first, then the EDID rate, then the current one: an override of 120000
// wins over an EDID rate of 144000.
std::uint32_t mirror_refresh_millihz(const controller::DisplayEntry& target) {
  if (target.refresh_override_millihz) return *target.refresh_override_millihz;
  return target.edid_refresh_millihz.value_or(target.current_refresh_millihz);
}

std::string physical_size_unavailable(std::string_view label) {
  return std::string(label) +
         " display physical size is unavailable; choose Manual or reconnect it directly";
}

std::optional<std::size_t> reference_display_index(const QuickAccessWindowModel& window,
                                                   const DisplayList& displays) {
  const auto choice = selected_reference_choice(window);
  // A choice that is no display, such as the manual one, has no index.
  if (!choice || !choice->display()) return std::nullopt;
  const std::string& id = choice->display()->id;
  // When mirroring, the target cannot be its own reference, so picking the same display counts as
  // no selection. Stream-only has no target display, so there the test is skipped.
  if (!window.stream_only_selected()) {
    const auto target = target_choice_id(window, window.target_screen_index());
    if (target && *target == id) return std::nullopt;
  }
  // The choice can name a display that is no longer in the list; the search then ends with
  // nothing.
  for (std::size_t i = 0; i < displays.size(); ++i) {
    if (displays[i].id == id) return i;
  }
  return std::nullopt;
}

GeometryResult reference_display_geometry(const QuickAccessWindowModel& window,
                                          const DisplayList& displays) {
  // check_geometry_inputs sets this flag from the selected choice, so after a change of choice it
  // has to run before this is called.
  if (!window.manual_reference_selected()) {
    const auto index = reference_display_index(window, displays);
    if (!index || *index >= displays.size()) return fail("Reference display is not selected");
    const auto& display = displays[*index];
    if (!has_physical_size(display)) return fail(physical_size_unavailable("Reference"));
    return display_geometry_of(display);
  }
  // One empty field means the form is not filled in yet. That is reported as nothing and not as a
  // failure, so a user who is still typing sees no error.
  if (trim_unicode_whitespace(window.reference_width_text()).empty() ||
      trim_unicode_whitespace(window.reference_height_text()).empty() ||
      trim_unicode_whitespace(window.reference_diagonal_text()).empty()) {
    return std::nullopt;
  }
  auto width = parse_positive_whole_number(window.reference_width_text(), "Reference width");
  if (!width) return fail(std::move(width.error()));
  auto height = parse_positive_whole_number(window.reference_height_text(), "Reference height");
  if (!height) return fail(std::move(height.error()));
  // Read directly, not through parse_diagonal_inches, so that the messages name the reference. The
  // limits are the same 10 to 10000 mm and have to change in both places.
  const auto inches = read_decimal(window.reference_diagonal_text());
  if (!inches) return fail("Reference diagonal must be a number in inches");
  const double mm = *inches * k_millimetres_per_inch;
  if (!std::isfinite(mm) || mm < 10.0 || mm > 10000.0) {
    return fail("Reference diagonal must be between 0.4 and 393.7 inches");
  }
  auto ratio = aspect_ratio_from_index(window.reference_ratio_index());
  if (!ratio) return fail(std::move(ratio.error()));
  auto rotation = rotation_from_direction_index(window.reference_direction_index());
  if (!rotation) return fail(std::move(rotation.error()));
  DisplayGeometry geometry;
  geometry.physical = DiagonalMm{mm};
  geometry.native_pixels = PixelSize{*width, *height};
  geometry.aspect_ratio = *ratio;
  geometry.rotation = *rotation;
  return geometry;
}

// Turns the ratio and rotation back into choice indexes so that the whole form check can be
// reused. "60" merely fills the refresh argument, as a geometry has no refresh, and a ratio
// outside the choices comes back as the nearest one.
Result<DisplayGeometry> stream_screen_geometry(std::string_view width, std::string_view height,
                                               std::string_view diagonal,
                                               virtual_display::AspectRatio aspect_ratio,
                                               virtual_display::Rotation rotation) {
  const double ratio =
      static_cast<double>(aspect_ratio.width) / static_cast<double>(aspect_ratio.height);
  auto form = parse_stream_screen_form(width, height, diagonal, "60", nearest_ratio_index(ratio),
                                       direction_index_of(rotation));
  if (!form) return fail(form.error());
  // The form accepts an empty diagonal, but a geometry needs a physical size.
  if (!form->diagonal_inches) return fail("Enter a valid diagonal in inches");
  DisplayGeometry geometry;
  geometry.physical = DiagonalMm{*form->diagonal_inches * k_millimetres_per_inch};
  geometry.native_pixels = PixelSize{form->width, form->height};
  geometry.aspect_ratio = form->aspect_ratio;
  geometry.rotation = form->rotation;
  return geometry;
}

Result<DisplayGeometry> target_display_geometry(const QuickAccessWindowModel& window,
                                                const DisplayList& displays) {
  const auto id = target_choice_id(window, window.target_screen_index());
  // No choice, the stream-only entry, an empty list and a display that has gone all give the same
  // message.
  if (!id || *id == k_stream_only_choice_id || displays.empty()) {
    return fail("Target display is not selected");
  }
  const auto* display = find_display(displays, *id);
  if (!display) return fail("Target display is not selected");
  if (!has_physical_size(*display)) return fail(physical_size_unavailable("Target"));
  return display_geometry_of(*display);
}

// Checks the target first, then the reference, then the strategy, so the target's problem is the
// one shown when several are wrong. Nothing is returned while the manual reference is incomplete.
GeometryOutcome build_group_sizing_request(const QuickAccessWindowModel& window,
                                           const DisplayList& displays) {
  SizingRequest request;
  if (window.stream_only_selected()) {
    auto form = parse_stream_screen_form(
        window.stream_width_text(), window.stream_height_text(), window.stream_diagonal_text(),
        window.stream_refresh_text(), window.stream_ratio_index(), window.stream_direction_index());
    if (!form) return fail(std::move(form.error()));
    if (!form->diagonal_inches) return fail("Enter a valid diagonal in inches");
    request.target.physical = DiagonalMm{*form->diagonal_inches * k_millimetres_per_inch};
    request.target.native_pixels = PixelSize{form->width, form->height};
    request.target.aspect_ratio = form->aspect_ratio;
    request.target.rotation = form->rotation;
    request.preferred_refresh_millihz = form->refresh_millihz;
  } else {
    auto target = target_display_geometry(window, displays);
    if (!target) return fail(std::move(target.error()));
    request.target = *target;
    // The rate the start will run at, so that the preview and a reload read the same one.
    const auto* display =
        find_display(displays, *target_choice_id(window, window.target_screen_index()));
    // Neither dereference can fail: target_display_geometry has just found this id in the same
    // list.
    request.preferred_refresh_millihz = mirror_refresh_millihz(*display);
  }
  GeometryResult reference = reference_display_geometry(window, displays);
  if (!reference) return fail(std::move(reference.error()));
  // The result wraps an optional: the line above handles failure, this one absence, and the double
  // dereference below reaches the geometry.
  if (!*reference) return std::nullopt;
  request.reference = **reference;
  const kind::Int strategy = window.sizing_strategy_index();
  // Checked before the cast, so that an index outside 0 to 2 does not become a strategy.
  if (strategy < 0 || strategy > 2) return fail("Choose a supported sizing strategy");
  request.strategy = static_cast<SizingStrategy>(strategy);
  request.alignment = 2;
  return request;
}

void check_geometry_inputs(QuickAccessWindowModel& window, const DisplayList& displays) {
  const auto choice = selected_reference_choice(window);
  const bool manual = choice && choice->is_manual();
  // Stored at once because reference_display_geometry reads this flag and not the choice.
  window.set_manual_reference_selected(manual);

  bool target_ok = false;
  if (window.stream_only_selected()) {
    const kind::Int ratio = window.stream_ratio_index();
    const kind::Int direction = window.stream_direction_index();
    // The bounds are those of the six ratios and four directions. Without them ratio_choice would
    // throw and the rotation would be read from a failed result.
    if (ratio >= 0 && ratio <= 5 && direction >= 0 && direction <= 3) {
      target_ok = stream_screen_geometry(window.stream_width_text(), window.stream_height_text(),
                                         window.stream_diagonal_text(),
                                         ratio_choice(static_cast<std::size_t>(ratio)),
                                         *rotation_from_direction_index(direction))
                      .has_value();
    }
  } else {
    target_ok = target_display_geometry(window, displays).has_value();
  }

  bool ready = false;
  // With a manual reference a usable target is enough: the measurements are not read here, so
  // ready does not mean that they are complete.
  if (target_ok && manual) {
    ready = true;
  } else if (target_ok) {
    const auto index = reference_display_index(window, displays);
    // The same conditions under which reference_display_geometry succeeds for a display.
    ready = index && *index < displays.size() && has_physical_size(displays[*index]);
  }
  window.set_geometry_inputs_ready(ready);
}

// With `main_view` false it updates just the form's title and subtitle, the savable flag and the
// configuration error, and leaves the main preview as it was.
void show_geometry_preview(QuickAccessWindowModel& window,
                           const virtual_display::SizedVirtualMode& mode, bool main_view) {
  const std::string resolution = size_text(mode.width, mode.height);
  window.set_manual_form_title(resolution);
  window.set_manual_form_subtitle("Scale " + to_fixed(mode.scale_x, 2) + "× × " +
                                  to_fixed(mode.scale_y, 2) + "×");
  // An invalid configuration still gets its preview, but the result cannot be saved.
  window.set_geometry_savable(!window.config_invalid());
  window.set_config_error_text("");
  if (!main_view) return;
  std::string refresh = "Driver refresh";
  if (mode.preferred_refresh_millihz) {
    // 60000 reads "60 Hz" and 143856 reads "143.86 Hz".
    const std::uint32_t millihz = *mode.preferred_refresh_millihz;
    refresh = millihz % 1000 == 0 ? to_decimal(millihz / 1000) + " Hz"
                                  : to_fixed(millihz / 1000.0, 2) + " Hz";
  }
  window.set_geometry_ready(true);
  window.set_preview_resolution_text(resolution);
  window.set_preview_mode_text("Planned · " + refresh);
  // Only over the idle texts: a running, starting or failed state keeps its own detail, and so
  // does a failure the error line shows.
  if (!window.mapping_running() && !window.mapping_busy() && !window.status_needs_attention() &&
      window.error_text().empty()) {
    window.set_status_detail("Ready to start");
  }
}

// Clears both flags and goes back to the default texts. The configuration error is left alone,
// unlike in show_geometry_preview, so a message set earlier stays.
void reset_geometry_preview(QuickAccessWindowModel& window) {
  window.set_geometry_savable(false);
  window.set_geometry_ready(false);
  window.set_preview_resolution_text(default_mode_resolution_text());
  window.set_preview_mode_text(default_mode_refresh_text());
  window.set_manual_form_title("Enter display measurements");
  window.set_manual_form_subtitle("Enter pixels, diagonal inches, and aspect ratio");
}

void refresh_group_geometry(QuickAccessWindowModel& window, const DisplayList& displays) {
  const bool manual_page =
      window.current_page() == static_cast<kind::Int>(QuickAccessPage::ManualReference);
  // Comes first because the savable flag and the configuration error tested next are taken as its
  // outcome.
  refresh_manual_reference_form(window, displays);
  if (!window.geometry_savable()) {
    // Not savable without an error text means there is nothing to report. On the manual reference
    // page the error is not copied to the main error line or the status.
    if (!manual_page && !window.config_error_text().empty()) {
      show_geometry_failure(window, window.config_error_text());
      window.set_status_detail("Geometry calculation needs attention");
    }
    return;
  }
  // Stream-only groups have a preview of their own; the rest of this function handles mirroring.
  if (window.stream_only_selected()) {
    refresh_stream_screen_preview(window, displays);
    return;
  }
  GeometryOutcome outcome = build_group_sizing_request(window, displays);
  if (!outcome) {
    // The configuration error is set on every page, the main error line and the status only away
    // from the manual reference page.
    window.set_config_error_text(outcome.error());
    if (!manual_page) {
      show_geometry_failure(window, outcome.error());
      window.set_status_detail("Geometry calculation needs attention");
    }
    return;
  }
  // Manual fields are still empty, so the texts stay as they are.
  if (!*outcome) return;
  auto mode = virtual_display::compute_virtual_mode(**outcome);
  // A geometry marked savable is expected to compute, so a failure here is treated as a broken
  // invariant and not as a user error.
  if (!mode) fatal("validated geometry request became invalid");
  show_geometry_preview(window, *mode, true);
}

// The reverse of the manual part of reference_display_geometry: a geometry, whether taken from a
// display or typed, becomes field texts and choice indexes.
void fill_manual_reference_fields(QuickAccessWindowModel& window, const DisplayGeometry& geometry) {
  window.set_reference_width_text(to_decimal(geometry.native_pixels.width));
  window.set_reference_height_text(to_decimal(geometry.native_pixels.height));
  double mm = 0.0;
  if (const auto* diagonal = std::get_if<DiagonalMm>(&geometry.physical)) {
    mm = diagonal->mm;
  } else {
    const auto& size = std::get<DimensionsMm>(geometry.physical);
    mm = std::hypot(size.width, size.height);
  }
  // One decimal makes the round trip inexact: 684.7 mm is shown as "27.0", which reads back as
  // 685.8 mm.
  window.set_reference_diagonal_text(to_fixed(mm / k_millimetres_per_inch, 1));
  // An explicit ratio wins over that of the pixels. Either way the nearest choice is selected, so
  // 2560 by 1440 gives index 0.
  const double ratio = geometry.aspect_ratio
                           ? static_cast<double>(geometry.aspect_ratio->width) /
                                 static_cast<double>(geometry.aspect_ratio->height)
                           : static_cast<double>(geometry.native_pixels.width) /
                                 static_cast<double>(geometry.native_pixels.height);
  window.set_reference_ratio_index(nearest_ratio_index(ratio));
  window.set_reference_direction_index(direction_index_of(geometry.rotation));
}

std::optional<DimensionSuggestion> preset_suggestion(std::string_view text,
                                                     std::span<const std::string_view> presets) {
  const std::string_view typed = trim_unicode_whitespace(text);
  if (typed.empty() || !all_digits(typed)) return std::nullopt;
  std::optional<DimensionSuggestion> found;
  for (std::string_view preset : presets) {
    // A preset has to be longer than the typed text, so a value typed in full gets no suggestion.
    if (preset.size() <= typed.size() || !preset.starts_with(typed)) continue;
    // A second match makes the text ambiguous. With presets 1280 and 1920, "1" gives nothing,
    // while "19" suggests "1920" with "20" as its completion.
    if (found) return std::nullopt;
    found = DimensionSuggestion{std::string(preset), std::string(preset.substr(typed.size()))};
  }
  return found;
}

// A typed text is completed from the presets; an empty one is derived from the other side,
// multiplied by numerator over denominator. Nothing has been typed in that case, so the completion
// is the whole number.
std::optional<DimensionSuggestion> dimension_suggestion(std::string_view text,
                                                        std::string_view other,
                                                        std::span<const std::string_view> presets,
                                                        std::uint32_t numerator,
                                                        std::uint32_t denominator) {
  if (!trim_unicode_whitespace(text).empty()) return preset_suggestion(text, presets);
  auto derived = derived_dimension_text(other, numerator, denominator);
  if (!derived) return std::nullopt;
  return DimensionSuggestion{*derived, *derived};
}

std::optional<std::string> derived_dimension_text(std::string_view other, std::uint64_t numerator,
                                                  std::uint64_t denominator) {
  const auto value = read_unsigned<std::uint64_t>(other);
  if (!value || *value == 0 || denominator == 0) return std::nullopt;
  constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();
  // Divides the limit instead of multiplying first, because an unsigned overflow would wrap to a
  // wrong product unnoticed.
  if (numerator != 0 && *value > k_max / numerator) return std::nullopt;
  const std::uint64_t product = *value * numerator;
  // (2·product + denominator) / (2·denominator): the quotient rounded, halves up.
  if (product > (k_max - denominator) / 2 || denominator > k_max / 2) return std::nullopt;
  // A width of 1366 at 9/16 gives a product of 12294, then 24604 / 32, which is 768 after the
  // fraction is dropped; the exact value is 768.375.
  const std::uint64_t result = (2 * product + denominator) / (2 * denominator);
  if (result < 1 || result > k_max_dimension) return std::nullopt;
  return to_decimal(result);
}

std::optional<std::string> reduced_ratio_text(std::string_view width, std::string_view height) {
  const auto w = read_unsigned<std::uint32_t>(width);
  const auto h = read_unsigned<std::uint32_t>(height);
  if (!w || !h || *w == 0 || *h == 0) return std::nullopt;
  // Both sides are non-zero by now, so the divisor is at least 1.
  const std::uint32_t g = std::gcd(*w, *h);
  const std::uint32_t a = *w / g;
  const std::uint32_t b = *h / g;
  // 1920 by 1200 reduces to 8:5, shown under its usual name 16:10. Other ratios stay reduced, so
  // 2560 by 1080 gives "64:27".
  if (a == 8 && b == 5) return std::string("16:10");
  return to_decimal(a) + ":" + to_decimal(b);
}

// At 16:9 a height of 1440 offers a width of 2560. With no suggestion both texts are emptied,
// which removes an earlier one.
void push_stream_width_suggestion(QuickAccessWindowModel& window, std::uint32_t ratio_width,
                                  std::uint32_t ratio_height) {
  auto found = dimension_suggestion(window.stream_width_text(), window.stream_height_text(),
                                    k_preset_widths, ratio_width, ratio_height);
  window.set_stream_width_suggestion(found ? found->suggestion : "");
  window.set_stream_width_completion(found ? found->completion : "");
}

void push_stream_height_suggestion(QuickAccessWindowModel& window, std::uint32_t ratio_width,
                                   std::uint32_t ratio_height) {
  // Text, presets and ratio are swapped against the width version, as the height is the width
  // times ratio height over ratio width.
  auto found = dimension_suggestion(window.stream_height_text(), window.stream_width_text(),
                                    k_preset_heights, ratio_height, ratio_width);
  window.set_stream_height_suggestion(found ? found->suggestion : "");
  window.set_stream_height_completion(found ? found->completion : "");
}

// Rebuilds the override fields of every display from `overrides` and the EDID size. An override
// that was removed therefore disappears, and a second run with the same input changes nothing.
void apply_display_overrides(DisplayList& displays, const config::DisplayOverrides& overrides) {
  for (controller::DisplayEntry& display : displays) {
    display.refresh_override_millihz.reset();
    for (const auto& refresh : overrides.refresh_rates) {
      // The first entry whose id matches without regard to ASCII case wins; later duplicates are
      // ignored.
      if (ascii_iequals(refresh.display_id, display.id)) {
        display.refresh_override_millihz = refresh.refresh_millihz;
        break;
      }
    }
    // The starting value, kept when there is no size override or when no shape is known for one.
    display.effective_physical_size = display.edid_physical_size;
    const config::DisplayOverride* found = nullptr;
    for (const auto& size : overrides.displays) {
      if (ascii_iequals(size.display_id, display.id)) {
        found = &size;
        break;
      }
    }
    if (!found) {
      display.diagonal_override.reset();
      display.aspect_override.reset();
      continue;
    }
    display.diagonal_override = found->diagonal_inches;
    display.aspect_override = found->aspect_ratio;
    // Without a chosen ratio the native pixel counts give the shape.
    const double a = found->aspect_ratio ? found->aspect_ratio->width : display.native_width;
    const double b = found->aspect_ratio ? found->aspect_ratio->height : display.native_height;
    const double l = std::hypot(a, b);
    // A 27 inch override at 16:9 is 685.8 mm spread over a length of about 18.36, giving roughly
    // 597.7 by 336.2 mm. The test avoids a division by zero when the native size is 0 by 0.
    if (l > 0.0) {
      const double d = found->diagonal_inches * k_millimetres_per_inch;
      display.effective_physical_size = {a * d / l, b * d / l};
    }
  }
}

}  // namespace zavo::ui::shell
