/*
 * Turns group drafts into sizing requests and shows the selected draft in the window's form. A
 * request is built in steps, target, reference, refresh rate, alignment and strategy, and the
 * first step that fails returns a message instead. Refreshing the whole list stores each new
 * request in its draft, where the next build finds it as a fallback.
 */
#include "ui/shell/display_choices.h"

#include "ui/shell/form_values.h"
#include "ui/shell/group_drafts.h"

namespace zavo::ui::shell {

using virtual_display::DisplayGeometry;
using virtual_display::SizingRequest;
using virtual_display::SizingStrategy;

Result<SizingRequest> build_draft_sizing_request(const GroupDraft& draft,
                                                 const DisplayList& displays) {
  SizingRequest request;
  // Stays null for a stream-only group, which is how the refresh step below tells the two kinds
  // apart.
  const controller::DisplayEntry* target_display = nullptr;
  if (!draft.stream_only) {
    target_display = draft.target_id ? find_display(displays, *draft.target_id) : nullptr;
    if (!target_display) return fail("Target screen is unavailable");
    if (!has_physical_size(*target_display)) return fail(physical_size_unavailable("Target"));
    request.target = display_geometry_of(*target_display);
  } else {
    // Negative indexes read as large unsigned ones.
    if (static_cast<std::uint32_t>(draft.ratio_index) > 5) {
      return fail("Choose a supported aspect ratio");
    }
    if (static_cast<std::uint32_t>(draft.direction_index) > 3) {
      return fail("Choose a supported display orientation");
    }
    // The range checks above must come first, because the direction's result is dereferenced here
    // without a test.
    auto geometry =
        stream_screen_geometry(draft.width_text, draft.height_text, draft.diagonal_text,
                               ratio_choice(static_cast<std::size_t>(draft.ratio_index)),
                               *rotation_from_direction_index(draft.direction_index));
    if (!geometry) return fail(geometry.error());
    request.target = *geometry;
  }

  if (!draft.reference_source) return fail("Choose a reference screen");
  if (draft.reference_source->is_manual()) {
    // The draft's own geometry wins over the one kept in its last request.
    if (draft.reference_geometry) {
      request.reference = *draft.reference_geometry;
    } else if (draft.stored_sizing) {
      request.reference = draft.stored_sizing->reference;
    } else {
      return fail("Configure the manual reference geometry");
    }
  } else {
    const std::string& id = draft.reference_source->display()->id;
    // A stream-only group skips this test, since its target is a form and not a physical screen.
    if (!draft.stream_only && draft.target_id && *draft.target_id == id) {
      return fail("The reference screen is also selected as an output target");
    }
    const auto* reference = find_display(displays, id);
    if (!reference) return fail("Reference screen is unavailable");
    if (!has_physical_size(*reference)) return fail(physical_size_unavailable("Reference"));
    request.reference = display_geometry_of(*reference);
  }

  if (target_display) {
    // The override wins, then the EDID rate, then the current one: without an override, an EDID
    // rate of 60000 is used even if the screen now runs at 50000.
    request.preferred_refresh_millihz = target_display->refresh_override_millihz
                                            ? *target_display->refresh_override_millihz
                                            : target_display->edid_refresh_millihz.value_or(
                                                  target_display->current_refresh_millihz);
  } else {
    auto refresh = parse_refresh_millihz(draft.refresh_text);
    if (!refresh) return fail(refresh.error());
    request.preferred_refresh_millihz = *refresh;
  }
  request.alignment = draft.stored_sizing ? draft.stored_sizing->alignment : 2;
  // 255 marks a draft without a stored request and fails the range test below. A stored strategy
  // from 0 to 2 wins: stored 1 with draft 2 gives 1, nothing stored with draft 2 gives 2.
  const auto stored = draft.stored_sizing ? static_cast<std::uint8_t>(draft.stored_sizing->strategy)
                                          : std::uint8_t{255};
  request.strategy = static_cast<SizingStrategy>(stored <= 2 ? stored : draft.sizing_strategy);
  return request;
}

void refresh_draft_sizing_requests(std::vector<GroupDraft>& drafts, const DisplayList& displays) {
  // The first draft can speak for the list because the reference is the same in every draft. A
  // manual reference has no display and skips this block.
  if (!drafts.empty() && drafts.front().reference_source &&
      drafts.front().reference_source->display()) {
    // Taken as a copy, because the call below receives the same drafts for writing and a reference
    // into the first one could change under it.
    const auto source = drafts.front().reference_source;
    const auto* reference = find_display(displays, source->display()->id);
    if (reference && has_physical_size(*reference)) {
      apply_shared_reference(drafts, source, display_geometry_of(*reference));
    }
  }
  for (GroupDraft& draft : drafts) {
    // A failed build leaves the earlier request in place and drops the message, so a screen that
    // is missing for now does not cost the group its sizing.
    if (auto request = build_draft_sizing_request(draft, displays)) draft.stored_sizing = *request;
  }
}

void build_display_choices(QuickAccessWindowModel& window, const DisplayList& displays,
                           const std::vector<GroupDraft>& drafts, std::size_t selected,
                           bool sampling_default) {
  (void)displays;
  // With an empty list or a position past its end, the form keeps what it shows.
  if (selected >= drafts.size()) return;
  const GroupDraft& draft = drafts[selected];
  // An unset choice is shown as the program-wide default but stays unset in the draft, so it keeps
  // following that default.
  window.set_group_high_performance_sampling(
      draft.high_performance_sampling.value_or(sampling_default));
  window.set_group_full_frame_copy(draft.full_frame_copy);
  window.set_group_static_refresh(draft.static_refresh);
  window.set_stream_width_text(draft.width_text);
  window.set_stream_height_text(draft.height_text);
  window.set_stream_diagonal_text(draft.diagonal_text);
  window.set_stream_refresh_text(draft.refresh_text);
  window.set_stream_ratio_index(draft.ratio_index);
  window.set_stream_direction_index(draft.direction_index);
  window.set_sizing_strategy_index(draft.sizing_strategy);
  push_group_strip(window, drafts, selected);
}

}  // namespace zavo::ui::shell
