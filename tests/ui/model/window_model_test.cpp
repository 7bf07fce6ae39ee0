/*
 * Exercises the window model without any Qt object: property defaults, the dispatch of callbacks
 * to handlers, and how writes are filtered and reported. Property checks go by a shared table of
 * names, kinds and values, while callback checks expand the model's own callback list and so
 * follow it as it grows. Tests of writes attach a log to the model and compare the lines it
 * gathers; starting data goes in before the log is attached, so that it is not counted.
 */
#include "ui/model/quick_access_window_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "ui/support/window_defaults.h"
#include "ui/support/window_write_log.h"

namespace zavo::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Indexed by the numeric value of the property's kind, so the order has to be that of the
// PropertyKind enumerators, and a new kind needs its name here.
constexpr std::string_view k_kind_names[] = {"Text", "Flag", "Int", "TextList", "IntList", "Rows"};

TEST(WindowModel, FreshModelHoldsEveryDefault) {
  QuickAccessWindowModel model;
  std::set<std::string> expected_names;
  for (const auto& expected : test::k_expected_defaults) {
    expected_names.insert(std::string(expected.name));
    auto property = QuickAccessWindowModel::find_property(expected.name);
    ASSERT_TRUE(property) << expected.name;
    const auto& info = QuickAccessWindowModel::info(*property);
    EXPECT_EQ(k_kind_names[static_cast<std::size_t>(info.kind)], expected.kind) << expected.name;
    EXPECT_EQ(model.value_text(*property), expected.value) << expected.name;
  }
  // Nothing beyond the interface either.
  std::set<std::string> model_names;
  for (const auto& info : k_window_properties) model_names.insert(info.name);
  EXPECT_EQ(model_names, expected_names);
  // The sets above drop duplicates, so only the array's size shows a name listed twice. Both
  // counts are literals, to be changed by hand along with the lists.
  EXPECT_EQ(std::size(k_window_properties), 86u);
  EXPECT_EQ(std::size(k_window_callbacks), 43u);
  EXPECT_EQ(model.get_reference_direction_index(), 0);
  EXPECT_EQ(model.get_reference_ratio_index(), 0);
}

// Every callback, raised with plain arguments; `log` gets "name" when a handler ran.
#define ZAVO_TEST_ARG_Text "text"
#define ZAVO_TEST_ARG_Flag true
#define ZAVO_TEST_ARG_Int 7
void raise_all(QuickAccessWindowModel& model) {
#define ZAVO_TEST_RAISE0(name) model.name();
#define ZAVO_TEST_RAISE1(name, a) model.name(ZAVO_TEST_ARG_##a);
#define ZAVO_TEST_RAISE2(name, a, b) model.name(ZAVO_TEST_ARG_##a, ZAVO_TEST_ARG_##b);
// The list hands over each argument's kind as a bare word, which is pasted onto ZAVO_TEST_ARG_:
// the kinds Int, Text, Int give the arguments 7, "text", 7. A kind without such a macro does not
// compile.
#define ZAVO_TEST_RAISE3(name, a, b, c) \
  model.name(ZAVO_TEST_ARG_##a, ZAVO_TEST_ARG_##b, ZAVO_TEST_ARG_##c);
  ZAVO_WINDOW_CALLBACKS(ZAVO_TEST_RAISE0, ZAVO_TEST_RAISE1, ZAVO_TEST_RAISE2, ZAVO_TEST_RAISE3)
}

// Gives every callback a handler that logs `tag` plus the callback's name. The tag is captured by
// value, since the caller's string is a temporary that ends with this call; the log is captured by
// reference and has to outlive any raising of the callbacks.
void install_all(QuickAccessWindowModel& model, std::vector<std::string>& log,
                 const std::string& tag) {
#define ZAVO_TEST_INSTALL0(name) model.on_##name([&log, tag] { log.push_back(tag + #name); });
#define ZAVO_TEST_INSTALL1(name, a) \
  model.on_##name([&log, tag](auto) { log.push_back(tag + #name); });
#define ZAVO_TEST_INSTALL2(name, a, b) \
  model.on_##name([&log, tag](auto, auto) { log.push_back(tag + #name); });
#define ZAVO_TEST_INSTALL3(name, a, b, c) \
  model.on_##name([&log, tag](auto, auto, auto) { log.push_back(tag + #name); });
  ZAVO_WINDOW_CALLBACKS(ZAVO_TEST_INSTALL0, ZAVO_TEST_INSTALL1, ZAVO_TEST_INSTALL2,
                        ZAVO_TEST_INSTALL3)
}

TEST(WindowModel, CallbacksWithoutHandlersDoNothingAndANewHandlerReplacesTheOld) {
  QuickAccessWindowModel model;
  test::WindowWriteLog writes(model);
  raise_all(model);  // no handler anywhere: nothing runs, nothing is written
  EXPECT_THAT(writes.writes(), IsEmpty());

  std::vector<std::string> log;
  install_all(model, log, "old ");
  install_all(model, log, "new ");
  raise_all(model);
  // Handlers that piled up instead of being replaced would leave two entries per callback, 86
  // rather than 43. The assertion also keeps the loop below within k_window_callbacks.
  ASSERT_EQ(log.size(), std::size(k_window_callbacks));
  for (std::size_t i = 0; i < log.size(); ++i)
    EXPECT_EQ(log[i], std::string("new ") + k_window_callbacks[i]);
}

TEST(WindowModel, TheIntroActionsRaiseTheShellsCallbacks) {
  QuickAccessWindowModel model;
  std::vector<std::string> log;
  model.on_dismiss_launch_intro([&] { log.push_back("dismiss"); });
  model.on_open_project_home_page_clicked([&] { log.push_back("home"); });
  // Each intro method ends in a callback of another name: this one in dismiss_launch_intro, the
  // next in open_project_home_page_clicked.
  model.intro_dismiss_clicked();
  model.intro_star_clicked();
  EXPECT_THAT(log, ElementsAre("dismiss", "home"));
}

TEST(WindowModel, HandlersGetTheirArgumentsAndMayReplaceThemselves) {
  QuickAccessWindowModel model;
  std::vector<std::string> log;
  model.on_set_display_row_value([&](std::int32_t row, std::string text, std::int32_t aspect) {
    log.push_back(to_decimal(row) + " " + text + " " + to_decimal(aspect));
    model.on_set_display_row_value(nullptr);  // the running handler goes away under itself
  });
  model.set_display_row_value(2, "27.5", 3);
  // The handler cleared itself during the first call, so this one finds none and the log stays at
  // one entry.
  model.set_display_row_value(1, "ignored", 0);
  EXPECT_THAT(log, ElementsAre("2 27.5 3"));
}

TEST(WindowModel, WritesTellObserversOnlyOfChanges) {
  QuickAccessWindowModel model;
  test::WindowWriteLog writes(model);
  model.set_current_page(0);  // the value it holds
  model.set_current_page(3);
  model.set_status_headline("Running");
  model.set_profile_rows({"default", "game"});
  // Lists are compared by content: an equal list in a new vector is no change, so five writes
  // leave three log lines.
  model.set_profile_rows({"default", "game"});
  EXPECT_THAT(writes.writes(), ElementsAre("current_page = 3", R"(status_headline = "Running")",
                                           R"(profile_rows = ["default", "game"])"));
  EXPECT_EQ(model.current_page(), 3);
}

TEST(WindowModel, ARowWriteReplacesThatRowOnly) {
  QuickAccessWindowModel model;
  std::vector<DisplayRowData> rows(3);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].display_id = "id" + to_decimal(i);
  model.set_display_rows(rows);
  test::WindowWriteLog writes(model);

  DisplayRowData edited = rows[2];
  edited.diagonal_text = "27";
  EXPECT_TRUE(model.set_display_row(2, edited));
  EXPECT_FALSE(model.set_display_row(3, edited));  // past the end: nothing changes
  ASSERT_EQ(writes.writes().size(), 1u);
  // Only the start is compared, as the rest of the line spells out the row's fields.
  EXPECT_THAT(writes.writes()[0], ::testing::StartsWith("display_rows[2] = {"));
  EXPECT_EQ(model.display_rows()[2], edited);
  EXPECT_EQ(model.display_rows()[0], rows[0]);
  EXPECT_EQ(model.display_rows()[1], rows[1]);
  EXPECT_EQ(model.display_rows().size(), 3u);
}

TEST(WindowModel, AValueOfTheWrongKindIsRefusedAndChangesNothing) {
  QuickAccessWindowModel model;
  // The string "1" is not converted to a number; the kind has to match exactly.
  auto refused = model.set_value(WindowProperty::current_page, PropertyValue(std::string("1")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "current_page takes an integer");
  EXPECT_EQ(model.current_page(), 0);
  ASSERT_TRUE(model.set_value(WindowProperty::current_page, PropertyValue(4)));
  EXPECT_EQ(model.current_page(), 4);
}

}  // namespace
}  // namespace zavo::ui
