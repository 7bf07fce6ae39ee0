/*
 * Checks the rules that turn the window's state into what it shows: texts, accessible labels,
 * colours, widths, heights, positions and enabled flags. They are plain functions of their
 * arguments, so most tests walk a table of states and compare the results with literal values.
 * Several rules have an order of precedence, such as an error before a frame rate, and the tables
 * include states where two conditions hold at once to pin it down. Numbers that arrive from the
 * window are converted first, and unknown ones are tested too. The last tests check the accent
 * colour arithmetic with small tolerances.
 */
#include "ui/logic/view_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavo::ui {
namespace {

using ::testing::ElementsAre;

// The state in which the meter shows digits: the mapping runs, the rate is known and nothing has
// failed.
MeterValues running_at(int rate) {
  return {.frame_rate = rate, .frame_rate_known = true, .mapping_running = true};
}

// Writes the three glyph numbers as characters so that a table row can be read. Glyphs 10 to 14
// are E, r, -, n and A, and any other number outside the digits shows as '?'.
std::string glyphs(const MeterValues& values) {
  auto one = [](int glyph) -> char {
    constexpr const char* k_letters = "0123456789Er-nA";
    return glyph >= 0 && glyph <= 14 ? k_letters[glyph] : '?';
  };
  return {one(frame_rate_hundreds_glyph(values)), one(frame_rate_tens_glyph(values)),
          one(frame_rate_ones_glyph(values))};
}

TEST(ViewRulesMeter, ShowsTheClampedRateOrWhyThereIsNone) {
  struct Case {
    MeterValues values;
    const char* shown;
    const char* label;
  };
  // The rate is clamped to 0 to 999 before it is split into digits, and the label names the
  // clamped value too. The last two rows each lack one condition, a known rate or a running
  // mapping, and either lack gives the dashes.
  for (const Case& c : {
           Case{running_at(60), "060", "Mapping frame rate 60 frames per second"},
           Case{running_at(7), "007", "Mapping frame rate 7 frames per second"},
           Case{running_at(1200), "999", "Mapping frame rate 999 frames per second"},
           Case{running_at(-5), "000", "Mapping frame rate 0 frames per second"},
           // The error wins over a stream-only output.
           Case{{.frame_rate = 60,
           .frame_rate_known = true,
           .mapping_running = true,
           .output_error = true,
           .stream_only_without_local_rate = true},
                "Err",
                "Mapping error"},
           Case{{.stream_only_without_local_rate = true},
                "nAn",
                "Stream only output has no local frame rate"},
           Case{{.frame_rate = 60, .mapping_running = true},
                "---",
                "Mapping frame rate unavailable"},
           Case{{.frame_rate = 60, .frame_rate_known = true},
                "---",
                "Mapping frame rate unavailable"},
       }) {
    EXPECT_EQ(glyphs(c.values), c.shown) << c.label;
    EXPECT_EQ(meter_label(c.values), c.label);
  }
}

TEST(ViewRulesMeter, GlyphsLightTheirSegments) {
  // Lists the lit segments in the order A to G. The letter is computed from the enumerator's
  // number, so A to G have to count up from 0.
  auto lit = [](int glyph) {
    std::string segments;
    for (Segment s :
         {Segment::A, Segment::B, Segment::C, Segment::D, Segment::E, Segment::F, Segment::G}) {
      if (segment_lit(glyph, s)) segments += static_cast<char>('a' + static_cast<int>(s));
    }
    return segments;
  };
  // Indexed by glyph number, in the same order as k_letters above: ten digits, then E, r, -, n and
  // A.
  const std::vector<std::string> expected = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                             "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg",
                                             "adefg",  "eg",     "g",     "ceg",     "abcefg"};
  for (int glyph = 0; glyph < 15; ++glyph) EXPECT_EQ(lit(glyph), expected[glyph]) << glyph;
  // Numbers on both sides of the valid range light nothing, so such a digit is blank.
  for (int blank : {-1, 15, 100}) EXPECT_EQ(lit(blank), "") << blank;

  // Position, then width and height. The middle bar G ends at x 12 and y 13, which is where the
  // lower right bar C begins, so the bars meet without overlapping.
  EXPECT_EQ(segment_rect(Segment::A), (Rect{2, 0, 10, 2}));
  EXPECT_EQ(segment_rect(Segment::C), (Rect{12, 13, 2, 9}));
  EXPECT_EQ(segment_rect(Segment::G), (Rect{2, 11, 10, 2}));
  // The digits are 18 apart. A glyph is 14 wide, up to the right edge of C, which leaves 4 between
  // two digits.
  EXPECT_THAT(frame_rate_digit_x(), ElementsAre(13, 31, 49));
}

TEST(ViewRulesStatus, HeadlineNamesAFailureAndReconnecting) {
  // An error text that is not empty wins over whatever status is given.
  EXPECT_EQ(status_headline_text("x", "Running"), "Action failed");
  // The whole word has to match, including case: a lower-case form or one with an ellipsis passes
  // through unchanged.
  EXPECT_EQ(status_headline_text("", "Reconnecting"), "正在重连");
  EXPECT_EQ(status_headline_text("", "reconnecting"), "reconnecting");
  EXPECT_EQ(status_headline_text("", "Reconnecting…"), "Reconnecting…");
  EXPECT_EQ(status_headline_text("", ""), "");
  // An error text or the flag adds 16, each by itself. The two heights are the ones the main
  // column layout is tested with, so a change here moves the buttons below the card.
  EXPECT_EQ(status_card_height("", false), 64);
  EXPECT_EQ(status_card_height("x", false), 80);
  EXPECT_EQ(status_card_height("", true), 80);
}

TEST(ViewRulesLanEndpoint, ValueLineFollowsTheSunshineState) {
  // No stream-only output is selected, so label and value come from the preview texts. The
  // Unavailable state is set to show that it changes neither the text nor the colour in this mode.
  LanEndpointState mirror;
  mirror.preview_resolution_text = "3840 × 2160";
  mirror.preview_mode_text = "Driver · 240 Hz";
  mirror.sunshine_state = SunshineState::Unavailable;
  EXPECT_EQ(lan_endpoint_label_text(mirror), "3840 × 2160");
  EXPECT_EQ(lan_endpoint_value_text(mirror), "Driver · 240 Hz");
  EXPECT_EQ(lan_endpoint_width(false), 132);
  EXPECT_EQ(lan_endpoint_value_colour(mirror, false), 0xFF1C1B1Fu);

  struct Case {
    int port;
    int state;  // the window's number
    const char* address;
    const char* value;
    int weight;
  };
  // State 2 shows address and port, but needs both: the address "--" gives "LAN unavailable", and
  // port 0 gives "--". States 1 and 3 have texts of their own whatever the port, and the unknown 7
  // falls back to "--". The weight follows the state and not the text, 500 for state 2 even where
  // no endpoint can be shown.
  for (const Case& c :
       {Case{47990, 2, "192.168.1.20", "192.168.1.20:47990", 500},
        Case{47990, 2, "--", "LAN unavailable", 500},
        Case{47990, 1, "192.168.1.20", "Starting", 400}, Case{0, 2, "192.168.1.20", "--", 500},
        Case{0, 3, "192.168.1.20", "Unavailable", 400}, Case{0, 7, "192.168.1.20", "--", 400}}) {
    LanEndpointState s;
    s.stream_only_selected = true;
    s.sunshine_port = c.port;
    // Goes through the conversion from the window's number, so that the unknown 7 is tested as
    // well.
    s.sunshine_state = sunshine_state_from(c.state);
    s.lan_endpoint_text = c.address;
    EXPECT_EQ(lan_endpoint_label_text(s), "LAN endpoint");
    EXPECT_EQ(lan_endpoint_value_text(s), c.value);
    EXPECT_EQ(lan_endpoint_value_weight(s), c.weight) << c.value;
  }
  EXPECT_EQ(lan_endpoint_width(true), 176);

  // The same Unavailable state as in the mirror case above, now with stream-only selected, which
  // is what makes its colour apply.
  LanEndpointState unavailable;
  unavailable.stream_only_selected = true;
  unavailable.sunshine_state = SunshineState::Unavailable;
  EXPECT_EQ(lan_endpoint_value_colour(unavailable, true), 0xFFFFB4ABu);
  unavailable.mapping_running = true;  // the running colour wins
  EXPECT_EQ(lan_endpoint_value_colour(unavailable, true), 0xFFEADDFFu);
  EXPECT_EQ(lan_endpoint_label_colour(unavailable, false), 0xFF21005Du);
}

TEST(ViewRulesStart, TextEnabledAndClickFollowTheRunState) {
  struct Case {
    RunState state;
    const char* text;
    const char* label;
    bool enabled;
  };
  // The button is disabled while the mapping is busy and, when stopped, while the target index is
  // -1. Text and accessible label differ in the starting state: the text reports progress, while
  // the label still names the action.
  for (const Case& c : {
           Case{{.mapping_running = true, .status_headline = "Running", .target_screen_index = 0},
                "Stop and restore",
                "Stop mapping and restore windows",
                true},
           Case{{.mapping_running = true,
           .mapping_busy = true,
           .status_headline = "Stopping",
           .target_screen_index = 0},
                "Stop and restore",
                "Stop mapping and restore windows",
                false},
           Case{{.mapping_busy = true, .status_headline = "Starting", .target_screen_index = 0},
                "Starting",
                "Start mapping",
                false},
           Case{{.status_headline = "Stopped", .target_screen_index = -1},
                "Start mapping",
                "Start mapping",
                false},
           Case{{.status_headline = "Stopped", .target_screen_index = 0},
                "Start mapping",
                "Start mapping",
                true},
       }) {
    EXPECT_EQ(start_button_text(c.state), c.text);
    EXPECT_EQ(start_button_accessible_label(c.state), c.label);
    EXPECT_EQ(start_button_enabled(c.state), c.enabled) << c.text;
  }
  // One button serves both actions, so the click has to be told apart by whether the mapping runs.
  EXPECT_EQ(start_button_click(true), StartClick::StopMappingClicked);
  EXPECT_EQ(start_button_click(false), StartClick::StartMappingRequested);
}

TEST(ViewRulesProfileDialog, TextsAndButtonsPerMode) {
  struct Case {
    ProfileDialogState state;
    const char* title;
    const char* body;
    const char* cancel;
    bool confirm_shown;
  };
  const char* k_restart = "The current mapping will restart to apply this profile.";
  // The state holds the action, the profile it concerns, the active profile, whether the mapping
  // runs and the number of profiles. Deleting the active profile has its own text, and names are
  // compared with case: "Work" is not the active "work". With one profile left, deletion becomes a
  // notice with only a Close button. The last row turns the unknown number 9 into a switch.
  for (const Case& c : {
           Case{{ProfileAction::NewProfile, "", "work", false, 2},
                "New profile",
                "Copy the current profile, then customize the new one.",
                "Cancel",
                true},
           Case{{ProfileAction::Rename, "work", "work", false, 2},
                "Rename profile",
                "Only the profile name will change.",
                "Cancel",
                true},
           Case{{ProfileAction::Delete, "game", "work", true, 2},
                "Delete game?",
                "This action cannot be undone.",
                "Cancel",
                true},
           Case{{ProfileAction::Delete, "Work", "work", true, 2},
                "Delete Work?",
                "This action cannot be undone.",
                "Cancel",
                true},
           Case{{ProfileAction::Delete, "work", "work", true, 2},
                "Delete work?",
                "Another profile will become active and the mapping will restart.",
                "Cancel",
                true},
           Case{{ProfileAction::Delete, "work", "work", false, 2},
                "Delete work?",
                "Another profile will become active after deletion.",
                "Cancel",
                true},
           Case{{ProfileAction::Delete, "work", "work", false, 1},
                "Keep one profile",
                "At least one configuration profile is required.",
                "Close",
                false},
           Case{{ProfileAction::Switch, "game", "work", false, 2},
                "Switch to game?",
                k_restart,
                "Cancel",
                true},
           Case{{profile_action_from(9), "game", "work", true, 2},
                "Switch to game?",
                k_restart,
                "Cancel",
                true},
       }) {
    EXPECT_EQ(profile_dialog_title(c.state), c.title);
    EXPECT_EQ(profile_dialog_body(c.state), c.body) << c.title;
    EXPECT_EQ(profile_dialog_cancel_label(c.state), c.cancel) << c.title;
    EXPECT_EQ(profile_dialog_confirm_shown(c.state), c.confirm_shown) << c.title;
  }
  EXPECT_EQ(profile_dialog_confirm_caption(ProfileAction::NewProfile), "Create");
  EXPECT_EQ(profile_dialog_confirm_caption(ProfileAction::Delete), "Delete");
  EXPECT_EQ(profile_dialog_confirm_caption(ProfileAction::Switch), "Switch & restart");
  // The wide button belongs to the switch dialog, whose caption "Switch & restart" is the longest.
  // Unknown numbers read as a switch and so must get the same width.
  for (int mode : {4, 9, -1}) {
    EXPECT_EQ(profile_dialog_confirm_width(profile_action_from(mode)), 128) << mode;
  }
  for (int mode : {0, 1, 2, 3}) {
    EXPECT_EQ(profile_dialog_confirm_width(profile_action_from(mode)), 96) << mode;
  }
}

TEST(ViewRulesPositions, ProfilesPopoverSitsOnItsBaseLine) {
  struct Case {
    bool open = false;
    bool error = false;
    int rows;
    float y;
  };
  // The values follow one sum: 123, less 48 for each row, less 8 when open, plus 16 with an error,
  // and at least 4. Open with two rows and an error gives 123 - 96 - 8 + 16 = 35. Open with three
  // rows would give -29 and stops at 4.
  for (const Case& c :
       {Case{.open = true, .rows = 3, .y = 4}, Case{.error = true, .rows = 3, .y = 4},
        Case{.open = true, .rows = 2, .y = 19},
        Case{.open = true, .error = true, .rows = 2, .y = 35},
        Case{.open = true, .rows = 1, .y = 67}, Case{.error = true, .rows = 1, .y = 91},
        Case{.open = true, .rows = 0, .y = 115},
        Case{.open = true, .error = true, .rows = 0, .y = 131}, Case{.rows = 0, .y = 123},
        Case{.error = true, .rows = 0, .y = 139}}) {
    // The rule is tested for closed popovers too, where the position differs by 8 from the open
    // one.
    EXPECT_EQ(profiles_popover_y(c.open, c.error, c.rows), c.y)
        << c.open << c.error << " rows " << c.rows;
  }
  // 3 × 48 + 201, the same sum that the layout test of the profiles panel uses with a factor of 1.
  EXPECT_EQ(profiles_panel_height(3), 345);
}

TEST(ViewRulesPositions, ProfileDialogIsCentredWhileShown) {
  // The window's mode numbers; an unknown one reads as a switch.
  for (auto [mode, y] :
       {std::pair{1, 128.0f}, std::pair{2, 128.0f}, std::pair{3, 164.0f}, std::pair{4, 164.0f},
        std::pair{0, 176.0f}, std::pair{-1, 164.0f}, std::pair{7, 164.0f}}) {
    // Centred in 544, the positions correspond to dialog heights of 288 for modes 1 and 2, 216 for
    // 3, 4 and unknown numbers, and 192 for mode 0: (544 - 216) / 2 = 164.
    EXPECT_EQ(profile_dialog_y(profile_action_from(mode), 544), y) << mode;
  }
}

TEST(ViewRulesPositions, DisplayRowListStaysOnThePage) {
  // The result is an offset from A, so it may be negative. The values fit a list 248 high that
  // keeps 4 free at both page edges. From 100 it opens 52 further down; from 246 it moves up to
  // 46, as 246 + 46 + 248 = 540. From 300 it opens above, at 48 on the page, and from 254 the top
  // edge holds it at 4.
  for (auto [a, y] : {std::pair{100.0f, 52.0f}, std::pair{246.0f, 46.0f},
                      std::pair{300.0f, -252.0f}, std::pair{254.0f, -250.0f}}) {
    EXPECT_EQ(aspect_popup_y(a, 544), y) << "A " << a;
  }
  EXPECT_EQ(aspect_page_y(44), 100);
}

TEST(ViewRulesChoices, LabelsListsAndDerivedFlags) {
  const std::vector<std::string> choices = {"Unavailable", "DELL U2720Q", "Stream only"};
  EXPECT_EQ(choice_label(choices, 1), "DELL U2720Q");
  // Index 3 is the first one past the end. An index outside the list gives an empty text instead
  // of a read out of bounds, also when the list is empty.
  for (int outside : {-1, 3, 7}) EXPECT_EQ(choice_label(choices, outside), "") << outside;
  EXPECT_EQ(choice_label({}, 0), "");

  EXPECT_EQ(choice_list_height(0), 0);
  EXPECT_EQ(choice_list_height(1), 48);
  // Seven rows of 48 would need 336; the list stops at 240, the height of five rows.
  EXPECT_EQ(choice_list_height(7), 240);

  // One choice is enough to enable the picker. Either flag disables it however many choices there
  // are.
  EXPECT_TRUE(target_picker_enabled(false, false, 1));
  EXPECT_FALSE(target_picker_enabled(false, false, 0));
  EXPECT_FALSE(target_picker_enabled(true, false, 2));
  EXPECT_FALSE(target_picker_enabled(false, true, 2));
  EXPECT_EQ(target_settings_label(true), "Configure stream-only screen");
  EXPECT_EQ(target_settings_icon(true), 2);
  EXPECT_EQ(target_settings_label(false), "Configure displays");
  EXPECT_EQ(target_settings_icon(false), 3);
  // The limit itself is excluded: a new profile needs a count below the maximum, and the flag
  // blocks it even then.
  EXPECT_TRUE(can_create_profile(false, 2, 3));
  EXPECT_FALSE(can_create_profile(false, 3, 3));
  EXPECT_FALSE(can_create_profile(true, 2, 3));
}

TEST(ViewRulesWheel, StepsOnlyPastOnePixel) {
  struct Case {
    WheelDelta delta;
    std::optional<int> step;
  };
  // A negative delta steps forward and a positive one back, on either axis. Where the two axes ask
  // for opposite steps, {2, -2} gives 1. The axes are not added up: {1, 1} stays without a step,
  // though its sum would pass the threshold.
  for (const Case& c :
       {Case{{0, -2}, 1}, Case{{-2, 0}, 1}, Case{{2, 0}, -1}, Case{{0, 2}, -1}, Case{{2, -2}, 1},
        Case{{0, -1}, std::nullopt}, Case{{1, 1}, std::nullopt}, Case{{0, 0}, std::nullopt}}) {
    EXPECT_EQ(wheel_step(c.delta), c.step) << c.delta.dx << "," << c.delta.dy;
  }
  // One notch of a wheel without pixel deltas: 120 eighths of a degree, 15 pixels.
  const WheelDelta notch = wheel_delta({0, 0}, {0, -120});
  EXPECT_EQ(notch.dy, -15);
  EXPECT_EQ(wheel_step(notch), 1);
  // A pixel delta, where there is one, is used as it is, and the angle beside it is ignored.
  EXPECT_EQ(wheel_delta({0, 3}, {0, -120}).dy, 3);
}

// A problem text replaces everything else. The "EDID" prefix needs a third argument that is not
// empty and an empty second one: with "24" in second place, or with neither, the size text stands
// alone.
TEST(ViewRulesDisplayRow, DetailLineNamesAProblemOrTheSizeSource) {
  EXPECT_EQ(display_row_detail_text("Refresh rate is too large", "", "27.0", "597 × 336 mm"),
            "Refresh rate is too large");
  EXPECT_EQ(display_row_detail_text("", "", "27.0", "597 × 336 mm"), "EDID · 597 × 336 mm");
  EXPECT_EQ(display_row_detail_text("", "24", "27.0", "531 × 299 mm"), "531 × 299 mm");
  EXPECT_EQ(display_row_detail_text("", "", "", "Size unavailable"), "Size unavailable");
}

TEST(ViewRulesAccent, PaletteColourKeepsItsLightnessAndTakesTheAccentsHue) {
  const Argb palette = 0xFF6750A4;
  const Argb accent = 0xFF3366CC;
  const Argb adjusted = adjust_to_accent(palette, accent);
  // Worked out independently from the sRGB and CIE Lab definitions.
  const Argb expected = 0xFF1B5ABE;
  // Red, green and blue may each be off by one, which leaves room for rounding to 8 bits. The
  // alpha byte is compared exactly below.
  for (int shift : {16, 8, 0}) {
    EXPECT_NEAR(static_cast<int>((adjusted >> shift) & 0xFF),
                static_cast<int>((expected >> shift) & 0xFF), 1)
        << "channel at bit " << shift;
  }
  EXPECT_EQ(adjusted >> 24, 0xFFu);
  // Converts the result back to show where each part came from: lightness from the palette colour,
  // chroma and hue from the accent. Rounding to 8-bit channels makes the tolerance of 1 necessary.
  const Lch back = lch_of(adjusted);
  EXPECT_NEAR(back.l, lch_of(palette).l, 1);
  EXPECT_NEAR(back.c, lch_of(accent).c, 1);
  EXPECT_NEAR(back.h, lch_of(accent).h, 1);
}

TEST(ViewRulesAccent, OutOfGamutLowersOnlyTheChroma) {
  // A light container under a saturated accent cannot keep the accent's chroma.
  const Argb container = 0x80E8DEF8;
  const Argb accent = 0xFF3366CC;
  const Argb adjusted = adjust_to_accent(container, accent);
  // The two alphas differ here, 0x80 and 0xFF, so this shows that the result takes its alpha from
  // the palette colour.
  EXPECT_EQ(adjusted >> 24, 0x80u);
  const Lch back = lch_of(adjusted);
  EXPECT_NEAR(back.l, lch_of(container).l, 1);
  // The tolerance is wider than in the test above: at a lower chroma, the same rounding of a
  // channel turns the hue further.
  EXPECT_NEAR(back.h, lch_of(accent).h, 2);
  // Chroma is the part that gives way, while lightness and hue hold. The comparison is strict, so
  // an accent chroma taken over whole would fail.
  EXPECT_LT(back.c, lch_of(accent).c);
  // A grey accent makes a grey of the palette colour's lightness.
  EXPECT_NEAR(lch_of(adjust_to_accent(container, 0xFF808080)).c, 0, 1);
}

}  // namespace
}  // namespace zavo::ui
