// The form fields' parsers and projections, the shared reference, the resolution of drafts and the
// group strip: platform-free, so the same rows also run on the Windows build's number reading and
// rounding.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/text.h"
#include "support/error_of.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/group_drafts.h"

namespace zavo::ui::shell {
namespace {

using config::ReferenceSource;
using virtual_display::DiagonalMm;
using virtual_display::DimensionsMm;
using virtual_display::SizingRequest;

// Checks the conversions between the form's text and choice indices, the stored group
// configuration and the drafts that sit between them. Parsers give a value or an error text. A
// stored group is projected into a draft, the draft is resolved into a group that may have a
// planned mode, and a mapping request is built from the resolved group; the tests follow this path
// and its way back. The later tests cover the reference shared by a list of drafts, the strip of
// at most three groups, the labels in inches and the target picked for a new group.
template <class T>
std::string outcome(const Result<T>& result) {
  // The prefix keeps an error apart from a value, so one string column in a table can expect
  // either.
  if (!result) return "error: " + result.error();
  if constexpr (std::is_floating_point_v<T>) {
    return ::testing::PrintToString(*result);
  } else {
    return to_decimal(*result);
  }
}

TEST(FormValues, WholeNumbers) {
  const std::string refused = "error: Streaming screen width must be a positive whole number";
  // One leading plus is accepted, and so is surrounding space, including the Unicode spaces U+00A0
  // and U+2003, but a space inside the number is refused. 4294967295 is the largest unsigned
  // 32-bit value and passes; 4294967296 is refused and does not wrap to 0. Zero passes this
  // parser, and the stream screen form turns it away later with its dimension range.
  const std::vector<std::pair<const char*, std::string>> rows = {
      {" +3840 ", "3840"}, {"3840.0", refused},          {"-1", refused},
      {"+", refused},      {"4294967296", refused},      {"", refused},
      {"0", "0"},          {"4294967295", "4294967295"}, {"++5", refused},
      {"5-", refused},     {"\u00a07\u2003", "7"},       {"1 000", refused},
  };
  for (const auto& [text, expected] : rows) {
    EXPECT_EQ(outcome(parse_positive_whole_number(text, "Streaming screen width")), expected)
        << '"' << text << '"';
  }
}

TEST(FormValues, RefreshRates) {
  const std::string positive = "error: Refresh rate must be a positive number";
  const std::string range = "error: Refresh rate must be between 1 and 1000 Hz";
  // Hertz are rounded to whole millihertz before the range is checked: 1000.0004 becomes 1000000
  // and passes, while 1000.0005 becomes 1000001 and fails. At the lower end 0.9994 becomes 999,
  // below the 1000 that stands for 1 Hz. 5000000 Hz would be 5000000000 millihertz, more than 32
  // bits hold, and has its own message. 1e400 overflows and 1e-400 underflows, so both are
  // answered like inf and 0.
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"59.94", "59940"},   {"0.0005", range},
      {"1e3", "1000000"},   {"1000.0004", "1000000"},
      {"1000.0005", range}, {"inf", positive},
      {"-60", positive},    {"5000000", "error: Refresh rate is too large"},
      {"0", positive},      {"nan", positive},
      {"60,5", positive},   {" +60 ", "60000"},
      {"1e400", positive},  {"1e-400", positive},
      {"0.9994", range},    {"+.5e1", "5000"},
  };
  for (const auto& [text, expected] : rows) {
    EXPECT_EQ(outcome(parse_refresh_millihz(text)), expected) << '"' << text << '"';
  }
}

TEST(FormValues, DiagonalsAndTheirRange) {
  const std::string invalid = "error: Enter a valid diagonal in inches";
  const std::string range = "error: Diagonal must be between 0.4 and 393.7 inches";
  // At 25.4 mm to the inch the rows are 9.906, 10.16, 9999.98 and 10000.234 mm, so they lie just
  // either side of 10 mm and 10000 mm.
  const std::vector<std::pair<const char*, bool>> in_range = {
      {"0.39", false}, {"0.4", true}, {"393.7", true}, {"393.71", false}};
  for (const auto& [text, passes] : in_range) {
    const auto result = parse_diagonal_inches(text);
    EXPECT_EQ(result.has_value(), passes) << text;
    if (!passes) {
      EXPECT_EQ(outcome(result), range) << text;
    }
  }
  // None of these reads as a number: a doubled sign, a trailing inch mark, a decimal comma and a
  // hexadecimal prefix are all refused as text, before any range applies.
  for (const char* text : {"+-5", "", "27\"", "1,5", "0x1A", "+"}) {
    EXPECT_EQ(outcome(parse_diagonal_inches(text)), invalid) << '"' << text << '"';
  }
  // These do read as numbers, so they get the range message and not the one for invalid text. NaN
  // needs care here: every ordered comparison with it is false, so a test for "too small or too
  // large" alone would let it through.
  for (const char* text : {"-27", "inf", "+Infinity", "NaN", "1e400"}) {
    EXPECT_EQ(outcome(parse_diagonal_inches(text)), range) << text;
  }
}

TEST(FormValues, ChoiceTablesAndTheNearestRatio) {
  EXPECT_EQ(*aspect_ratio_from_index(4), (AspectRatio{21, 9}));
  EXPECT_EQ(error_of(aspect_ratio_from_index(6)), "Choose a supported aspect ratio");
  EXPECT_EQ(error_of(aspect_ratio_from_index(-1)), "Choose a supported aspect ratio");
  // The direction choices are not in order of angle: index 1 is 180 degrees and index 2 is 90. An
  // index therefore cannot be multiplied or cast into a rotation, and the loop below checks that
  // the two functions undo each other.
  EXPECT_EQ(*rotation_from_direction_index(1), Rotation::Deg180);
  EXPECT_EQ(*rotation_from_direction_index(2), Rotation::Deg90);
  EXPECT_EQ(error_of(rotation_from_direction_index(4)), "Choose a supported display orientation");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(direction_index_of(*rotation_from_direction_index(i)), i);
  }
  // 64:27 is about 2.370 and 21:9 about 2.333, which makes entry 4 the nearest. NaN is near to
  // nothing and falls back to entry 0.
  EXPECT_EQ(nearest_ratio_index(64.0 / 27.0), 4);
  EXPECT_EQ(nearest_ratio_index(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(nearest_ratio_index(1.55), 1) << "halfway between 16:10 and 3:2 keeps the first";
}

TEST(FormValues, StreamScreenFormChecksInOrder) {
  auto parse = [](const char* w, const char* h, const char* d, const char* r, int ratio,
                  int direction) {
    auto values = parse_stream_screen_form(w, h, d, r, ratio, direction);
    return values ? std::string("ok") : values.error();
  };
  // Each call leaves later fields wrong as well, so the message shows which check came first:
  // width, height and refresh rate, then diagonal, ratio and direction. A width of 0 gets past the
  // number parser and is stopped by the dimension range, still ahead of the unreadable diagonal
  // "z".
  EXPECT_EQ(parse("x", "y", "z", "0", 9, 9),
            "Streaming screen width must be a positive whole number");
  EXPECT_EQ(parse("3840", "y", "z", "0", 9, 9),
            "Streaming screen height must be a positive whole number");
  EXPECT_EQ(parse("3840", "2160", "z", "0", 9, 9), "Refresh rate must be a positive number");
  EXPECT_EQ(parse("0", "2160", "z", "60", 9, 9), "virtual dimensions must be between 1 and 16384");
  EXPECT_EQ(parse("3840", "2160", "z", "60", 9, 9), "Enter a valid diagonal in inches");
  // A blank diagonal is allowed, with or without spaces, so the next complaint is about the ratio.
  // The last check of this test shows that it is stored as no diagonal.
  EXPECT_EQ(parse("3840", "2160", " ", "60", 9, 9), "Choose a supported aspect ratio");
  EXPECT_EQ(parse("3840", "2160", "", "60", 0, 9), "Choose a supported display orientation");
  const auto values = parse_stream_screen_form("2560", "1440", "27", "59.94", 0, 2);
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, (StreamScreenValues{27.0, {16, 9}, 2560, 1440, 59940, Rotation::Deg90}));
  EXPECT_FALSE(parse_stream_screen_form("2560", "1440", "", "60", 0, 0)->diagonal_inches);
}

TEST(FormValues, DisplayOverrideGeometry) {
  // A blank diagonal means no override at all, and it is settled before the ratio is looked at:
  // index 9 would otherwise be an error.
  EXPECT_EQ(*parse_display_override_geometry(1920, 1080, "  ", 9), std::nullopt);
  // The first star opens the result and the second the optional inside it. Index 0 leaves the
  // ratio unset, which shifts the other choices by one against the stream form: 2 here is 16:10,
  // entry 1 there, and 7 here corresponds to the refused 6.
  EXPECT_EQ(**parse_display_override_geometry(1920, 1080, "27", 0),
            (DisplayOverrideGeometry{27.0, std::nullopt}));
  EXPECT_EQ(**parse_display_override_geometry(1920, 1080, "27", 2),
            (DisplayOverrideGeometry{27.0, AspectRatio{16, 10}}));
  EXPECT_EQ(error_of(parse_display_override_geometry(1920, 1080, "27", 7)),
            "Choose a supported aspect ratio");
  // With no ratio chosen the native pixels have to supply it, and 0 by 0 cannot. The diagonal is
  // checked earlier, so "x" with the same pixels is reported as a bad diagonal.
  EXPECT_EQ(error_of(parse_display_override_geometry(0, 0, "27", 0)),
            "Native aspect ratio unavailable");
  EXPECT_EQ(error_of(parse_display_override_geometry(0, 0, "x", 0)),
            "Enter a valid diagonal in inches");
}

// Size, diagonal and rotation are fixed and only the refresh rate and ratio vary; the projection
// test reads the fixed values back from the draft as text and indices.
config::GroupConfig stream_group(std::uint32_t refresh_millihz, AspectRatio aspect) {
  config::StoredStreamScreenConfig screen{
      2560, 1080, 34.5, refresh_millihz, aspect, Rotation::Deg270};
  config::GroupConfig group;
  group.id = 3;
  group.route.value = config::GroupRouteConfig::StreamOnly{screen};
  return group;
}

TEST(FormValues, StoredStreamScreensProjectIntoTheForm) {
  // Millihertz are shown as hertz without trailing zeros: 59940 gives 59.94, 60000 gives 60, and 1
  // still keeps its three decimals as 0.001.
  for (const auto& [millihz, text] : std::vector<std::pair<std::uint32_t, const char*>>{
           {59940, "59.94"}, {60000, "60"}, {24000, "24"}, {23976, "23.976"}, {1, "0.001"}}) {
    EXPECT_EQ(group_draft_from_config(stream_group(millihz, {16, 9})).refresh_text, text);
  }
  // The stored ratio is 64:27, not 21:9 itself, so the form has to select the nearest choice,
  // entry 4.
  const GroupDraft draft = group_draft_from_config(stream_group(60000, {64, 27}));
  EXPECT_TRUE(draft.stream_only);
  EXPECT_EQ(draft.ratio_index, 4);
  EXPECT_EQ(draft.direction_index, 3);
  EXPECT_EQ(draft.width_text, "2560");
  EXPECT_EQ(draft.diagonal_text, "34.5");
  // The diagonal is known here and the label is still a dash: the projection does not work the
  // label out, draft_label does.
  EXPECT_EQ(draft.label, "—");
}

// The height follows from the width at 16:9, so 597 mm gives about 335.8 mm. The width alone tells
// two of these geometries apart.
DisplayGeometry reference_geometry(double width_mm) {
  return DisplayGeometry{
      {2560, 1440}, DimensionsMm{width_mm, width_mm * 9 / 16}, std::nullopt, Rotation::Deg0};
}

SizingRequest sizing(const DisplayGeometry& reference) {
  SizingRequest request;
  request.reference = reference;
  // The target is 1 mm wide, so a width of 597 or 700 mm read back in a test can only have come
  // from the reference.
  request.target = reference_geometry(1.0);
  return request;
}

TEST(FormValues, ManualReferenceProjectsAndResolvesBack) {
  config::GroupConfig group;
  group.id = 1;
  group.route.value = config::GroupRouteConfig::Mirror{"DISPLAY2"};
  group.reference_source = ReferenceSource{ReferenceSource::Manual{}};
  // The ratio is left unset, so the projection fills it from the native pixels as 2560:1440,
  // without reducing it to 16:9.
  group.manual_reference = config::ManualReference{2560, 1440, 27.0, std::nullopt, Rotation::Deg90};
  group.sizing_strategy = virtual_display::SizingStrategy::IntegerScale;
  const GroupDraft draft = group_draft_from_config(group);
  ASSERT_TRUE(draft.reference_geometry);
  EXPECT_EQ(draft.reference_geometry->aspect_ratio, (AspectRatio{2560, 1440}));
  EXPECT_EQ(draft.sizing_strategy, 2);
  EXPECT_EQ(draft.target_id, "DISPLAY2");

  const auto resolved = resolve_group_draft(draft, 1);
  ASSERT_TRUE(resolved);
  config::GroupConfig expected = group;
  // The way back is not an exact copy: the ratio filled in by the projection is now stored
  // explicitly. Everything else must equal the original group.
  expected.manual_reference->aspect_ratio = AspectRatio{2560, 1440};
  EXPECT_EQ(group_config_from_resolved_group(*resolved), expected);
  EXPECT_EQ(resolved->planned_mode, (VirtualMode{3840, 2160, 240, 1}));
}

TEST(FormValues, StartingNeedsATargetOrAStreamGeometry) {
  GroupDraft stream = default_group_draft(0);
  // Saving and starting have different needs. This draft has no usable geometry, so it resolves
  // without a planned mode and can be saved, but no mapping request can be built from it.
  stream.stream_only = true;
  const auto stream_resolved = resolve_group_draft(stream, 1);
  ASSERT_TRUE(stream_resolved) << "it can be saved";
  EXPECT_FALSE(stream_resolved->planned_mode);
  EXPECT_EQ(error_of(mapping_request_from_resolved_group(*stream_resolved, 1)),
            "Configure streaming screen geometry and a reference display for Output 1");

  // The id is 4 while the position passed below is 3. The message must name the position, which is
  // the output number counted from 1.
  const GroupDraft mirror = default_group_draft(4);
  const auto mirror_resolved = resolve_group_draft(mirror, 3);
  ASSERT_TRUE(mirror_resolved);
  EXPECT_EQ(error_of(mapping_request_from_resolved_group(*mirror_resolved, 3)),
            "Choose a target screen for Output 3");

  GroupDraft bad = stream;
  bad.refresh_text = "fast";
  EXPECT_EQ(error_of(resolve_group_draft(bad, 2)),
            "Output 2: Refresh rate must be a positive number");
}

TEST(FormValues, StoredSizingPlansTheMode) {
  GroupDraft draft = default_group_draft(2);
  draft.target_id = "DISPLAY1";
  draft.reference_source = ReferenceSource{ReferenceSource::Display{"DISPLAY2"}};
  draft.stored_sizing = SizingRequest{reference_geometry(597.0), reference_geometry(597.0),
                                      virtual_display::SizingStrategy::MatchPhysicalSize, 2, 59940};
  // Only the target is turned; the reference stays at 0 degrees. The planned rotation below must
  // therefore come from the target.
  draft.stored_sizing->target.rotation = Rotation::Deg180;
  const auto resolved = resolve_group_draft(draft, 1);
  ASSERT_TRUE(resolved);
  // The last two numbers are the refresh rate as a reduced fraction: 59940 / 1000 divided through
  // by 20 is 2997 / 50, or 59.94 Hz.
  EXPECT_EQ(resolved->planned_mode, (VirtualMode{2560, 1440, 2997, 50}));
  EXPECT_EQ(resolved->planned_rotation, Rotation::Deg180);
  EXPECT_FALSE(resolved->group.sizing_strategy) << "the strategy lives in the request";
  const auto request = mapping_request_from_resolved_group(*resolved, 1);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->route, mapping::MappingRoute{mapping::MirrorRoute{"DISPLAY1"}});

  draft.stored_sizing->reference.native_pixels = {0, 0};
  const auto broken = resolve_group_draft(draft, 2);
  ASSERT_FALSE(broken);
  // Only the start is compared, so the wording of the geometry error itself may change without
  // breaking this test.
  EXPECT_TRUE(broken.error().starts_with("Output 2 geometry: ")) << broken.error();
}

TEST(FormValues, TheSharedReferencePrefersTheSelectedDraft) {
  std::vector<GroupDraft> drafts(3, default_group_draft(0));
  // Draft 1 gets the manual source without a geometry, draft 2 gets both, and the selected draft 0
  // gets just a stored request with a 1 mm reference. All three must end with the manual source
  // and the 600 mm geometry.
  drafts[1].reference_source = ReferenceSource{ReferenceSource::Manual{}};
  drafts[2].reference_source = ReferenceSource{ReferenceSource::Manual{}};
  drafts[2].reference_geometry = reference_geometry(600.0);
  drafts[0].stored_sizing = sizing(reference_geometry(1.0));
  harmonise_shared_reference(drafts, 0);
  for (const GroupDraft& draft : drafts) {
    EXPECT_EQ(draft.reference_source, ReferenceSource{ReferenceSource::Manual{}});
    EXPECT_EQ(draft.reference_geometry, reference_geometry(600.0));
  }
  EXPECT_EQ(drafts[0].stored_sizing->reference, reference_geometry(600.0))
      << "a stored request follows the shared geometry";

  // The selected draft's own stored request wins over another draft's geometry.
  std::vector<GroupDraft> mixed(2, default_group_draft(0));
  const ReferenceSource display{ReferenceSource::Display{"DISPLAY1"}};
  mixed[0].reference_source = display;
  mixed[0].reference_geometry = reference_geometry(500.0);
  mixed[1].reference_source = display;
  mixed[1].stored_sizing = sizing(reference_geometry(700.0));
  harmonise_shared_reference(mixed, 1);
  EXPECT_EQ(mixed[0].reference_geometry, reference_geometry(700.0));

  // No geometry anywhere drops every stored request.
  std::vector<GroupDraft> bare(1, default_group_draft(0));
  // The id differs from the shared one only in case, so the last check shows that the source was
  // really replaced and not left as it was.
  bare[0].reference_source = ReferenceSource{ReferenceSource::Display{"display1"}};
  bare[0].stored_sizing = SizingRequest{};
  apply_shared_reference(bare, display, std::nullopt);
  EXPECT_FALSE(bare[0].stored_sizing);
  EXPECT_EQ(bare[0].reference_source, display);
}

// The label carries the zero-based position, so a name read from the strip shows which draft it
// came from.
std::string strip_label(std::size_t position) {
  std::string label = "g";
  label.append(to_decimal(position));
  return label;
}

std::vector<GroupDraft> numbered_drafts(std::size_t count) {
  std::vector<GroupDraft> drafts;
  for (std::size_t i = 0; i < count; ++i) {
    drafts.push_back(default_group_draft(static_cast<std::uint32_t>(i)));
    drafts.back().label = strip_label(i);
  }
  return drafts;
}

TEST(GroupStrip, KeepsTheSelectionInTheMiddleExceptAtTheEnds) {
  struct Row {
    std::size_t count, selected;
    kind::TextList numbers;
  };
  // The first group shown is the one before the selection, kept between 0 and count - 3. With 16
  // groups and index 9 it is index 8, shown as 9, 10, 11. With 5 groups and index 4 it would be 3
  // but is held at 2, so 3, 4, 5 appear. Fewer than three groups are all shown.
  const std::vector<Row> rows = {
      {5, 0, {"1", "2", "3"}}, {5, 2, {"2", "3", "4"}},    {5, 4, {"3", "4", "5"}},
      {5, 3, {"3", "4", "5"}}, {3, 2, {"1", "2", "3"}},    {2, 1, {"1", "2"}},
      {1, 0, {"1"}},           {16, 9, {"9", "10", "11"}},
  };
  for (const Row& row : rows) {
    QuickAccessWindowModel window;
    push_group_strip(window, numbered_drafts(row.count), row.selected);
    EXPECT_EQ(window.group_strip_numbers(), row.numbers) << row.count << "/" << row.selected;
    // Numbers count from 1 and indices from 0, so a strip starting at "9" must begin with index 8
    // and the name g8.
    const auto first = std::stoi(row.numbers.front()) - 1;
    EXPECT_EQ(window.group_strip_indices().front(), first);
    EXPECT_EQ(window.group_strip_names().front(), strip_label(static_cast<std::size_t>(first)));
    EXPECT_EQ(window.selected_group_index(), static_cast<kind::Int>(row.selected));
    EXPECT_EQ(window.group_count(), static_cast<kind::Int>(row.count));
  }
}

// Width and height are separate optionals so that a test can leave one out.
controller::DisplayEntry display(const char* id, std::optional<double> width_mm,
                                 std::optional<double> height_mm) {
  controller::DisplayEntry entry;
  entry.id = id;
  entry.name = id;
  entry.effective_physical_size = {width_mm, height_mm};
  entry.edid_physical_size = entry.effective_physical_size;
  entry.native_width = 2560;
  entry.native_height = 1440;
  return entry;
}

TEST(GroupLabels, ShowTheDiagonalInWholeInches) {
  const DisplayList displays = {display("DISPLAY1", 597.0, 336.0), display("DISPLAY2", 597.0, {})};
  GroupDraft stream = default_group_draft(0);
  stream.stream_only = true;
  GroupDraft mirror = default_group_draft(1);
  // The setters run in table order on the same draft, and each replaces the text of the one
  // before. Halves round up, so 27.4 gives 27 and 27.5 gives 28. An unreadable diagonal gives two
  // hyphens, unlike the dash of a mirror group without a size.
  const std::vector<std::tuple<std::function<void()>, std::string>> rows = {
      {[&] { stream.diagonal_text = "27.4"; }, "27″"},
      {[&] { stream.diagonal_text = "27.5"; }, "28″"},
      {[&] { stream.diagonal_text = "x"; }, "--"},
  };
  for (const auto& [set, label] : rows) {
    set();
    EXPECT_EQ(draft_label(stream, displays), label) << stream.diagonal_text;
  }
  EXPECT_EQ(draft_label(mirror, displays), "—");
  mirror.target_id = "DISPLAY2";
  EXPECT_EQ(draft_label(mirror, displays), "—") << "no height: no size";
  mirror.target_id = "display1";
  EXPECT_EQ(draft_label(mirror, displays), "—") << "ids compare byte for byte";
  // The diagonal of 597 by 336 mm is about 685.1 mm, or 26.97 inches, which rounds to 27.
  mirror.target_id = "DISPLAY1";
  EXPECT_EQ(draft_label(mirror, displays), "27″");
}

TEST(NewGroup, TakesTheFirstFreeDisplayOrStreamsOnly) {
  const DisplayList displays = {display("DISPLAY1", 597.0, 336.0),
                                display("DISPLAY2", 597.0, 336.0),
                                display("DISPLAY3", 597.0, 336.0)};
  std::vector<GroupDraft> drafts(1, default_group_draft(0));
  // DISPLAY1 is in use as the reference and DISPLAY2 as a target, which leaves DISPLAY3 as the
  // first free display.
  drafts[0].reference_source = ReferenceSource{ReferenceSource::Display{"DISPLAY1"}};
  drafts[0].stored_sizing = sizing(reference_geometry(597.0));
  drafts[0].target_id = "DISPLAY2";

  GroupDraft added = new_group_draft(5, drafts, displays);
  EXPECT_EQ(added.id, 5u);
  EXPECT_EQ(added.target_id, "DISPLAY3");
  EXPECT_EQ(added.reference_source, drafts[0].reference_source);
  EXPECT_EQ(added.reference_geometry, reference_geometry(597.0))
      << "from the first draft's stored request when it has no geometry of its own";
  EXPECT_EQ(added.label, "27″");

  // Two displays, one the reference and the other a target.
  const DisplayList two = {displays[0], displays[1]};
  added = new_group_draft(1, drafts, two);
  EXPECT_TRUE(added.stream_only);
  EXPECT_FALSE(added.target_id);
  // With no display free the new group streams only, and it has no diagonal yet to put in its
  // label.
  EXPECT_EQ(added.label, "--");

  // A stream-only draft's old target does not count as taken.
  drafts[0].stream_only = true;
  EXPECT_EQ(new_group_draft(1, drafts, two).target_id, "DISPLAY2");
}

}  // namespace
}  // namespace zavo::ui::shell
