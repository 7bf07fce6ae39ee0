/*
 * Checks a requested plan without starting anything. The list's size is tested first, then each
 * group in plan order for its id, mode and mirror target, and the first problem is returned. Ids
 * and targets already accepted are remembered, so a clash is reported against the later group.
 */
#include "mapping/plan.h"

#include "base/text.h"

namespace zavo::mapping {

Status<MappingError> validate_plan(const std::vector<MappingGroupRequest>& groups) {
  if (groups.empty()) {
    return fail(MappingError{k_stage_plan, std::nullopt, "at least one mapping group is required"});
  }
  if (groups.size() > k_max_mapping_groups) {
    return fail(MappingError{
        k_stage_plan, std::nullopt,
        "at most " + to_decimal(k_max_mapping_groups) + " mapping groups are supported"});
  }
  std::vector<std::uint32_t> ids;
  std::vector<std::string> targets;  // earlier mirror targets, ASCII letters lowered
  for (const auto& group : groups) {
    if (group.id > config::k_max_group_id) {
      return fail(group_mapping_error(group.id, k_stage_plan,
                                      "group id must be a connector index between 0 and " +
                                          to_decimal(config::k_max_group_id)));
    }
    for (const auto id : ids) {
      if (id == group.id) {
        return fail(group_mapping_error(group.id, k_stage_plan, "mapping group id is duplicated"));
      }
    }
    ids.push_back(group.id);
    // A bad mode is reported under the mode stage; the other failures here use the plan stage.
    if (auto valid = virtual_display::validate_virtual_mode(group.mode); !valid) {
      return fail(group_mapping_error(group.id, k_stage_mode, valid.error()));
    }
    const std::string* target = mirror_target(group.route);
    // Stream-only groups have no target to clash over, so several may coexist within the group
    // limit.
    if (target == nullptr) continue;
    if (trim_unicode_whitespace(*target).empty()) {
      return fail(
          group_mapping_error(group.id, k_stage_plan, "mirror target id must not be empty"));
    }
    // Only the emptiness test trims: " a" and "a" are different targets.
    std::string folded = ascii_lowercase(*target);
    // Both sides are folded, so "Display1" and "DISPLAY1" count as the same target.
    for (const auto& earlier : targets) {
      if (earlier == folded) {
        return fail(group_mapping_error(group.id, k_stage_plan,
                                        "a physical target may only belong to one mapping group"));
      }
    }
    targets.push_back(std::move(folded));
  }
  return {};
}

}  // namespace zavo::mapping
