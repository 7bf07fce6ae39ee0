/*
 * Fills the main view from the drafts and the display list, and carries the user's choices back
 * into the drafts. A rebuild does the target list first, because the reference list leaves out the
 * target then shown; the fields, the preview and the status line follow. A choice goes the other
 * way: it is captured into the selected draft, shown again by a full rebuild and saved. Both
 * locks, the display metadata first and the drafts second, are held until the save has returned,
 * and new code here must take them in the same order.
 */
#include "ui/shell/main_view/display_choices.h"

#include <algorithm>

#include "base/text.h"
#include "config/store_paths.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/drafts/window_choices.h"
#include "ui/shell/main_view/status_refresh.h"
#include "ui/shell/pages/stream_screen_form.h"

namespace zavo::ui::shell {

using virtual_display::DisplayGeometry;
using virtual_display::SizingRequest;
using virtual_display::SizingStrategy;

namespace {

// `build_display_choices` recognises this problem by its text, so the sizing request has to fail
// with exactly this constant.
constexpr std::string_view k_reference_is_target =
    "The reference screen is also selected as an output target";

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The display the reference list shows while no reference is stored: the first one that is not
// the shown target and no mirror group's target.
const controller::DisplayEntry* first_reference_candidate(
    const DisplayList& displays, const std::vector<GroupDraft>& drafts,
    const std::optional<std::string>& target) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    if (!target || displays[i].id != *target) positions.push_back(i);
  }
  // The filter keeps the order of the positions, so the front is the first match in display order.
  // The pointer leads into `displays`.
  const auto kept = filter_unassigned_displays(positions, drafts, displays);
  return kept.empty() ? nullptr : &displays[kept.front()];
}

// The labels, details and ids are parallel lists: a row is added to or erased from all three
// together. Offered displays come first, then a saved target that is not among them, and the
// stream-only row last, so the lists are never empty. `selected` must be in range; the caller has
// checked it.
void build_target_choices(QuickAccessWindowModel& window, const DisplayList& displays,
                          const std::vector<GroupDraft>& drafts, std::size_t selected) {
  const GroupDraft& draft = drafts[selected];
  std::vector<std::string> other_targets;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    // The selected draft is left out, as its own target has to stay in its list. A stream-only
    // draft occupies no display.
    if (i != selected && !drafts[i].stream_only && drafts[i].target_id) {
      other_targets.push_back(*drafts[i].target_id);
    }
  }
  // A target stored beside the same display as reference (an older or hand-edited store) is
  // still named: the conflict is told as such, not as a display gone.
  const bool own_conflict = !draft.stream_only && draft.target_id &&
                            find_display(displays, *draft.target_id) &&
                            !contains(other_targets, *draft.target_id);
  kind::TextList labels, details, ids;
  for (const auto& display : displays) {
    // Overrides the reference test for this draft's own target only. With target and reference
    // both on display A, A keeps its normal row; if another group mirrors A too, `own_conflict` is
    // false and A comes back below as "Unavailable".
    const bool own = own_conflict && display.id == *draft.target_id;
    if (!own && !is_target_candidate(display, other_targets, drafts)) continue;
    labels.push_back(display.name);
    details.push_back(display_choice_detail(display));
    ids.push_back(display.id);
  }
  // Counted before the two special rows are added: only rows below this number are displays that
  // may be the default or be erased further down.
  std::size_t candidates = ids.size();
  // The saved id keeps a row even when its display is not offered, so the index still leads back
  // to it and the draft does not drift to another display.
  if (!draft.stream_only && draft.target_id && !contains(ids, *draft.target_id)) {
    labels.push_back("Unavailable");
    details.push_back("Unavailable · Saved target screen");
    ids.push_back(*draft.target_id);
  }
  labels.push_back("Stream only");
  details.push_back("Stream only · Create a virtual display");
  ids.emplace_back(k_stream_only_choice_id);

  const std::string wanted =
      draft.stream_only ? std::string(k_stream_only_choice_id) : draft.target_id.value_or("");
  // Without a row for the wanted id, the first offered display is shown, or the stream-only row
  // when there is none. It is a lambda because the position is looked up again after a row is
  // erased.
  auto position_of = [&]() -> std::size_t {
    auto found = std::find(ids.begin(), ids.end(), wanted);
    if (found != ids.end()) return static_cast<std::size_t>(found - ids.begin());
    return candidates > 0 ? 0 : ids.size() - 1;
  };
  std::size_t position = position_of();
  // With no reference stored, the reference list shows its first candidate; that display is
  // no target choice either, as a stored reference is not.
  if (!draft.reference_source) {
    // With displays A and B and neither target nor reference stored, A is shown as the target, B
    // becomes the first reference candidate, and B's row is then erased here. The stream-only row
    // is not a display, so it rules none out.
    const std::optional<std::string> shown_target = ids[position] == k_stream_only_choice_id
                                                        ? std::nullopt
                                                        : std::optional<std::string>(ids[position]);
    if (const auto* reference = first_reference_candidate(displays, drafts, shown_target)) {
      // The search ends before the special rows, so neither the "Unavailable" nor the stream-only
      // row can be erased.
      auto found = std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(candidates),
                             reference->id);
      if (found != ids.begin() + static_cast<std::ptrdiff_t>(candidates)) {
        // The offset is taken before the erase makes `found` invalid. The position is then looked
        // up again because rows may have moved: with target B at 1 and A erased, B is at 0.
        const auto at = found - ids.begin();
        labels.erase(labels.begin() + at);
        details.erase(details.begin() + at);
        ids.erase(found);
        --candidates;
        position = position_of();
      }
    }
  }
  // Taken from the row shown, not from the draft: a draft without a target also lands on the
  // stream-only row when no display is offered. It is read before `ids` is moved into the window.
  const bool stream_only = ids[position] == k_stream_only_choice_id;

  window.set_target_screen_choices(std::move(labels));
  window.set_target_screen_choice_details(std::move(details));
  window.set_target_screen_choice_ids(std::move(ids));
  window.set_target_screen_index(static_cast<kind::Int>(position));
  window.set_stream_only_selected(stream_only);
}

}  // namespace

std::string display_choice_detail(const controller::DisplayEntry& display) {
  return has_physical_size(display) ? display.summary : display.summary + " · Size unavailable";
}

bool is_target_candidate(const controller::DisplayEntry& display,
                         const std::vector<std::string>& other_targets,
                         const std::vector<GroupDraft>& drafts) {
  if (contains(other_targets, display.id)) return false;
  // The reference is shared by all groups, so the first draft speaks for the whole list. A Manual
  // reference has no display and excludes none.
  if (!drafts.empty() && drafts.front().reference_source) {
    const auto* reference = drafts.front().reference_source->display();
    if (reference && reference->id == display.id) return false;
  }
  return true;
}

// Works on positions, so that callers can filter by their own rules first and still get display
// order. Each position must be below `displays.size()`. A target counts whichever group holds it,
// the selected one included.
std::vector<std::size_t> filter_unassigned_displays(const std::vector<std::size_t>& positions,
                                                    const std::vector<GroupDraft>& drafts,
                                                    const DisplayList& displays) {
  std::vector<std::size_t> kept;
  for (std::size_t position : positions) {
    const std::string& id = displays[position].id;
    bool assigned = false;
    for (const GroupDraft& draft : drafts) {
      assigned = assigned || (!draft.stream_only && draft.target_id && *draft.target_id == id);
    }
    if (!assigned) kept.push_back(position);
  }
  return kept;
}

void build_reference_choices(QuickAccessWindowModel& window, const DisplayList& displays,
                             const std::vector<GroupDraft>& drafts,
                             const std::optional<config::ReferenceSource>& source) {
  // Read from the window, so the target list must be up to date there. This also excludes a
  // display that is only shown as the default and not yet stored in a draft.
  const auto target = target_choice_id(window, window.target_screen_index());
  const auto* display = source ? source->display() : nullptr;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    if (!target || displays[i].id != *target) positions.push_back(i);
  }
  positions = filter_unassigned_displays(positions, drafts, displays);
  // A stored reference that is also a target stays named while its display is connected.
  if (display) {
    for (std::size_t i = 0; i < displays.size(); ++i) {
      if (displays[i].id != display->id) continue;
      // Inserting at the upper bound keeps display order: positions 0 and 2 with the reference at
      // 1 become 0, 1, 2. The search before it prevents a second row for the same display.
      if (std::find(positions.begin(), positions.end(), i) == positions.end()) {
        positions.insert(std::upper_bound(positions.begin(), positions.end(), i), i);
      }
      // Only the first display with the id counts, as in `find_display`.
      break;
    }
  }
  kind::TextList labels, details, ids;
  for (std::size_t position : positions) {
    labels.push_back(displays[position].name);
    details.push_back(display_choice_detail(displays[position]));
    ids.push_back(displays[position].id);
  }
  const std::size_t candidates = ids.size();
  // With no source stored, index 0 is the first candidate, or Manual when there are no candidates.
  std::size_t index = 0;
  if (source && source->is_manual()) {
    // One past the last id, which is how `selected_reference_choice` recognises Manual. No
    // "Unavailable" row can come between, since a Manual source has no display.
    index = candidates;
  } else if (display) {
    auto found = std::find(ids.begin(), ids.end(), display->id);
    index = static_cast<std::size_t>(found - ids.begin());
    // A missing display leaves the index equal to `ids.size()`, which would read as Manual.
    // Pushing its id changes that: with 2 ids the index is 2, the list grows to 3, and 2 now names
    // the saved display while Manual moves to 3.
    if (found == ids.end()) {
      labels.push_back("Unavailable");
      details.push_back("Unavailable · Saved reference screen");
      ids.push_back(display->id);
      index = candidates;
    }
  }
  labels.push_back("Manual");
  details.push_back("Manual · Enter display geometry");
  window.set_reference_choices(std::move(labels));
  window.set_reference_choice_details(std::move(details));
  window.set_reference_choice_ids(std::move(ids));
  window.set_reference_choice_index(static_cast<kind::Int>(index));
}

// Writes every field from the selected draft, since a later capture reads the window back into it
// and a value left from another group would end up in this one. An empty draft list also returns
// at once.
void build_display_choices(QuickAccessWindowModel& window, const DisplayList& displays,
                           const std::vector<GroupDraft>& drafts, std::size_t selected,
                           bool sampling_default) {
  if (selected >= drafts.size()) return;
  const GroupDraft& draft = drafts[selected];
  build_target_choices(window, displays, drafts, selected);
  // An unset value shows the current default.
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
  // The same order of sources as in `build_draft_sizing_request`: the draft's own geometry, then
  // the reference of its stored request. With neither, the fields are emptied so that the previous
  // group's numbers do not stay.
  if (draft.reference_geometry) {
    fill_manual_reference_fields(window, *draft.reference_geometry);
  } else if (draft.stored_sizing) {
    fill_manual_reference_fields(window, draft.stored_sizing->reference);
  } else {
    window.set_reference_width_text("");
    window.set_reference_height_text("");
    window.set_reference_diagonal_text("");
    window.set_reference_ratio_index(0);
    window.set_reference_direction_index(0);
  }
  window.set_sizing_strategy_index(draft.sizing_strategy);
  build_reference_choices(window, displays, drafts, draft.reference_source);

  auto request = build_draft_sizing_request(draft, displays);
  if (!request) {
    reset_geometry_preview(window);
    // The one problem the choices themselves cannot show.
    if (request.error() == k_reference_is_target) window.set_config_error_text(request.error());
  } else if (auto mode = virtual_display::compute_virtual_mode(*request); !mode) {
    // Here each input is valid by itself but no mode can be computed from them together, so the
    // reason goes to the error line and the old preview is removed.
    reset_geometry_preview(window);
    window.set_config_error_text(mode.error().message());
  } else {
    show_geometry_preview(window, *mode, true);
  }

  check_geometry_inputs(window, displays);
  refresh_stream_screen_hints(window);
  if (draft.stream_only) refresh_stream_screen_preview(window, displays);
  push_group_strip(window, drafts, selected);
  push_group_runtime(window, drafts, selected);
  show_idle_status_detail(window, displays, drafts, selected);
}

// Returns the first obstacle, from the broadest to the narrowest: the configuration, the group,
// its target, the stream-only form, the sizing request, the virtual mode, and last a clash with
// another group. The window is only read.
std::string idle_status_detail(const QuickAccessWindowModel& window, const DisplayList& displays,
                               const std::vector<GroupDraft>& drafts, std::size_t selected) {
  if (window.config_invalid()) {
    return std::string(window.config_store_busy() ? config::k_store_in_use_message
                                                  : k_config_invalid_text);
  }
  if (selected >= drafts.size()) return "Choose a target screen to start";
  const GroupDraft& draft = drafts[selected];
  if (!draft.stream_only && !draft.target_id) {
    return displays.empty() ? "Configure a stream-only screen to start"
                            : "Choose a target screen to start";
  }
  // The index tests come first because the ratio lookup and the dereferenced rotation need valid
  // ones. A bad index skips this step and gets its own message from the sizing request below; a
  // form that does not parse gets the general hint here.
  if (draft.stream_only && static_cast<std::uint32_t>(draft.ratio_index) <= 5 &&
      static_cast<std::uint32_t>(draft.direction_index) <= 3 &&
      !stream_screen_geometry(draft.width_text, draft.height_text, draft.diagonal_text,
                              ratio_choice(static_cast<std::size_t>(draft.ratio_index)),
                              *rotation_from_direction_index(draft.direction_index))) {
    return "Configure a stream-only screen to start";
  }
  auto request = build_draft_sizing_request(draft, displays);
  if (!request) return request.error();
  if (auto mode = virtual_display::compute_virtual_mode(*request); !mode) {
    return mode.error().message();
  }
  // The shared reference may be another group's target.
  const auto* reference = draft.reference_source ? draft.reference_source->display() : nullptr;
  // A selected mirror group that clashes with its own reference has already returned from the
  // request above, so a match found here belongs to another group.
  for (const GroupDraft& other : drafts) {
    if (reference && !other.stream_only && other.target_id && *other.target_id == reference->id) {
      return std::string(k_reference_is_target);
    }
  }
  return "Ready to start";
}

void show_idle_status_detail(QuickAccessWindowModel& window, const DisplayList& displays,
                             const std::vector<GroupDraft>& drafts, std::size_t selected) {
  // The idle text gives way to a running or busy mapping, a state that needs attention or an error
  // already shown; otherwise a rebuild during a run would replace the live status.
  if (window.mapping_running() || window.mapping_busy() || window.status_needs_attention() ||
      !window.error_text().empty()) {
    return;
  }
  window.set_status_detail(idle_status_detail(window, displays, drafts, selected));
}

// Checks the target, then the reference, then the refresh, and returns the first failure as text
// for the user. It changes neither the draft nor the display list, so it serves the preview, the
// status line and the stored requests alike.
Result<SizingRequest> build_draft_sizing_request(const GroupDraft& draft,
                                                 const DisplayList& displays) {
  SizingRequest request;
  const controller::DisplayEntry* target_display = nullptr;
  if (!draft.stream_only) {
    // An unset target and one whose display is gone both end as null and give the same message.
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
    auto geometry =
        stream_screen_geometry(draft.width_text, draft.height_text, draft.diagonal_text,
                               ratio_choice(static_cast<std::size_t>(draft.ratio_index)),
                               *rotation_from_direction_index(draft.direction_index));
    if (!geometry) return fail(geometry.error());
    request.target = *geometry;
  }

  if (!draft.reference_source) return fail("Choose a reference screen");
  if (draft.reference_source->is_manual()) {
    // The geometry held in the draft comes before the one in the last stored request, which serves
    // as a fallback.
    if (draft.reference_geometry) {
      request.reference = *draft.reference_geometry;
    } else if (draft.stored_sizing) {
      request.reference = draft.stored_sizing->reference;
    } else {
      return fail("Configure the manual reference geometry");
    }
  } else {
    const std::string& id = draft.reference_source->display()->id;
    if (!draft.stream_only && draft.target_id && *draft.target_id == id) {
      return fail(std::string(k_reference_is_target));
    }
    const auto* reference = find_display(displays, id);
    if (!reference) return fail("Reference screen is unavailable");
    if (!has_physical_size(*reference)) return fail(physical_size_unavailable("Reference"));
    request.reference = display_geometry_of(*reference);
  }

  // A mirror group takes its refresh from the target display and does not parse the text field, so
  // an unreadable refresh left there cannot fail it.
  if (target_display) {
    request.preferred_refresh_millihz = mirror_refresh_millihz(*target_display);
  } else {
    auto refresh = parse_refresh_millihz(draft.refresh_text);
    if (!refresh) return fail(refresh.error());
    request.preferred_refresh_millihz = *refresh;
  }
  request.alignment = draft.stored_sizing ? draft.stored_sizing->alignment : 2;
  // 255 marks "nothing stored" and fails the `<= 2` test, so the draft's index is used. A stored
  // strategy from 0 to 2 wins: stored 1 with 2 in the draft gives 1, so changing the draft's index
  // alone has no effect on such a request.
  const auto stored = draft.stored_sizing ? static_cast<std::uint8_t>(draft.stored_sizing->strategy)
                                          : std::uint8_t{255};
  request.strategy = static_cast<SizingStrategy>(stored <= 2 ? stored : draft.sizing_strategy);
  return request;
}

// Run this with a current display list: the stored requests then take over the sizes, rotation and
// refresh the displays report now.
void refresh_draft_sizing_requests(std::vector<GroupDraft>& drafts, const DisplayList& displays) {
  if (!drafts.empty() && drafts.front().reference_source &&
      drafts.front().reference_source->display()) {
    // A copy, because the source lives in the very list that is handed to
    // `apply_shared_reference`.
    const auto source = drafts.front().reference_source;
    const auto* reference = find_display(displays, source->display()->id);
    if (reference && has_physical_size(*reference)) {
      apply_shared_reference(drafts, source, display_geometry_of(*reference));
    }
  }
  for (GroupDraft& draft : drafts) {
    // A draft whose request fails keeps its last stored one, so a display that is unplugged for a
    // while does not cost the group its alignment and strategy. A successful request carries both
    // over, as it is built from the stored one.
    if (auto request = build_draft_sizing_request(draft, displays)) draft.stored_sizing = *request;
  }
}

// Looks only at whether displays are present and whether they clash, not at their sizes, and stops
// at the first problem. Groups are counted from 1 in the messages, so index 0 is "Group 1".
Status<> check_drafts_against_displays(const std::vector<GroupDraft>& drafts,
                                       const DisplayList& displays) {
  auto group = [](std::size_t i) {
    return "Group " + to_decimal(static_cast<std::uint64_t>(i + 1));
  };
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    const GroupDraft& draft = drafts[i];
    const auto* reference = draft.reference_source ? draft.reference_source->display() : nullptr;
    if (!draft.stream_only &&
        (displays.empty() || !draft.target_id || !find_display(displays, *draft.target_id))) {
      return fail(group(i) + ": saved target screen is unavailable");
    }
    if (reference && (displays.empty() || !find_display(displays, reference->id))) {
      return fail(group(i) + ": saved reference screen is unavailable");
    }
    // With an empty display list only a stream-only group without a reference display gets this
    // far, and it needs no display.
    if (displays.empty() || !reference) continue;
    for (const GroupDraft& other : drafts) {
      // Every draft is compared, this one included, whereas a sizing request compares the
      // reference only with its own target.
      if (!other.stream_only && other.target_id && *other.target_id == reference->id) {
        return fail(std::string(k_reference_is_target));
      }
    }
  }
  return {};
}

// Moves the selected draft to the new target in the window's and the draft's terms before anything
// is captured, because the reference list depends on both.
void handle_target_screen_selected(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  // An index without a row gives no id: the draft then has no target and is not stream-only.
  const auto id = target_choice_id(*shown, shown->target_screen_index());
  shown->set_stream_only_selected(id && *id == k_stream_only_choice_id);
  auto drafts = lock_group_drafts(*context.state.group_drafts);
  std::vector<GroupDraft>& list = drafts->drafts;
  const std::size_t selected = selected_position(context.state);
  std::optional<config::ReferenceSource> reference;
  if (!list.empty()) {
    // Copied before the capture below, which may change the shared reference in the list.
    reference = list.front().reference_source;
    if (selected < list.size()) {
      GroupDraft& draft = list[selected];
      draft.stream_only = shown->stream_only_selected();
      draft.target_id = draft.stream_only ? std::nullopt : id;
    }
  }
  // The new target has to be in the draft by now, as the old one would still be filtered out of
  // the reference list. The capture that follows reads the window, so the list and its index must
  // already fit the new target.
  build_reference_choices(*shown, metadata->entries, list, reference);
  check_geometry_inputs(*shown, metadata->entries);
  capture_group_form(*shown, metadata->entries, list, selected, context.sampling_default);
  // The lists, the preview, the strip and the runtime line follow the new route (a stream-only
  // route left behind takes its meter text with it); a saved target left behind is no longer
  // offered.
  build_display_choices(*shown, metadata->entries, list, selected, context.sampling_default);
  if (auto saved = save_group_drafts(*shown, metadata->entries, list, selected, context); !saved)
    show_group_save_failure(*shown, context, saved.error());
}

// The target stays as it is here, so the reference list needs no rebuild before the capture. Only
// the metadata is locked, since `take_main_view_choice` locks the drafts itself.
void handle_mapping_choice_changed(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  check_geometry_inputs(*shown, metadata->entries);
  take_main_view_choice(*shown, metadata->entries, context);
}

// Call it with the display metadata locked and the drafts lock not held, as it takes that one
// itself and keeps it through the save.
void take_main_view_choice(QuickAccessWindowModel& window, const DisplayList& displays,
                           const UiHandlerContext& context) {
  if (window.stream_only_selected()) refresh_stream_screen_preview(window, displays);
  auto drafts = lock_group_drafts(*context.state.group_drafts);
  const std::size_t selected = selected_position(context.state);
  // The capture has to precede the rebuild, which writes the draft's values into the window and
  // would overwrite the choice just made.
  capture_group_form(window, displays, drafts->drafts, selected, context.sampling_default);
  build_display_choices(window, displays, drafts->drafts, selected, context.sampling_default);
  if (auto saved = save_group_drafts(window, displays, drafts->drafts, selected, context); !saved)
    show_group_save_failure(window, context, saved.error());
}

}  // namespace zavo::ui::shell
