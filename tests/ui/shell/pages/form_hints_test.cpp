// The dimension suggestions, the reduced-ratio note and the display overrides: platform-free, so
// the same rows also run on the Windows build.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/model/quick_access_window_model.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/geometry_view.h"
#include "ui/shell/pages/stream_screen_form.h"

namespace zavo::ui::shell {
namespace {

// Joins both parts into one string, so that a single comparison covers them and a missing
// suggestion reads as none.
std::string shown(const std::optional<DimensionSuggestion>& found) {
  return found ? found->suggestion + " / " + found->completion : "none";
}

TEST(DimensionSuggestions, PresetsForTypedDigitsAndDerivedSizesForEmptyFields) {
  // The text is the field being filled and other is the opposite dimension, which counts only
  // while the text is empty. A typed prefix must fit exactly one preset, and the completion is the
  // rest of it: 12 gives 1280 and 80.
  struct Row {
    const char* text;
    const char* other;
    bool width;  // else the height field
    const char* expected;
  };
  // Derived sizes multiply first and then round: 1365 × 9 / 16 is 767.8 and gives 768, while 30000
  // gives 16875, beyond the limit. The 20-digit row is the largest unsigned 64-bit value, which
  // parses but would overflow when multiplied.
  const std::vector<Row> rows = {
      {"12", "", true, "1280 / 80"},
      {" 7 ", "", true, "7680 / 680"},
      {"12a", "", true, "none"},
      {"1", "", true, "none"},  // 1280 and 1920 both begin with it
      {"19", "", true, "1920 / 20"},
      {"3840", "", true, "none"},  // no longer preset
      {"", "2160", true, "3840 / 3840"},
      {"", "+2160", true, "3840 / 3840"},
      {"", "1440", true, "2560 / 2560"},
      {"", "1366", false, "768 / 768"},
      {"", "1365", false, "768 / 768"},  // 767.8 rounds up
      {"", "8", false, "5 / 5"},         // 4.5: halves up
      {"", "99999999999999999999999", false, "none"},
      {"", "18446744073709551615", false, "none"},
      {"", "+", false, "none"},
      {"", "0", false, "none"},
      {"", "30000", false, "none"},  // above 16384
      {"7", "", false, "720 / 20"},
      {"720", "", false, "none"},
  };
  for (const Row& row : rows) {
    // The ratio 16:9 turns a height into a width, and 9:16 a width into a height.
    const auto found = row.width
                           ? dimension_suggestion(row.text, row.other, k_preset_widths, 16, 9)
                           : dimension_suggestion(row.text, row.other, k_preset_heights, 9, 16);
    EXPECT_EQ(shown(found), row.expected) << '"' << row.text << "\" / \"" << row.other << '"';
  }
  // The manual form offers presets only.
  EXPECT_EQ(shown(preset_suggestion("25", k_preset_widths)), "2560 / 60");
  EXPECT_EQ(shown(preset_suggestion("3", k_preset_widths)), "none");
  // There is no opposite field to derive from here, so an empty text has no suggestion.
  EXPECT_EQ(shown(preset_suggestion("", k_preset_widths)), "none");
}

TEST(DimensionSuggestions, TheStreamFormUsesItsRatioOr16To10) {
  QuickAccessWindowModel window;
  window.set_stream_width_text("");
  window.set_stream_height_text("1440");
  window.set_stream_ratio_index(0);
  // The hints are worked out on this call and not when a field is set, so it has to follow each
  // change.
  refresh_stream_screen_hints(window);
  EXPECT_EQ(window.stream_width_suggestion(), "2560");
  EXPECT_EQ(window.stream_width_completion(), "2560");
  EXPECT_EQ(window.stream_height_suggestion(), "") << "a four-digit height offers nothing";
  // The same height under another ratio: at index 0 it was 1440 × 16 / 9 = 2560, now it is 1440 ×
  // 16 / 10 = 2304.
  window.set_stream_ratio_index(6);
  refresh_stream_screen_hints(window);
  EXPECT_EQ(window.stream_width_suggestion(), "2304");
}

// Sizes are divided by their greatest common divisor, 40 for 2560 × 1080. 1920 × 1200 would reduce
// to 8:5 but is written as the customary 16:10. 4294967296 is one more than 32 unsigned bits can
// hold, so it gives no note.
TEST(RatioNote, ReducesTheTypedSize) {
  EXPECT_EQ(reduced_ratio_text("1920", "1200"), "16:10");
  EXPECT_EQ(reduced_ratio_text("2560", "1080"), "64:27");
  EXPECT_EQ(reduced_ratio_text(" +1920 ", "1080"), "16:9");
  EXPECT_EQ(reduced_ratio_text("0", "1080"), std::nullopt);
  EXPECT_EQ(reduced_ratio_text("1920", "-1080"), std::nullopt);
  EXPECT_EQ(reduced_ratio_text("4294967296", "1"), std::nullopt);
}

// The native mode is 16:9, which supplies the shape when an override gives only a diagonal.
controller::DisplayEntry entry(const char* id, std::optional<double> width,
                               std::optional<double> height) {
  controller::DisplayEntry display;
  display.id = id;
  display.edid_physical_size = {width, height};
  display.effective_physical_size = display.edid_physical_size;
  display.native_width = 3840;
  display.native_height = 2160;
  return display;
}

TEST(DisplayOverrides, GiveTheEffectiveSizeByIdIgnoringLetterCase) {
  DisplayList displays = {entry("DISPLAY1", 600.0, {}), entry("DISPLAY2", 600.0, 340.0),
                          entry("DISPLAY3", 600.0, 340.0)};
  displays[2].diagonal_override = 30.0;  // stale from an earlier save
  EXPECT_FALSE(has_physical_size(displays[0])) << "a width without a height is no size";
  config::DisplayOverrides overrides;
  // The first override has no ratio, so 27 inches (685.8 mm) is spread over the native 16:9,
  // giving about 597.7 × 336.2 mm. The second brings its own 4:3, which wins over the native shape
  // and the measured size.
  overrides.displays = {{"display1", 27.0, std::nullopt}, {"Display2", 10.0, AspectRatio{4, 3}}};
  overrides.refresh_rates = {{"DISPLAY3", 144000}};
  apply_display_overrides(displays, overrides);

  // Must hold before the optional sizes are dereferenced below.
  ASSERT_TRUE(has_physical_size(displays[0]));
  EXPECT_NEAR(*displays[0].effective_physical_size.width_mm, 597.7, 0.1);
  EXPECT_NEAR(*displays[0].effective_physical_size.height_mm, 336.2, 0.1);
  EXPECT_EQ(displays[0].diagonal_override, 27.0);
  EXPECT_NEAR(*displays[1].effective_physical_size.width_mm, 203.2, 1e-9);  // 4/5 of 254 mm
  EXPECT_EQ(displays[1].aspect_override, (AspectRatio{4, 3}));
  EXPECT_EQ(displays[2].effective_physical_size, displays[2].edid_physical_size);
  // Overrides are replaced as a whole: DISPLAY3 has no size entry, so its stale diagonal goes,
  // while its refresh rate is set independently.
  EXPECT_FALSE(displays[2].diagonal_override);
  EXPECT_EQ(displays[2].refresh_override_millihz, 144000u);
  EXPECT_FALSE(displays[0].refresh_override_millihz);

  // A shape without length keeps the measured size.
  DisplayList flat = {entry("DISPLAY1", {}, {})};
  // The 27-inch override still matches this display, but with neither a ratio nor native pixels it
  // cannot be split into width and height.
  flat[0].native_width = flat[0].native_height = 0;
  apply_display_overrides(flat, overrides);
  EXPECT_FALSE(has_physical_size(flat[0]));
}

}  // namespace
}  // namespace zavo::ui::shell
