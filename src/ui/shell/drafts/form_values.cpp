/*
 * Turns the window's texts and choice indexes into checked typed values, and typed values back
 * into texts and indexes. A stored group becomes an editable draft in group_draft_from_config, and
 * resolve_group_draft checks the draft and adds the mode and rotation planned for it. That
 * resolved group then feeds both the configuration and the mapping request. The form parsers stop
 * at their first failing check and return its message, so the order of the checks decides what the
 * user reads. The constant tables tie index and value together in both directions and have to stay
 * in step.
 */
#include "ui/shell/drafts/form_values.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <variant>

#include "base/text.h"

namespace zavo::ui::shell {

namespace {

using virtual_display::DiagonalMm;
using virtual_display::DimensionsMm;
using virtual_display::PixelSize;
using virtual_display::SizingStrategy;

// The position is the choice index. nearest_ratio_index searches k_ratio_values and its answer is
// looked up here, so an added or moved entry has to change both tables alike.
constexpr std::array<AspectRatio, k_ratio_choice_count> k_ratio_choices = {
    AspectRatio{16, 9}, AspectRatio{16, 10}, AspectRatio{3, 2},
    AspectRatio{4, 3},  AspectRatio{21, 9},  AspectRatio{32, 9}};
constexpr std::array<double, k_ratio_choice_count> k_ratio_values = {
    16.0 / 9.0, 1.6, 1.5, 4.0 / 3.0, 7.0 / 3.0, 32.0 / 9.0};
// Index 1 is Deg180 and index 2 is Deg90, so the order is not that of the angles.
// direction_index_of is the inverse and has to change with this table.
constexpr std::array<Rotation, 4> k_direction_choices = {Rotation::Deg0, Rotation::Deg180,
                                                         Rotation::Deg90, Rotation::Deg270};
// 240 Hz, used by the mirror route when a computed mode has no preferred refresh.
constexpr std::uint32_t k_mirror_refresh_millihz = 240000;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A number the reader found too large or too small for a double: infinite when its leading digit
// stands above the units, else zero. `number` is the matched text, sign included.
double out_of_range_value(std::string_view number) {
  const bool negative = !number.empty() && number.front() == '-';
  if (!number.empty() && (number.front() == '-' || number.front() == '+')) number.remove_prefix(1);
  const std::size_t e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = number.substr(e + 1);
    const bool exponent_negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    for (char c : digits) {
      // The cap keeps a very long exponent from overflowing long long, and it is still large
      // enough to decide the sign of the sum below for any mantissa with fewer digits than that.
      exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
    }
    if (exponent_negative) exponent = -exponent;
  }
  // Where the first non-zero digit stands: digits before the point count up, zeros after it down.
  long long magnitude = 0;
  bool seen_point = false;
  bool seen_significant = false;
  for (char c : mantissa) {
    if (c == '.') {
      seen_point = true;
      continue;
    }
    // Zeros ahead of the first significant digit do not count before the point and lower the
    // magnitude after it; later zeros, as in "100", count as digits.
    if (!seen_significant && c == '0') {
      if (seen_point) --magnitude;
      continue;
    }
    seen_significant = true;
    if (seen_point) break;
    ++magnitude;
  }
  // "1e400" has magnitude 1 and exponent 400, so 401 means infinity; "0.001e-400" has -2 and -400,
  // so it becomes zero. A mantissa of zeros alone is zero whatever its exponent.
  const bool overflow = seen_significant && magnitude + exponent > 0;
  const double value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -value : value;
}

// Position 2 with "Refresh rate is too large" reads "Output 2: Refresh rate is too large".
std::string output_message(std::size_t position, std::string_view message) {
  return "Output " + to_decimal(static_cast<std::uint64_t>(position)) + ": " + std::string(message);
}

// A size given as two sides is reduced to its diagonal by Pythagoras: 300 by 400 mm gives 500 mm.
double diagonal_mm_of(const virtual_display::PhysicalMeasurement& physical) {
  if (const auto* diagonal = std::get_if<DiagonalMm>(&physical)) return diagonal->mm;
  const auto& size = std::get<DimensionsMm>(physical);
  return std::hypot(size.width, size.height);
}

// Gives nothing above 2, so resolve_group_draft leaves the strategy unset instead of casting a
// number outside the accepted range.
std::optional<SizingStrategy> strategy_of(std::uint8_t value) {
  if (value > 2) return std::nullopt;
  return static_cast<SizingStrategy>(value);
}

}  // namespace

// An index past the table throws std::out_of_range here, so callers check it first;
// aspect_ratio_from_index returns a failure instead.
AspectRatio ratio_choice(std::size_t index) {
  return k_ratio_choices.at(index);
}

std::int32_t nearest_ratio_index(double ratio) {
  std::int32_t best = 0;
  double best_distance = std::abs(ratio - k_ratio_values[0]);
  for (std::size_t i = 1; i < k_ratio_values.size(); ++i) {
    const double distance = std::abs(ratio - k_ratio_values[i]);
    // The strict comparison keeps the earlier of two equal distances. A NaN or infinite ratio, as
    // a zero height gives, never compares less, so the answer stays 0.
    if (distance < best_distance) {
      best = static_cast<std::int32_t>(i);
      best_distance = distance;
    }
  }
  return best;
}

std::int32_t direction_index_of(Rotation rotation) {
  switch (rotation) {
    case Rotation::Deg0:
      return 0;
    case Rotation::Deg90:
      return 2;
    case Rotation::Deg180:
      return 1;
    case Rotation::Deg270:
      return 3;
  }
  return 0;
}

std::optional<double> read_decimal(std::string_view text) {
  std::string_view number = trim_unicode_whitespace(text);
  // std::from_chars accepts no leading "+", so one is removed here. In "+-5" the sign stays in
  // place and makes the read fail.
  if (number.size() >= 2 && number.front() == '+' &&
      (is_digit(number[1]) || number[1] == '.' || is_letter(number[1]))) {
    number.remove_prefix(1);
  }
  if (number.empty()) return std::nullopt;
  double value = 0.0;
  const char* end = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), end, value, std::chars_format::general);
  // Tested before the range error, so "1e999x" is refused as text and not taken for infinity. A
  // text that does not start with a number stops at its first character and also ends here.
  if (stop != end) return std::nullopt;
  // std::from_chars gives no usable value in this case. The callers then refuse the infinity or
  // the zero through their own limits and messages.
  if (error == std::errc::result_out_of_range) return out_of_range_value(number);
  if (error != std::errc{}) return std::nullopt;
  return value;
}

Result<std::uint32_t> parse_positive_whole_number(std::string_view text, std::string_view label) {
  auto refused = [&] { return fail(std::string(label) + " must be a positive whole number"); };
  std::string_view digits = trim_unicode_whitespace(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return refused();
  for (char c : digits) {
    if (!is_digit(c)) return refused();
  }
  std::uint32_t value = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Digits alone can still exceed 32 bits: "4294967296" is refused with the same message as a text
  // that is no number.
  if (error != std::errc{} || stop != digits.data() + digits.size()) return refused();
  return value;
}

Result<std::uint32_t> parse_refresh_millihz(std::string_view text) {
  const std::optional<double> value = read_decimal(text);
  if (!value || !std::isfinite(*value) || !(*value > 0.0)) {
    return fail("Refresh rate must be a positive number");
  }
  // The limits apply to the rounded value: "59.94" becomes 59940, and "0.9996" rounds up to 1000
  // and is accepted.
  const double millihz = std::round(*value * 1000.0);
  // Separates values beyond 32 bits from those merely out of range: "5000000" is too large, while
  // "2000" gets the message with the limits.
  if (millihz > 4294967295.0) return fail("Refresh rate is too large");
  if (millihz < 1000.0 || millihz > 1000000.0) {
    return fail("Refresh rate must be between " + to_decimal(std::uint32_t{1}) + " and " +
                to_decimal(std::uint32_t{1000}) + " Hz");
  }
  return static_cast<std::uint32_t>(millihz);
}

Result<double> parse_diagonal_inches(std::string_view text) {
  const std::optional<double> inches = read_decimal(text);
  if (!inches) return fail("Enter a valid diagonal in inches");
  const double mm = *inches * k_millimetres_per_inch;
  // The limits are 10 mm and 10 m, which the message gives as rounded inches. The finite test is
  // needed because NaN would pass both comparisons.
  if (!std::isfinite(mm) || mm < 10.0 || mm > 10000.0) {
    return fail("Diagonal must be between 0.4 and 393.7 inches");
  }
  return *inches;
}

Result<AspectRatio> aspect_ratio_from_index(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= k_ratio_choices.size()) {
    return fail("Choose a supported aspect ratio");
  }
  return k_ratio_choices[static_cast<std::size_t>(index)];
}

Result<Rotation> rotation_from_direction_index(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= k_direction_choices.size()) {
    return fail("Choose a supported display orientation");
  }
  return k_direction_choices[static_cast<std::size_t>(index)];
}

// Checks width, height, refresh, the three together as a mode, then diagonal, ratio and direction.
// Nothing is returned in part: one bad field fails the whole form.
Result<StreamScreenValues> parse_stream_screen_form(std::string_view width, std::string_view height,
                                                    std::string_view diagonal,
                                                    std::string_view refresh,
                                                    std::int32_t ratio_index,
                                                    std::int32_t direction_index) {
  StreamScreenValues values;
  auto parsed_width = parse_positive_whole_number(width, "Streaming screen width");
  if (!parsed_width) return fail(parsed_width.error());
  auto parsed_height = parse_positive_whole_number(height, "Streaming screen height");
  if (!parsed_height) return fail(parsed_height.error());
  auto parsed_refresh = parse_refresh_millihz(refresh);
  if (!parsed_refresh) return fail(parsed_refresh.error());
  // The mode is built just for its checks on the combination and then dropped; the parsed numbers
  // are what the form returns.
  if (auto mode = virtual_display::virtual_mode_from_millihz(*parsed_width, *parsed_height,
                                                             *parsed_refresh);
      !mode) {
    return fail(mode.error());
  }
  values.width = *parsed_width;
  values.height = *parsed_height;
  values.refresh_millihz = *parsed_refresh;
  // An empty diagonal is accepted and left unset. Callers that need a physical size test for it
  // themselves.
  if (!trim_unicode_whitespace(diagonal).empty()) {
    auto inches = parse_diagonal_inches(diagonal);
    if (!inches) return fail(inches.error());
    values.diagonal_inches = *inches;
  }
  auto ratio = aspect_ratio_from_index(ratio_index);
  if (!ratio) return fail(ratio.error());
  values.aspect_ratio = *ratio;
  auto rotation = rotation_from_direction_index(direction_index);
  if (!rotation) return fail(rotation.error());
  values.rotation = *rotation;
  return values;
}

Result<std::optional<DisplayOverrideGeometry>> parse_display_override_geometry(
    std::uint32_t native_width, std::uint32_t native_height, std::string_view diagonal_text,
    std::int32_t choice) {
  // With no diagonal there is no override, so `choice` is not checked at all.
  if (trim_unicode_whitespace(diagonal_text).empty()) return std::nullopt;
  auto inches = parse_diagonal_inches(diagonal_text);
  if (!inches) return fail(inches.error());
  // The choice is shifted by one against the ratio table: 3 becomes index 2, which is 3:2, and 6
  // is the last valid choice.
  if (choice < 0 || choice > static_cast<std::int32_t>(k_ratio_choices.size())) {
    return fail("Choose a supported aspect ratio");
  }
  std::optional<AspectRatio> ratio;
  if (choice > 0) ratio = k_ratio_choices[static_cast<std::size_t>(choice - 1)];
  const double a = ratio ? ratio->width : native_width;
  const double b = ratio ? ratio->height : native_height;
  // The length is zero when both sides are zero, which leaves no shape to spread the diagonal
  // over.
  if (std::hypot(a, b) == 0.0) return fail("Native aspect ratio unavailable");
  return DisplayOverrideGeometry{*inches, ratio};
}

std::string refresh_text_of_millihz(std::uint32_t millihz) {
  std::string text = to_decimal(millihz / 1000);
  if (millihz % 1000 == 0) return text;
  // Adding 1000 keeps the leading zeros: 60050 leaves 50, then "1050", then "050", and the trimmed
  // text is "60.05".
  std::string fraction = to_decimal(millihz % 1000 + 1000).substr(1);  // three digits
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return text + "." + fraction;
}

std::string diagonal_text_of_inches(double inches) {
  std::array<char, 32> buffer{};
  // The shortest text of a double takes at most 24 characters, so the buffer is large enough.
  // std::to_chars writes no terminator, so the string is cut at `end`.
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), inches);
  if (error != std::errc{}) return {};
  return std::string(buffer.data(), end);
}

GroupDraft default_group_draft(std::uint32_t id) {
  GroupDraft draft;
  draft.id = id;
  return draft;
}

GroupDraft group_draft_from_config(const config::GroupConfig& config) {
  GroupDraft draft = default_group_draft(config.id);
  if (const auto* mirror = config.route.mirror()) {
    draft.target_id = mirror->target_id;
  } else if (const auto* stream = config.route.stream_only()) {
    const config::StoredStreamScreenConfig& screen = stream->screen;
    draft.stream_only = true;
    draft.width_text = to_decimal(screen.width);
    draft.height_text = to_decimal(screen.height);
    // A screen stored without a diagonal has to show an empty field, whatever the default draft
    // holds.
    draft.diagonal_text.clear();
    if (screen.diagonal_inches)
      draft.diagonal_text = diagonal_text_of_inches(*screen.diagonal_inches);
    draft.refresh_text = refresh_text_of_millihz(screen.refresh_millihz);
    // A stored ratio outside the six choices moves to the nearest one, and resolving the draft
    // then stores that choice: 5:4 is 1.25 and becomes 4:3.
    draft.ratio_index = nearest_ratio_index(static_cast<double>(screen.aspect_ratio.width) /
                                            static_cast<double>(screen.aspect_ratio.height));
    draft.direction_index = direction_index_of(screen.rotation);
  }
  draft.reference_source = config.reference_source;
  draft.high_performance_sampling = config.rendering.high_performance_sampling;
  draft.full_frame_copy = config.rendering.full_frame_copy;
  draft.static_refresh = config.rendering.static_refresh;
  draft.stored_sizing = config.sizing;
  // The reference inside a stored sizing comes first; the separate manual reference counts only
  // for a group without sizing, which is how resolve_group_draft writes them.
  if (config.sizing) {
    draft.reference_geometry = config.sizing->reference;
  } else if (config.manual_reference) {
    const config::ManualReference& manual = *config.manual_reference;
    DisplayGeometry geometry;
    geometry.physical = DiagonalMm{manual.diagonal_inches * k_millimetres_per_inch};
    geometry.native_pixels = PixelSize{manual.width, manual.height};
    // Without a stored ratio the pixel counts themselves serve as the ratio.
    geometry.aspect_ratio = manual.aspect_ratio.value_or(AspectRatio{manual.width, manual.height});
    geometry.rotation = manual.rotation;
    draft.reference_geometry = geometry;
  }
  if (config.sizing) {
    draft.sizing_strategy = static_cast<std::uint8_t>(config.sizing->strategy);
  } else if (config.sizing_strategy) {
    draft.sizing_strategy = static_cast<std::uint8_t>(*config.sizing_strategy);
  } else {
    draft.sizing_strategy = 0;
  }
  return draft;
}

Result<ResolvedGroup> resolve_group_draft(const GroupDraft& draft, std::size_t position) {
  ResolvedGroup resolved;
  config::GroupConfig& group = resolved.group;

  std::optional<virtual_display::SizedVirtualMode> computed;
  // Runs ahead of the route, so a sizing that cannot be computed is reported before any mistake in
  // the form fields.
  if (draft.stored_sizing) {
    auto mode = virtual_display::compute_virtual_mode(*draft.stored_sizing);
    if (!mode) {
      return fail("Output " + to_decimal(static_cast<std::uint64_t>(position)) +
                  " geometry: " + mode.error().message());
    }
    computed = *mode;
  }

  if (draft.stream_only) {
    auto form =
        parse_stream_screen_form(draft.width_text, draft.height_text, draft.diagonal_text,
                                 draft.refresh_text, draft.ratio_index, draft.direction_index);
    if (!form) return fail(output_message(position, form.error()));
    config::StoredStreamScreenConfig screen;
    screen.width = form->width;
    screen.height = form->height;
    screen.diagonal_inches = form->diagonal_inches;
    screen.refresh_millihz = form->refresh_millihz;
    screen.aspect_ratio = form->aspect_ratio;
    screen.rotation = form->rotation;
    group.route.value = config::GroupRouteConfig::StreamOnly{screen};
    // The size comes from the sizing and the refresh from the form, not from the sizing's
    // preferred refresh. Without a sizing no mode is planned, and
    // mapping_request_from_resolved_group refuses the group later.
    if (computed) {
      auto mode = virtual_display::virtual_mode_from_millihz(computed->width, computed->height,
                                                             form->refresh_millihz);
      if (!mode) return fail(output_message(position, mode.error()));
      resolved.planned_mode = *mode;
    }
    resolved.planned_rotation = form->rotation;
  } else {
    // The target may be unset here, so a group without one can still become a configuration; the
    // mapping request is where it is refused.
    group.route.value = config::GroupRouteConfig::Mirror{draft.target_id};
    if (computed) {
      // The fallback covers an absent refresh only. A stored 0 passes through it, which is why the
      // next check exists.
      const std::uint32_t refresh =
          computed->preferred_refresh_millihz.value_or(k_mirror_refresh_millihz);
      if (refresh == 0) return fail(output_message(position, "virtual refresh must be non-zero"));
      auto mode =
          virtual_display::virtual_mode_from_millihz(computed->width, computed->height, refresh);
      if (!mode) return fail(output_message(position, mode.error()));
      resolved.planned_mode = *mode;
      // `computed` is set from the stored sizing alone, so the sizing is present here.
      resolved.planned_rotation = draft.stored_sizing->target.rotation;
    } else {
      resolved.planned_mode = virtual_display::k_default_virtual_mode;
      resolved.planned_rotation = Rotation::Deg0;
    }
  }

  group.id = draft.id;
  group.sizing = draft.stored_sizing;
  group.reference_source = draft.reference_source;
  group.rendering.high_performance_sampling = draft.high_performance_sampling;
  group.rendering.full_frame_copy = draft.full_frame_copy;
  group.rendering.static_refresh = draft.static_refresh;
  // A sizing carries its own strategy, so the separate field is written only without one;
  // group_draft_from_config reads the two in that order.
  if (!draft.stored_sizing) group.sizing_strategy = strategy_of(draft.sizing_strategy);
  // With no sizing to hold it, a manual reference would be lost on saving, so its measurements are
  // stored separately, converted back to inches.
  if (draft.reference_source && draft.reference_source->is_manual() && !draft.stored_sizing &&
      draft.reference_geometry) {
    const DisplayGeometry& geometry = *draft.reference_geometry;
    config::ManualReference manual;
    manual.width = geometry.native_pixels.width;
    manual.height = geometry.native_pixels.height;
    manual.diagonal_inches = diagonal_mm_of(geometry.physical) / k_millimetres_per_inch;
    manual.aspect_ratio = geometry.aspect_ratio;
    manual.rotation = geometry.rotation;
    group.manual_reference = manual;
  }
  return resolved;
}

config::GroupConfig group_config_from_resolved_group(const ResolvedGroup& resolved) {
  return resolved.group;
}

Result<mapping::MappingGroupRequest> mapping_request_from_resolved_group(
    const ResolvedGroup& resolved, std::size_t position) {
  const std::string n = to_decimal(static_cast<std::uint64_t>(position));
  mapping::MappingGroupRequest request;
  request.id = resolved.group.id;
  request.rendering = resolved.group.rendering;
  if (const auto* mirror = resolved.group.route.mirror()) {
    if (!mirror->target_id) return fail("Choose a target screen for Output " + n);
    request.route = mapping::MirrorRoute{*mirror->target_id};
    request.mode = resolved.planned_mode.value_or(virtual_display::k_default_virtual_mode);
    request.rotation = resolved.planned_rotation;
    return request;
  }
  if (!resolved.planned_mode) {
    return fail("Configure streaming screen geometry and a reference display for Output " + n);
  }
  request.route = mapping::StreamOnlyRoute{};
  request.mode = *resolved.planned_mode;
  // Relies on a route that is not a mirror being stream-only, as stream_only() is dereferenced
  // unchecked.
  request.rotation = resolved.group.route.stream_only()->screen.rotation;
  return request;
}

void apply_shared_reference(std::vector<GroupDraft>& drafts,
                            const std::optional<config::ReferenceSource>& source,
                            const std::optional<DisplayGeometry>& geometry) {
  for (GroupDraft& draft : drafts) {
    draft.reference_source = source;
    draft.reference_geometry = geometry;
    // Each sizing holds its own copy of the reference. Without a geometry that copy would be out
    // of date, so the sizing goes; otherwise just the copy is replaced and the target and strategy
    // stay.
    if (!geometry) {
      draft.stored_sizing.reset();
    } else if (draft.stored_sizing) {
      draft.stored_sizing->reference = *geometry;
    }
  }
}

void harmonise_shared_reference(std::vector<GroupDraft>& drafts, std::size_t selected) {
  // Sources compare byte for byte: both unset, both manual, or the same display id.
  const GroupDraft* chosen = selected < drafts.size() ? &drafts[selected] : nullptr;
  std::optional<config::ReferenceSource> source;
  // The selected draft's source wins; if it has none, the first draft in list order that has one
  // supplies it.
  if (chosen && chosen->reference_source) {
    source = chosen->reference_source;
  } else {
    for (const GroupDraft& draft : drafts) {
      if (draft.reference_source) {
        source = draft.reference_source;
        break;
      }
    }
  }
  // Geometry is taken only from drafts with the chosen source, so that one display's measurements
  // are not paired with another display's id.
  auto shares = [&](const GroupDraft& draft) { return draft.reference_source == source; };

  std::optional<DisplayGeometry> geometry;
  // Geometry is sought in four steps, stopping at the first found: the selected draft's sizing,
  // any sizing, the selected draft's loose reference, any loose reference.
  if (chosen && shares(*chosen) && chosen->stored_sizing) {
    geometry = chosen->stored_sizing->reference;
  }
  for (std::size_t i = 0; !geometry && i < drafts.size(); ++i) {
    if (shares(drafts[i]) && drafts[i].stored_sizing) geometry = drafts[i].stored_sizing->reference;
  }
  if (!geometry && chosen && shares(*chosen) && chosen->reference_geometry) {
    geometry = chosen->reference_geometry;
  }
  for (std::size_t i = 0; !geometry && i < drafts.size(); ++i) {
    if (shares(drafts[i]) && drafts[i].reference_geometry) geometry = drafts[i].reference_geometry;
  }
  // If nothing was found the geometry is empty, and drafts that had a different source lose their
  // sizing here.
  apply_shared_reference(drafts, source, geometry);
}

}  // namespace zavo::ui::shell
