/*
 * Feeds JSON documents to apply_window_state and looks at the model afterwards. Keys are property
 * names, and each value takes the JSON form of its property's kind, with rows as objects of named
 * fields. A document is applied as a whole or not at all: properties it leaves out keep their
 * values, and a fault anywhere in it means that not even the valid entries before the fault are
 * written.
 */
#include "ui/model/window_state_json.h"

#include <gtest/gtest.h>

#include "ui/support/window_write_log.h"

namespace zavo::ui {
namespace {

TEST(WindowState, SetsEveryKindByName) {
  QuickAccessWindowModel model;
  auto applied = apply_window_state(R"({
    "status_headline": "Running",
    "mapping_running": true,
    "current_page": 1,
    "pending_remove_group": -1,
    "profile_rows": ["default", "game"],
    "group_strip_indices": [0, 1, 2],
    "display_rows": [{"display_id": "A", "diagonal_text": "27", "aspect_index": 2}, {}]
  })",
                                    model);
  ASSERT_TRUE(applied) << applied.error().text();
  EXPECT_EQ(model.status_headline(), "Running");
  EXPECT_TRUE(model.mapping_running());
  EXPECT_EQ(model.current_page(), 1);
  EXPECT_EQ(model.profile_rows(), (kind::TextList{"default", "game"}));
  EXPECT_EQ(model.group_strip_indices(), (kind::IntList{0, 1, 2}));
  ASSERT_EQ(model.display_rows().size(), 2u);
  EXPECT_EQ(model.display_rows()[0].display_id, "A");
  EXPECT_EQ(model.display_rows()[0].diagonal_text, "27");
  EXPECT_EQ(model.display_rows()[0].aspect_index, 2);
  // An empty object still makes a row, with every field at its default.
  EXPECT_EQ(model.display_rows()[1], DisplayRowData{});
  EXPECT_EQ(model.stream_width_text(), "3840");  // left out: kept
}

TEST(WindowState, AFaultyStateChangesNothing) {
  struct Case {
    const char* document;
    const char* error;
  };
  // Each document opens with a valid status_headline, so a reader that wrote entries as it met
  // them would show up in the write log. 2147483648 is one more than a 32-bit signed integer can
  // hold, and the last case fails only after the closing brace, when the whole object has been
  // read.
  const Case cases[] = {
      {R"({"status_headline": "Running", "no_such": 1})",
       "unknown field `no_such`, expected one of "},
      {R"({"status_headline": "Running", "current_page": "1"})",
       "invalid type: string \"1\", expected "},
      {R"({"status_headline": "Running", "current_page": 2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"status_headline": "Running", "display_rows": [{"colour": "red"}]})",
       "unknown field `colour`"},
      {R"({"status_headline": "Running"} x)", "trailing characters"},
  };
  for (const auto& c : cases) {
    QuickAccessWindowModel model;
    test::WindowWriteLog writes(model);
    auto applied = apply_window_state(c.document, model);
    ASSERT_FALSE(applied) << c.document;
    // The expected text is a fragment, since some messages go on, for instance with the list of
    // accepted names.
    EXPECT_NE(applied.error().text().find(c.error), std::string::npos)
        << c.document << ": " << applied.error().text();
    EXPECT_TRUE(applied.error().positioned) << c.document;
    EXPECT_TRUE(writes.writes().empty()) << c.document;
  }
}

}  // namespace
}  // namespace zavo::ui
