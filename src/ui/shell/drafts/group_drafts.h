#pragma once
// The presenter's drafts of the active profile's mapping groups: built from the profile, captured
// from the window before anything changes the selection or the list, and saved into the profile
// after every change. The window always shows the selected draft; the strip shows up to three.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/model.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/context.h"
#include "ui/shell/core/group_draft.h"
#include "ui/shell/core/ui_loop.h"
#include "ui/shell/drafts/geometry_view.h"

namespace zavo::ui::shell {

struct ProfileDrafts {
  std::vector<GroupDraft> drafts;
  std::string profile_id;
  std::uint64_t revision = 0;
  std::size_t selected = 0;
};

// The drafts of a loaded profile, with the position of its selected group (0 when that is unset
// or gone) and one shared reference.
ProfileDrafts drafts_from_profile(const config::ConfigProfile& profile);

// The window's values go into the selected draft; the shared reference, the stored sizing
// requests and every label follow. Nothing when `selected` is past the end.
void capture_group_form(const QuickAccessWindowModel& window, const DisplayList& displays,
                        std::vector<GroupDraft>& drafts, std::size_t selected,
                        bool sampling_default);

// What the strip shows for a draft: a stream-only screen's or a mirror target's diagonal in
// whole inches ("27″"), "--" for an unreadable stream-only diagonal, else "—".
std::string draft_label(const GroupDraft& draft, const DisplayList& displays);

// Writes the up to three strip entries around the selection, then the selection and the count.
void push_group_strip(QuickAccessWindowModel& window, const std::vector<GroupDraft>& drafts,
                      std::size_t selected);

// A new group: the defaults, the first draft's reference, and the first display that is neither
// the reference nor another group's target (stream-only when there is none).
GroupDraft new_group_draft(std::uint32_t id, const std::vector<GroupDraft>& drafts,
                           const DisplayList& displays);

inline constexpr std::string_view k_config_invalid_text =
    "The saved configuration is invalid; reset or repair it before saving";

// Shows that the mapping groups could not be saved, and why, in the status card and the
// configuration error line; the failure is recorded under `stage`. The error line clears after
// 12 s, or as soon as the drafts change; the save status reads "Not saved" until a save or a
// profile action goes through.
void show_group_save_failure(QuickAccessWindowModel& window, const UiHandlerContext& context,
                             const std::string& message, std::string_view stage = "save-groups");
// Shows a refusal of the start's plan check; it stays until the drafts change.
void show_plan_refusal(QuickAccessWindowModel& window, const UiHandlerContext& context,
                       std::string_view stage, std::string message, std::string_view detail);
// The drafts changed (a save went through, or a reload replaced them): a refused save or plan
// that the error line still shows goes, and the status line follows the selected group.
void clear_draft_bound_error(QuickAccessWindowModel& window, const UiHandlerContext& context,
                             const DisplayList& displays, const std::vector<GroupDraft>& drafts,
                             std::size_t selected);
// Resolves every draft and saves them into the active profile. On a failure the drafts stay as
// they are, and the caller shows why with `show_group_save_failure`; on success a refused save
// or plan still shown goes.
Status<> save_group_drafts(QuickAccessWindowModel& window, const DisplayList& displays,
                           const std::vector<GroupDraft>& drafts, std::size_t selected,
                           const UiHandlerContext& context);

// Captures the selected draft, selects `index`, pushes it into the window and saves.
void select_group_in_ui(QuickAccessWindowModel& window, std::int32_t index,
                        const UiHandlerContext& context);

void handle_select_mapping_group(const WeakWindow& window, const UiHandlerContext& context,
                                 std::int32_t index);
void handle_step_mapping_group(const WeakWindow& window, const UiHandlerContext& context,
                               std::int32_t direction);
void handle_add_mapping_group(const WeakWindow& window, const UiHandlerContext& context);
void handle_remove_mapping_group(const WeakWindow& window, const UiHandlerContext& context,
                                 std::int32_t index);

}  // namespace zavo::ui::shell
