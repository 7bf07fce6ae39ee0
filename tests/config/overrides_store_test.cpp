/*
 * Tests how display overrides are loaded, checked, edited and saved. A set holds two lists, one
 * with diagonals and optional aspect ratios and one with refresh rates. The setters edit a set in
 * memory, the validators judge an entry or a whole set, and load and save move it through a file
 * on a simulated machine. A file with unusable content loads as an empty set plus a warning, while
 * a failed read is an error. Display ids are compared without regard to letter case throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/text.h"
#include "config/overrides_store.h"
#include "config/store_fixture.h"
#include "support/error_of.h"
#include "support/log_capture.h"

namespace zavo::config {
namespace {

using testing::StoreFixture;
using virtual_display::AspectRatio;

class OverridesStoreTest : public StoreFixture {
 protected:
  // Load and save take this full path, while the fixture's put and contents take the bare file
  // name.
  std::string path = in_folder("display-overrides-v1.json");
};

TEST_F(OverridesStoreTest, AbsentFileIsTheEmptySet) {
  auto loaded = load_display_overrides(p, path);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->overrides, DisplayOverrides{});
  EXPECT_EQ(loaded->warning, std::nullopt);
  // Loading must not create anything: the folder is still absent afterwards.
  EXPECT_FALSE(p.files->exists(testing::k_folder));
}

// The load succeeds with a warning, so a caller can carry on with no overrides while the file
// keeps its exact text.
TEST_F(OverridesStoreTest, UnusableFileWarnsAndIsLeftAlone) {
  struct Case {
    std::string text;
    std::string problem;  // after "<path> is invalid and was left unchanged: "
  };
  // The last row parses correctly and fails on a rule instead: "a" and "A" count as one display,
  // so the second rate is a duplicate.
  const Case cases[] = {
      {"{}", "missing field `version`"},
      {R"({"version": 2})", "unsupported display override version 2"},
      {R"({"version": 1, "displays": [{"display_id": "A", "diagonal_inches": 24, "x": 1}]})",
       "unknown field `x`, expected one of `display_id`, `diagonal_inches`, `aspect_ratio`"},
      {R"({"version": 1, "displays": null})", "invalid type: null"},
      {R"({"version": 1, "refresh_rates": [{"display_id": "a", "refresh_millihz": 60000},)"
       R"( {"display_id": "A", "refresh_millihz": 50000}]})",
       "Invalid or duplicate display refresh override"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    put("display-overrides-v1.json", c.text);
    auto loaded = load_display_overrides(p, path);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->overrides, DisplayOverrides{});
    ASSERT_TRUE(loaded->warning);
    // Only the start of the warning is compared, so text after the problem may change without
    // breaking this test.
    EXPECT_TRUE(
        loaded->warning->starts_with(path + " is invalid and was left unchanged: " + c.problem))
        << *loaded->warning;
    EXPECT_EQ(contents("display-overrides-v1.json"), c.text);
  }
}

TEST_F(OverridesStoreTest, ReadFailureIsAFailure) {
  put("display-overrides-v1.json", R"({"version": 1})");
  // The file exists and is valid, so the injected error is the sole reason for the load to fail.
  machine.faults().fail(platform::sim::k_files_read_file, 1, platform::k_error_access_denied);
  auto loaded = load_display_overrides(p, path);
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().starts_with("could not read " + path + ": "));
}

TEST_F(OverridesStoreTest, RoundTripAndWrittenForm) {
  // Both lists may be missing from a file. On saving, an empty displays list is still written, but
  // an empty refresh_rates list is left out.
  put("display-overrides-v1.json", R"({"version": 1})");
  auto loaded = load_display_overrides(p, path);
  ASSERT_TRUE(loaded);
  ASSERT_FALSE(loaded->warning);
  ASSERT_TRUE(save_display_overrides(p, path, loaded->overrides));
  EXPECT_EQ(contents("display-overrides-v1.json"), "{\n  \"version\": 1,\n  \"displays\": []\n}\n");

  DisplayOverrides set;
  // B is added before a, yet the file below lists a first: diagonals are ordered ignoring case.
  // Plain byte order would put B, 0x42, ahead of a, 0x61.
  ASSERT_TRUE(set_display_override(set, "B", 27.0, AspectRatio{16, 9}));
  ASSERT_TRUE(set_display_override(set, "a", 13.3, std::nullopt));
  ASSERT_TRUE(set_display_refresh_override(set, "B", 144000));
  ASSERT_TRUE(save_display_overrides(p, path, set));
  // The text is compared byte for byte. A whole diagonal keeps its decimal part, 27.0, and an
  // absent ratio drops its key instead of writing null.
  EXPECT_EQ(contents("display-overrides-v1.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"displays\": [\n"
            "    {\n"
            "      \"display_id\": \"a\",\n"
            "      \"diagonal_inches\": 13.3\n"
            "    },\n"
            "    {\n"
            "      \"display_id\": \"B\",\n"
            "      \"diagonal_inches\": 27.0,\n"
            "      \"aspect_ratio\": {\n"
            "        \"width\": 16,\n"
            "        \"height\": 9\n"
            "      }\n"
            "    }\n"
            "  ],\n"
            "  \"refresh_rates\": [\n"
            "    {\n"
            "      \"display_id\": \"B\",\n"
            "      \"refresh_millihz\": 144000\n"
            "    }\n"
            "  ]\n"
            "}\n");
  auto reread = load_display_overrides(p, path);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->overrides, set);
  // A successful save must leave no temporary file behind.
  EXPECT_TRUE(temporary_files().empty());
}

// Each diagonal entry goes through both the validator and the setter, which must agree; a refused
// entry must leave the set empty.
TEST_F(OverridesStoreTest, EntryRules) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* id;
    double inches;
    std::optional<AspectRatio> ratio;
    const char* message;  // empty: valid
  };
  // The limits are in millimetres and the input in inches. 0.39 in is 9.906 mm and 0.4 in is 10.16
  // mm; 393.7 in is 9999.98 mm and 393.71 in is 10000.234 mm, just past the maximum. NaN and
  // infinity are out of range too.
  const Case cases[] = {
      {"A", 0.39, std::nullopt, "display diagonal must be between 10 and 10000 millimetres"},
      {"A", 0.4, std::nullopt, ""},
      {"A", 393.7, std::nullopt, ""},
      {"A", 393.71, std::nullopt, "display diagonal must be between 10 and 10000 millimetres"},
      {"A", std::nan(""), std::nullopt,
       "display diagonal must be between 10 and 10000 millimetres"},
      {"A", inf, std::nullopt, "display diagonal must be between 10 and 10000 millimetres"},
      {"A", 24, AspectRatio{16, 0}, "display override aspect ratio dimensions must be positive"},
      {" \t", 24, std::nullopt, "display override id cannot be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " " << c.inches);
    auto valid = validate_display_override(c.id, c.inches, c.ratio);
    EXPECT_EQ(valid ? std::string() : valid.error(), c.message);
    DisplayOverrides set;
    EXPECT_EQ(bool(set_display_override(set, c.id, c.inches, c.ratio)), bool(valid));
    EXPECT_EQ(set.displays.size(), valid ? 1u : 0u);
  }

  // Both ends of the range are allowed, so the refused rates lie one millihertz outside it.
  const std::pair<std::uint32_t, bool> rates[] = {
      {999, false}, {1000, true}, {1000000, true}, {1000001, false}};
  for (auto [rate, ok] : rates) {
    DisplayOverrides set;
    // The entry is pushed straight into the list because the setter would refuse a bad rate, and
    // the check of the whole set would never see it.
    set.refresh_rates.push_back({"A", rate});
    auto valid = validate_display_overrides(set);
    EXPECT_EQ(bool(valid), ok) << rate;
    if (!ok) {
      EXPECT_EQ(error_of(valid), "Invalid or duplicate display refresh override");
    }
    DisplayOverrides other;
    // The setter words its refusal differently from the check of the whole set, so the two
    // messages are tested apart.
    auto set_rate = set_display_refresh_override(other, "A", rate);
    EXPECT_EQ(bool(set_rate), ok) << rate;
    if (!ok) {
      EXPECT_EQ(error_of(set_rate), "Refresh rate is outside the supported range");
    }
  }
  DisplayOverrides blank;
  // The rate is in range, so the blank id alone causes the refusal.
  blank.refresh_rates.push_back({" ", 60000});
  EXPECT_EQ(error_of(validate_display_overrides(blank)),
            "Invalid or duplicate display refresh override");

  DisplayOverrides twice;
  // Assigned directly, since the setter would replace x by X and leave a single entry. The message
  // quotes the second spelling.
  twice.displays = {{"x", 24, std::nullopt}, {"X", 27, std::nullopt}};
  EXPECT_EQ(error_of(validate_display_overrides(twice)), "duplicate display override id X");

  // One id may carry both kinds of override.
  DisplayOverrides both;
  ASSERT_TRUE(set_display_override(both, "A", 24, std::nullopt));
  ASSERT_TRUE(set_display_refresh_override(both, "a", 60000));
  EXPECT_TRUE(validate_display_overrides(both));
}

TEST_F(OverridesStoreTest, SizeLimitIsCheckedOnSave) {
  DisplayOverrides set;
  // Ids D0 to D255 make exactly 256 entries, the largest set that can be saved.
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(set_display_override(set, "D" + to_decimal(i), 24, std::nullopt));
  }
  EXPECT_TRUE(save_display_overrides(p, path, set));
  ASSERT_TRUE(set_display_override(set, "D256", 24, std::nullopt));  // not checked here
  EXPECT_EQ(error_of(save_display_overrides(p, path, set)), "too many display overrides");
  // The refused save must not have touched the file, which still holds the 256 entries of the save
  // before it.
  EXPECT_EQ(load_display_overrides(p, path)->overrides.displays.size(), 256u);
}

TEST_F(OverridesStoreTest, OrderOfEntries) {
  DisplayOverrides set;
  ASSERT_TRUE(set_display_override(set, "ABC", 24, std::nullopt));
  // Setting an id that differs only in case replaces the whole entry, including its spelling,
  // diagonal and ratio.
  ASSERT_TRUE(set_display_override(set, "abc", 27, AspectRatio{4, 3}));
  ASSERT_EQ(set.displays.size(), 1u);
  EXPECT_EQ(set.displays[0], (DisplayOverride{"abc", 27, AspectRatio{4, 3}}));

  DisplayOverrides sorted;
  // Added out of order on purpose. A comes before a1 because it is the shorter of two ids with the
  // same start.
  for (const char* id : {"b", "A", "a1"}) {
    ASSERT_TRUE(set_display_override(sorted, id, 24, std::nullopt));
  }
  ASSERT_EQ(sorted.displays.size(), 3u);
  EXPECT_EQ(sorted.displays[0].display_id, "A");
  EXPECT_EQ(sorted.displays[1].display_id, "a1");
  EXPECT_EQ(sorted.displays[2].display_id, "b");

  DisplayOverrides rates;
  ASSERT_TRUE(set_display_refresh_override(rates, "x", 60000));
  ASSERT_TRUE(set_display_refresh_override(rates, "y", 75000));
  // Refresh rates are not sorted as diagonals are. Setting X removes x and appends the new entry,
  // so y moves up to the front.
  ASSERT_TRUE(set_display_refresh_override(rates, "X", 120000));
  ASSERT_EQ(rates.refresh_rates.size(), 2u);
  EXPECT_EQ(rates.refresh_rates[0].display_id, "y");
  EXPECT_EQ(rates.refresh_rates[1], (DisplayRefreshOverride{"X", 120000}));
  // No value means remove the rate. Y removes y, and removing an id that has no rate succeeds
  // without changing anything, which leaves one entry.
  ASSERT_TRUE(set_display_refresh_override(rates, "Y", std::nullopt));
  ASSERT_TRUE(set_display_refresh_override(rates, "nobody", std::nullopt));
  ASSERT_EQ(rates.refresh_rates.size(), 1u);
}

// Loading leaves a broken file in place, so the save is the step that would destroy its text. The
// copy has to exist before the file is replaced, or a failed copy would lose that text.
TEST_F(OverridesStoreTest, SaveKeepsACopyOfAnInvalidFile) {
  const std::string broken = "{\"version\": 1, \"displays\": [oops";
  put("display-overrides-v1.json", broken);
  auto loaded = load_display_overrides(p, path);
  ASSERT_TRUE(loaded && loaded->warning);

  testing::start_logging();
  // Taken after the load and before the save, so that the one record counted below belongs to the
  // save.
  const std::string mark = testing::mark_logged();
  DisplayOverrides set = loaded->overrides;
  ASSERT_TRUE(set_display_override(set, "A", 24, std::nullopt));
  ASSERT_TRUE(save_display_overrides(p, path, set));
  // The broken text had no final newline and gains one in the copy. The later "{}" already ends in
  // one and is copied unchanged.
  EXPECT_EQ(contents("display-overrides-v1.json.invalid"), broken + "\n");
  auto records = testing::logged("config", "display-overrides", mark);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].message.find(path + ".invalid"), std::string::npos) << records[0].message;
  EXPECT_EQ(load_display_overrides(p, path)->overrides, set);

  // Saving over a valid file keeps the earlier copy as it is.
  ASSERT_TRUE(set_display_override(set, "B", 24, std::nullopt));
  ASSERT_TRUE(save_display_overrides(p, path, set));
  EXPECT_EQ(contents("display-overrides-v1.json.invalid"), broken + "\n");

  // A later invalid file replaces the copy.
  put("display-overrides-v1.json", "{}\n");
  ASSERT_TRUE(save_display_overrides(p, path, set));
  EXPECT_EQ(contents("display-overrides-v1.json.invalid"), "{}\n");

  // When the copy cannot be written the invalid file is not replaced either.
  put("display-overrides-v1.json", "[]");
  machine.faults().fail(platform::sim::k_files_create_new, 1, platform::k_error_disk_full);
  EXPECT_FALSE(save_display_overrides(p, path, set));
  EXPECT_EQ(contents("display-overrides-v1.json"), "[]");
}

}  // namespace
}  // namespace zavo::config
