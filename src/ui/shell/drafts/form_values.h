#pragma once
// Between the window's text fields and choice indexes and the configuration's typed values: the
// field parsers with the messages the user sees, the ratio and direction choice tables, a stored
// group turned into a draft and a draft resolved back into a checked group, and the rule that all
// groups of a profile share one reference.
//
// Numbers are read after trimming Unicode white space. A decimal number has the usual
// floating-point syntax ("." only, no thousands separators; inf, infinity and nan in any case);
// one leading "+" is accepted before a digit, a "." or a letter. Rounding is halves away from zero.
// Everything here is a pure function except `apply_shared_reference` and
// `harmonise_shared_reference`, which rewrite the drafts they are given.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/model.h"
#include "mapping/plan.h"
#include "ui/shell/core/group_draft.h"
#include "virtual_display/geometry.h"

namespace zavo::ui::shell {

using virtual_display::AspectRatio;
using virtual_display::DisplayGeometry;
using virtual_display::Rotation;
using virtual_display::VirtualMode;

inline constexpr double k_millimetres_per_inch = 25.4;
inline constexpr std::string_view k_stream_only_choice_id = "__stream_only__";

// The aspect ratio choices in index order 0 to 5: 16:9, 16:10, 3:2, 4:3, 21:9, 32:9.
inline constexpr std::size_t k_ratio_choice_count = 6;
AspectRatio ratio_choice(std::size_t index);
// The index of the ratio choice nearest to `ratio` (the first of equally near ones); 0 for a
// value that is not a number.
std::int32_t nearest_ratio_index(double ratio);

// Direction choices: 0 Deg0, 1 Deg180, 2 Deg90, 3 Deg270, and back.
std::int32_t direction_index_of(Rotation rotation);

// A trimmed text read as a decimal number; nothing when the whole text is not one number.
std::optional<double> read_decimal(std::string_view text);

Result<std::uint32_t> parse_positive_whole_number(std::string_view text, std::string_view label);
Result<std::uint32_t> parse_refresh_millihz(std::string_view text);
Result<double> parse_diagonal_inches(std::string_view text);
Result<AspectRatio> aspect_ratio_from_index(std::int32_t index);
Result<Rotation> rotation_from_direction_index(std::int32_t index);

struct StreamScreenValues {
  std::optional<double> diagonal_inches;
  AspectRatio aspect_ratio;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_millihz = 0;
  Rotation rotation = Rotation::Deg0;
  friend bool operator==(const StreamScreenValues&, const StreamScreenValues&) = default;
};

Result<StreamScreenValues> parse_stream_screen_form(std::string_view width, std::string_view height,
                                                    std::string_view diagonal,
                                                    std::string_view refresh,
                                                    std::int32_t ratio_index,
                                                    std::int32_t direction_index);

// A display's size override as the displays page edits it; `choice` 0 is the native shape,
// 1 to 6 the ratio choices.
struct DisplayOverrideGeometry {
  double diagonal_inches = 0.0;
  std::optional<AspectRatio> aspect_ratio;
  friend bool operator==(const DisplayOverrideGeometry&, const DisplayOverrideGeometry&) = default;
};
// Nothing for an empty diagonal (no override).
Result<std::optional<DisplayOverrideGeometry>> parse_display_override_geometry(
    std::uint32_t native_width, std::uint32_t native_height, std::string_view diagonal_text,
    std::int32_t choice);

// The refresh field's text for a stored refresh: 60000 gives "60", 59940 "59.94".
std::string refresh_text_of_millihz(std::uint32_t millihz);
// The diagonal field's text for a stored diagonal: the shortest decimal text that reads back as
// the same number (27.0 gives "27", 27.5 "27.5").
std::string diagonal_text_of_inches(double inches);

GroupDraft default_group_draft(std::uint32_t id);
GroupDraft group_draft_from_config(const config::GroupConfig& config);

// `position` is the draft's place in the list counted from 1, as the messages name it.
Result<ResolvedGroup> resolve_group_draft(const GroupDraft& draft, std::size_t position);
config::GroupConfig group_config_from_resolved_group(const ResolvedGroup& resolved);
Result<mapping::MappingGroupRequest> mapping_request_from_resolved_group(
    const ResolvedGroup& resolved, std::size_t position);

// Gives every draft this reference; a draft's stored sizing follows the geometry, and is dropped
// when there is none.
void apply_shared_reference(std::vector<GroupDraft>& drafts,
                            const std::optional<config::ReferenceSource>& source,
                            const std::optional<DisplayGeometry>& geometry);
// Makes the reference the same in all drafts, preferring the selected draft's.
void harmonise_shared_reference(std::vector<GroupDraft>& drafts, std::size_t selected);

}  // namespace zavo::ui::shell
