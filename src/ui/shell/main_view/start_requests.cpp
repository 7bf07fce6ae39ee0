/*
 * Turns the window's run controls into controller requests. A start moves the form into the shared
 * drafts, checks them against the display list, resolves them, saves them and builds the plan from
 * those same resolved groups; a failure at any stage ends it before anything reaches the
 * controller. The display metadata and the drafts stay locked throughout, so the groups cannot
 * change between check, save and request. Stop and restart only forward to the client.
 */
#include "ui/shell/main_view/start_requests.h"

#include "base/text.h"
#include "controller/messages.h"
#include "ui/shell/core/failure.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/drafts/profile_save.h"
#include "ui/shell/main_view/display_choices.h"
#include "ui/shell/main_view/status_refresh.h"

namespace zavo::ui::shell {

namespace {

constexpr const char* k_plan_needs_attention = "Mapping plan needs attention";
// The stages a refused start and a refused login mapping are recorded under.
constexpr std::string_view k_start_stage = "start-mapping";
constexpr std::string_view k_login_stage = "login-auto-map";

// Takes a position counted from 1, so callers pass i + 1: the draft at index 0 is reported as
// "Group 1: ".
std::string group_prefix(std::size_t position) {
  return "Group " + to_decimal(static_cast<std::uint64_t>(position)) + ": ";
}

}  // namespace

Status<> check_drafts_for_start(const std::vector<GroupDraft>& drafts,
                                const DisplayList& displays) {
  if (auto checked = check_drafts_against_displays(drafts, displays); !checked) return checked;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    auto request = build_draft_sizing_request(drafts[i], displays);
    if (!request) return fail(group_prefix(i + 1) + request.error());
    // The computed mode is thrown away; it is worked out here only so that a sizing with no valid
    // result is refused before the drafts are saved.
    auto mode = virtual_display::compute_virtual_mode(*request);
    if (!mode) return fail(group_prefix(i + 1) + mode.error().message());
  }
  return {};
}

// Groups are converted one by one and the first failure ends it, but validate_plan sees the
// finished list, so rules that span several groups can only fail after the loop.
Result<std::vector<mapping::MappingGroupRequest>> build_mapping_plan(
    const std::vector<ResolvedGroup>& groups) {
  std::vector<mapping::MappingGroupRequest> plan;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    auto request = mapping_request_from_resolved_group(groups[i], i + 1);
    if (!request) return fail(request.error());
    plan.push_back(std::move(*request));
  }
  if (auto valid = mapping::validate_plan(plan); !valid) return fail(valid.error().display());
  return plan;
}

void handle_start_mapping(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  const PresenterState& state = context.state;
  // Metadata is locked before the drafts, the same order as in the status refresh; taking them the
  // other way round could deadlock.
  auto metadata = lock_display_metadata(*state.display_metadata);
  auto drafts = lock_group_drafts(*state.group_drafts);
  std::vector<GroupDraft>& all = drafts->drafts;
  const std::size_t selected = selected_position(state);
  // A full copy taken before the capture, since `all` refers to the shared drafts and is changed
  // in place by the next two calls.
  const std::vector<GroupDraft> before = all;
  capture_group_form(*shown, metadata->entries, all, selected, context.sampling_default);
  refresh_draft_sizing_requests(all, metadata->entries);
  // Whatever the capture took from the window that the drafts did not have yet (a target the
  // drop-down showed, a sizing, a stream-only screen) is the drafts' now: the tiles, labels and
  // preview follow it, as after any choice.
  if (before != all) {
    build_display_choices(*shown, metadata->entries, all, selected, context.sampling_default);
  }

  // A refusal here leaves the captured values in the shared drafts; only the save and the request
  // are skipped.
  if (auto checked = check_drafts_for_start(all, metadata->entries); !checked) {
    show_plan_refusal(*shown, context, k_start_stage, std::move(checked.error()),
                      k_plan_needs_attention);
    return;
  }
  std::vector<ResolvedGroup> resolved;
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto group = resolve_group_draft(all[i], i + 1);
    if (!group) {
      show_group_save_failure(*shown, context, group.error(), k_start_stage);
      return;
    }
    resolved.push_back(std::move(*group));
  }
  // Saving comes before the plan is built, so a plan refused further down still leaves the groups
  // saved in the active profile.
  if (auto saved = save_drafts_to_active_profile(*shown, context, resolved, selected); !saved) {
    show_group_save_failure(*shown, context, saved.error());
    return;
  }
  clear_draft_bound_error(*shown, context, metadata->entries, all, selected);
  auto plan = build_mapping_plan(resolved);
  if (!plan) {
    show_plan_refusal(*shown, context, k_start_stage, std::move(plan.error()),
                      k_plan_needs_attention);
    return;
  }
  // What the last run reported is dropped and the window updated before the request goes out, so
  // updates from the new run land on cleared drafts.
  for (GroupDraft& draft : all) draft.clear_runtime();
  push_group_runtime(*shown, all, selected);
  controller::request_start(context.client, std::move(*plan));
}

void handle_stop_mapping(const UiHandlerContext& context) {
  controller::request_stop(context.client);
}

void handle_restart_mapping(const UiHandlerContext& context) {
  controller::request_restart(context.client);
}

// Called once the display list has been applied and with no presenter lock held, because the start
// request runs the start handler, which takes the metadata and draft locks itself.
void run_login_auto_map(QuickAccessWindowModel& window, const UiSide& side,
                        const Status<>& checked) {
  (void)side;
  if (window.config_invalid() || window.mapping_running() || window.mapping_busy()) return;
  if (!checked) {
    show_failure(window, k_login_stage, checked.error());
    window.set_status_detail("Login mapping needs attention");
    return;
  }
  window.start_mapping_requested();
}

}  // namespace zavo::ui::shell
