/*
 * Checks what validate_plan says about a list of mapping groups, and how a MappingError is built,
 * printed and extended. The plan cases run through one table: a case gives the groups and the
 * display text of the expected error, and since that text names the group and the stage, it also
 * pins down which rule fired first. The error tests call the helper functions directly and compare
 * text, stage and flags. Both parts work on plain values, so no machine or session is set up.
 */
#include "mapping/plan.h"

#include <gtest/gtest.h>

#include "mapping/mapping_error.h"
#include "support/error_of.h"

namespace zavo::mapping {
namespace {

// The mode is valid, so a group from here can fail on its id or its target but not on its mode.
// The target is kept as given, blanks and letter case included, because the cases depend on both.
MappingGroupRequest mirror(std::uint32_t id, std::string target) {
  MappingGroupRequest group;
  group.id = id;
  group.mode = {1920, 1080, 60, 1};
  group.route = MirrorRoute{std::move(target)};
  return group;
}

// Leaves the route at its default, so the group brings no physical target into the plan.
MappingGroupRequest stream_only(std::uint32_t id) {
  MappingGroupRequest group;
  group.id = id;
  group.mode = {1920, 1080, 60, 1};
  return group;
}

MappingGroupRequest with_mode(MappingGroupRequest group, VirtualMode mode) {
  group.mode = mode;
  return group;
}

// The third group of the duplicate case repeats id 3 and also has an all-zero mode; the duplicate
// must be the one reported. In the bad-mode case 1/2 gives 0.5 Hz, just under the 1 Hz minimum.
TEST(ValidatePlan, FirstFailureWins) {
  std::vector<MappingGroupRequest> seventeen(17, stream_only(0));
  seventeen[0].id = 99;  // the limit is checked before any group
  std::vector<MappingGroupRequest> sixteen;
  // Ids 0 to 15 reach two limits at once, the largest count and the largest id that still pass.
  for (std::uint32_t id = 0; id < 16; ++id) sixteen.push_back(stream_only(id));
  const struct {
    const char* name;
    std::vector<MappingGroupRequest> groups;
    const char* display;  // empty when the plan is valid
  } cases[] = {
      {"empty", {}, "plan: at least one mapping group is required"},
      {"seventeen", seventeen, "plan: at most 16 mapping groups are supported"},
      {"id 16",
       {stream_only(16)},
       "group 16 plan: group id must be a connector index between 0 and 15"},
      {"duplicate id before its bad mode",
       {stream_only(3), stream_only(1), with_mode(stream_only(3), {0, 0, 0, 0})},
       "group 3 plan: mapping group id is duplicated"},
      {"bad mode",
       {stream_only(2), with_mode(stream_only(5), {1920, 1080, 1, 2})},
       "group 5 mode: virtual refresh must be at least 1 Hz"},
      {"targets differ in ASCII case",
       {mirror(0, "DISPLAY1"), mirror(1, "display1")},
       "group 1 plan: a physical target may only belong to one mapping group"},
      {"only the emptiness test trims", {mirror(0, " a"), mirror(1, "a")}, ""},
      {"blank target", {mirror(4, "   ")}, "group 4 plan: mirror target id must not be empty"},
      // U+3000 IDEOGRAPHIC SPACE and U+0085 NEXT LINE are white space too.
      {"unicode blank target",
       {mirror(4, "\u3000\u0085")},
       "group 4 plan: mirror target id must not be empty"},
      // Non-ASCII letters are not folded.
      {"non-ASCII case differs", {mirror(0, "\u00c4"), mirror(1, "\u00e4")}, ""},
      {"stream-only groups take no part", {stream_only(0), mirror(1, "a"), stream_only(2)}, ""},
      {"sixteen groups", sixteen, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = validate_plan(c.groups);
    // An empty text marks a plan that must pass. The streamed error is read only when that
    // expectation fails, so a valid result is not asked for an error it does not have.
    if (*c.display == '\0') {
      EXPECT_TRUE(result.has_value()) << result.error().display();
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().display(), c.display);
      EXPECT_FALSE(result.error().cleanup_incomplete);
    }
  }
}

// The display form starts with "group 7" when there is a group and with the stage when there is
// none. The debug form writes the same difference as Some(7) or None.
TEST(MappingErrors, DisplayAndDebugForms) {
  const MappingError grouped{k_stage_mode, 7, "requested refresh rate is invalid"};
  EXPECT_EQ(grouped.display(), "group 7 mode: requested refresh rate is invalid");
  EXPECT_EQ(
      grouped.debug(),
      "MappingError { stage: \"mode\", group_id: Some(7), message: \"requested refresh rate is "
      "invalid\", cleanup_incomplete: false, retryable: false }");
  EXPECT_EQ(cancelled_error().display(), "cancelled: mapping startup was cancelled");
  EXPECT_EQ(cancelled_error().debug(),
            "MappingError { stage: \"cancelled\", group_id: None, message: \"mapping startup was "
            "cancelled\", cleanup_incomplete: false, retryable: false }");
}

TEST(MappingErrors, Builders) {
  const display::DisplayError display_error("active display id not found: X");
  const struct {
    MappingError error;
    const char* display;
  } cases[] = {
      {mapping_error(k_stage_target, display_error), "target: active display id not found: X"},
      {group_display_error(2, k_stage_target, display_error),
       "group 2 target: active display id not found: X"},
      {group_mapping_error(9, k_stage_windows, "no windows"), "group 9 windows: no windows"},
      {recovery_stage_error(1),
       "group 1 recovery: virtual source disappeared while recovering the renderer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_FALSE(c.error.cleanup_incomplete);
    EXPECT_FALSE(c.error.retryable);
  }
  // ERROR_CANCELLED as an HRESULT; the system's text depends on the backend, the code not.
  const auto device = device_mapping_error(virtual_display::WindowsError(0x800704C7));
  EXPECT_EQ(device.stage, k_stage_device);
  EXPECT_EQ(device.group_id, std::nullopt);
  EXPECT_TRUE(device.message.ends_with("(0x800704C7)")) << device.message;

  // The same object is checked before and after cancel(), so the change in the result comes from
  // that call alone.
  virtual_display::StartupCancel cancel;
  EXPECT_TRUE(check_start_cancelled(cancel).has_value());
  cancel.cancel();
  EXPECT_EQ(error_of(check_start_cancelled(cancel)), cancelled_error());
}

TEST(MappingErrors, IncompleteRollbackAppendsTheStopError) {
  const MappingError stop{k_stage_stop, std::nullopt,
                          "group 2 renderer-stop: renderer did not stop; remove: still active"};
  const auto error = append_incomplete_rollback(cancelled_error(), stop);
  // The stage stays that of the error which caused the rollback. The stop error goes into the
  // message in its display form, which is why "stop:" appears in the middle of it.
  EXPECT_EQ(error.stage, k_stage_cancelled);
  EXPECT_TRUE(error.cleanup_incomplete);
  EXPECT_EQ(error.message,
            "mapping startup was cancelled; rollback was incomplete: stop: group 2 renderer-stop: "
            "renderer did not stop; remove: still active");

  // The cleanup variant takes plain text instead of a MappingError, but uses the same joining
  // words and sets the same flag. The group and stage are kept.
  const auto cleanup = append_incomplete_cleanup(group_mapping_error(3, k_stage_windows, "a"), "b");
  EXPECT_EQ(cleanup.display(), "group 3 windows: a; rollback was incomplete: b");
  EXPECT_TRUE(cleanup.cleanup_incomplete);
}

}  // namespace
}  // namespace zavo::mapping
