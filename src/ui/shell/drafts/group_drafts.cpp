/*
 * Keeps the list of mapping group drafts in step with the window's form and writes it to the
 * active profile. Selecting, adding and removing follow one path: read the form into the selected
 * draft, change the list or the selection, rebuild the display choices, then save every draft.
 * They hold the display metadata lock and then the drafts lock throughout, while the selected
 * position sits behind a lock of its own. The form must be read before the position moves, because
 * its values belong to the group selected until then. A refused save undoes nothing in the drafts;
 * it is only reported in the window.
 */
#include "ui/shell/drafts/group_drafts.h"

#include <cmath>
#include <variant>

#include "base/fatal.h"
#include "base/text.h"
#include "config/store_paths.h"
#include "mapping/plan.h"
#include "ui/shell/core/failure.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/profile_save.h"
#include "ui/shell/drafts/window_choices.h"
#include "ui/shell/main_view/display_choices.h"
#include "ui/shell/main_view/status_refresh.h"
#include "ui/shell/profiles/config_reload.h"

namespace zavo::ui::shell {

namespace {

// Halves round away from zero, so 26.97 reads 27″ and 31.5 reads 32″.
std::string whole_inches(double inches) {
  return to_decimal(static_cast<std::int64_t>(std::round(inches))) + "″";
}

void set_selected_position(const PresenterState& state, std::size_t index) {
  lock_active_group(*state.active_group)->index = index;
}

}  // namespace

// The bound error keeps the prefixed text while the config error gets the bare message;
// `clear_draft_bound_error` relies on that difference to recognise both.
void show_group_save_failure(QuickAccessWindowModel& window, const UiHandlerContext& context,
                             const std::string& message, std::string_view stage) {
  std::string shown = "Couldn’t save mapping groups: " + message;
  *context.values.draft_bound_error->lock_or_fatal("draft-bound error poisoned") = shown;
  // `shown` is moved from here, so the copy into the bound error has to come first.
  show_passing_failure(window, context.window, context.loop, context.values.error_generation,
                       std::move(shown), stage, settle_after_error_line(context.state));
  window.set_status_detail("Mapping group changes were not saved");
  window.set_config_error_text(message);
  window.set_last_save_failed(true);
}

// Here the bound error is the bare message itself, without a prefix, and no error generation is
// handed over as it is for a failed save.
void show_plan_refusal(QuickAccessWindowModel& window, const UiHandlerContext& context,
                       std::string_view stage, std::string message, std::string_view detail) {
  *context.values.draft_bound_error->lock_or_fatal("draft-bound error poisoned") = message;
  show_failure(window, stage, std::move(message));
  window.set_status_detail(std::string(detail));
}

void clear_draft_bound_error(QuickAccessWindowModel& window, const UiHandlerContext& context,
                             const DisplayList& displays, const std::vector<GroupDraft>& drafts,
                             std::size_t selected) {
  // The swap empties the shared text whatever happens next, so a bound error is considered once.
  // If the window shows another error by now, that one stays, along with its config error.
  std::string bound;
  bound.swap(*context.values.draft_bound_error->lock_or_fatal("draft-bound error poisoned"));
  if (bound.empty() || window.error_text() != bound) return;
  // Its expiry, if it has one, has nothing left to do.
  context.values.error_generation->fetch_add(1);
  window.set_error_text("");
  // The config error is either the same text or its tail: "Couldn’t save mapping groups: disk
  // full" ends with ": disk full". A config error from elsewhere matches neither and is kept.
  if (window.config_error_text() == bound || bound.ends_with(": " + window.config_error_text())) {
    window.set_config_error_text("");
  }
  show_idle_status_detail(window, displays, drafts, selected);
}

ProfileDrafts drafts_from_profile(const config::ConfigProfile& profile) {
  ProfileDrafts result;
  result.profile_id = profile.id;
  result.revision = profile.revision;
  for (const config::GroupConfig& group : profile.config.groups) {
    result.drafts.push_back(group_draft_from_config(group));
  }
  // A selected id that no group has leaves `selected` at its initial value. With duplicate ids the
  // first group wins.
  if (profile.config.selected_group_id) {
    for (std::size_t i = 0; i < result.drafts.size(); ++i) {
      if (result.drafts[i].id == *profile.config.selected_group_id) {
        result.selected = i;
        break;
      }
    }
  }
  // Runs last because it needs the complete list and the final selection.
  harmonise_shared_reference(result.drafts, result.selected);
  return result;
}

// Reads the form into the draft at `selected`, then brings the whole list up to date, since the
// reference is shared by the groups. A position past the end changes nothing.
void capture_group_form(const QuickAccessWindowModel& window, const DisplayList& displays,
                        std::vector<GroupDraft>& drafts, std::size_t selected,
                        bool sampling_default) {
  if (selected >= drafts.size()) return;
  GroupDraft& draft = drafts[selected];

  // Without a target choice the draft becomes a display group with no target, not a stream-only
  // one.
  const auto target = target_choice_id(window, window.target_screen_index());
  if (target && *target == k_stream_only_choice_id) {
    draft.stream_only = true;
    draft.target_id.reset();
  } else {
    draft.stream_only = false;
    draft.target_id = target;
  }

  // The value is stored only when it differs from the one in effect, so an unset draft goes on
  // following the default. With a default of true, an unset draft and a ticked box stay unset;
  // unticking stores false.
  const bool sampling = window.group_high_performance_sampling();
  if (sampling != draft.high_performance_sampling.value_or(sampling_default)) {
    draft.high_performance_sampling = sampling;
  }
  draft.full_frame_copy = window.group_full_frame_copy();
  draft.static_refresh = window.group_static_refresh();

  const auto choice = selected_reference_choice(window);
  std::optional<virtual_display::DisplayGeometry> geometry;
  // Away from the manual reference page an unchanged manual choice keeps the draft's geometry, and
  // the manual fields are not read.
  const bool both_manual = choice && choice->is_manual() && draft.reference_source &&
                           draft.reference_source->is_manual();
  if (both_manual &&
      window.current_page() != static_cast<kind::Int>(QuickAccessPage::ManualReference)) {
    geometry = draft.reference_geometry;
  } else {
    GeometryResult found = reference_display_geometry(window, displays);
    if (found && *found) {
      geometry = **found;
    } else if (choice == draft.reference_source) {
      // A half-filled or wrong form keeps the last geometry as long as the source is the same.
      // After a change of source the geometry stays empty, as the old one describes another
      // reference.
      geometry = draft.reference_geometry;
    }
  }

  // An index outside 0 to 2 leaves the strategy alone. The stored sizing is changed along with the
  // draft so that the two agree.
  const kind::Int strategy = window.sizing_strategy_index();
  if (strategy >= 0 && strategy <= 2) {
    draft.sizing_strategy = static_cast<std::uint8_t>(strategy);
    if (draft.stored_sizing) {
      draft.stored_sizing->strategy = static_cast<virtual_display::SizingStrategy>(strategy);
    }
  }

  // The texts are taken as typed, valid or not, and for display groups too; they are only checked
  // when the drafts are resolved for a save.
  draft.width_text = window.stream_width_text();
  draft.height_text = window.stream_height_text();
  draft.diagonal_text = window.stream_diagonal_text();
  draft.refresh_text = window.stream_refresh_text();
  draft.ratio_index = window.stream_ratio_index();
  draft.direction_index = window.stream_direction_index();

  // Must follow the geometry choice above, which compares against the draft's previous reference
  // source.
  apply_shared_reference(drafts, choice, geometry);
  refresh_draft_sizing_requests(drafts, displays);
  // Labels depend on the display list as well as on the draft, so all are rebuilt, not just the
  // selected one.
  for (GroupDraft& each : drafts) each.label = draft_label(each, displays);
}

// "--" stands for a stream-only diagonal that does not parse, "—" for a display group whose target
// is unset, not in the list or without a usable size.
std::string draft_label(const GroupDraft& draft, const DisplayList& displays) {
  if (draft.stream_only) {
    auto inches = parse_diagonal_inches(draft.diagonal_text);
    return inches ? whole_inches(*inches) : std::string("--");
  }
  if (draft.target_id) {
    const auto* target = find_display(displays, *draft.target_id);
    if (target && has_physical_size(*target)) {
      const auto& size = target->effective_physical_size;
      // The diagonal from the sides: 597 × 336 mm gives about 685 mm, or 26.97 inches, shown as
      // 27″. `has_physical_size` must hold before the sides are dereferenced.
      return whole_inches(std::hypot(*size.width_mm, *size.height_mm) / k_millimetres_per_inch);
    }
  }
  return "—";
}

void push_group_strip(QuickAccessWindowModel& window, const std::vector<GroupDraft>& drafts,
                      std::size_t selected) {
  const std::size_t count = drafts.size();
  std::size_t start = 0;
  // Shows three groups with the selected one in the middle where possible. Of five groups,
  // position 2 starts the strip at 1, and position 4 gives min(3, 2) = 2, so the last three show.
  // The check for more than three also keeps `count - 3` from wrapping.
  if (count > 3) start = std::min(selected > 0 ? selected - 1 : 0, count - 3);
  kind::TextList numbers;
  kind::TextList names;
  kind::IntList indices;
  for (std::size_t i = start; i < count && i < start + 3; ++i) {
    // Numbers count from one for display, while the indices remain zero-based list positions.
    numbers.push_back(to_decimal(static_cast<std::uint64_t>(i + 1)));
    names.push_back(drafts[i].label);
    indices.push_back(static_cast<std::int32_t>(i));
  }
  window.set_group_strip_numbers(std::move(numbers));
  window.set_group_strip_names(std::move(names));
  window.set_group_strip_indices(std::move(indices));
  window.set_selected_group_index(static_cast<kind::Int>(selected));
  window.set_group_count(static_cast<kind::Int>(count));
}

// The new draft takes the shared reference from the first one, falling back to the reference in
// its stored sizing when no geometry is set. It targets the first display that is neither the
// reference nor another group's target.
GroupDraft new_group_draft(std::uint32_t id, const std::vector<GroupDraft>& drafts,
                           const DisplayList& displays) {
  GroupDraft draft = default_group_draft(id);
  if (!drafts.empty()) {
    const GroupDraft& first = drafts.front();
    draft.reference_source = first.reference_source;
    if (first.reference_geometry) {
      draft.reference_geometry = first.reference_geometry;
    } else if (first.stored_sizing) {
      draft.reference_geometry = first.stored_sizing->reference;
    }
  }
  const config::ReferenceSource::Display* reference =
      draft.reference_source ? draft.reference_source->display() : nullptr;
  auto taken = [&](const std::string& display_id) {
    if (reference && reference->id == display_id) return true;
    for (const GroupDraft& other : drafts) {
      // A stream-only draft does not occupy a display, even if it still holds a target id.
      if (!other.stream_only && other.target_id && *other.target_id == display_id) return true;
    }
    return false;
  };
  // Stands when the loop finds no free display, including when the display list is empty.
  draft.stream_only = true;
  for (const auto& display : displays) {
    if (!taken(display.id)) {
      draft.stream_only = false;
      draft.target_id = display.id;
      break;
    }
  }
  draft.label = draft_label(draft, displays);
  return draft;
}

// Shows no failure itself: the caller gets the message and displays it.
Status<> save_group_drafts(QuickAccessWindowModel& window, const DisplayList& displays,
                           const std::vector<GroupDraft>& drafts, std::size_t selected,
                           const UiHandlerContext& context) {
  if (window.config_invalid()) {
    if (!window.config_store_busy()) return fail(std::string(k_config_invalid_text));
    // The store did not answer when the window loaded it: it is loaded on the next turn of the
    // loop, if it answers now, and this save of the fallback copy is refused.
    request_store_load(context);
    return fail(std::string(config::k_store_in_use_message));
  }
  // Every draft is resolved before anything is written, so one invalid group refuses the whole
  // save. The number passed is the one-based position, as in the strip.
  std::vector<ResolvedGroup> resolved;
  resolved.reserve(drafts.size());
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    auto group = resolve_group_draft(drafts[i], i + 1);
    if (!group) return fail(std::move(group.error()));
    resolved.push_back(std::move(*group));
  }
  if (auto saved = save_drafts_to_active_profile(window, context, resolved, selected); !saved)
    return saved;
  // Reached only after a successful save; a failed one leaves the earlier bound error in place.
  clear_draft_bound_error(window, context, displays, drafts, selected);
  return {};
}

void select_group_in_ui(QuickAccessWindowModel& window, std::int32_t index,
                        const UiHandlerContext& context) {
  if (index < 0) return;
  const PresenterState& state = context.state;
  // Same lock order as in the add and remove handlers; a different order could deadlock. Both are
  // held until return because the drafts and entries are used up to the save.
  auto metadata = lock_display_metadata(*state.display_metadata);
  auto drafts = lock_group_drafts(*state.group_drafts);
  const auto wanted = static_cast<std::size_t>(index);
  if (wanted >= drafts->drafts.size()) return;
  // Uses the old position, so it has to precede `set_selected_position`.
  capture_group_form(window, metadata->entries, drafts->drafts, selected_position(state),
                     context.sampling_default);
  set_selected_position(state, wanted);
  build_display_choices(window, metadata->entries, drafts->drafts, wanted,
                        context.sampling_default);
  if (auto saved = save_group_drafts(window, metadata->entries, drafts->drafts, wanted, context);
      !saved)
    show_group_save_failure(window, context, saved.error());
}

void handle_select_mapping_group(const WeakWindow& window, const UiHandlerContext& context,
                                 std::int32_t index) {
  auto shown = window.get();
  if (!shown) return;
  select_group_in_ui(*shown, index, context);
}

void handle_step_mapping_group(const WeakWindow& window, const UiHandlerContext& context,
                               std::int32_t direction) {
  auto shown = window.get();
  if (!shown) return;
  const std::size_t current = selected_position(context.state);
  // The lock is a temporary that ends with this statement, because `select_group_in_ui` takes it
  // again. That function also checks the position anew, which covers a list that changed in
  // between.
  const std::size_t count = lock_group_drafts(*context.state.group_drafts)->drafts.size();
  const std::size_t last = count > 0 ? count - 1 : 0;
  // Zero counts as a step back. Steps stop at the ends: with three groups, going forward from
  // position 2 gives min(3, 2) = 2.
  const std::size_t next =
      direction <= 0 ? (current > 0 ? current - 1 : 0) : std::min(current + 1, last);
  select_group_in_ui(*shown, static_cast<std::int32_t>(next), context);
}

void handle_add_mapping_group(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  const PresenterState& state = context.state;
  auto metadata = lock_display_metadata(*state.display_metadata);
  auto drafts = lock_group_drafts(*state.group_drafts);
  std::vector<GroupDraft>& list = drafts->drafts;
  capture_group_form(*shown, metadata->entries, list, selected_position(state),
                     context.sampling_default);
  // At capacity the form has already been captured into its draft, but nothing is added or saved.
  if (list.size() >= mapping::k_max_mapping_groups) return;
  // Takes the smallest unused id: with 0 and 2 in use, the new group gets 1.
  std::optional<std::uint32_t> id;
  for (std::uint32_t candidate = 0; candidate < mapping::k_max_mapping_groups && !id; ++candidate) {
    bool used = false;
    for (const GroupDraft& draft : list) used = used || draft.id == candidate;
    if (!used) id = candidate;
  }
  // Fewer drafts than candidate ids always leaves one free, so getting here means the limits no
  // longer match.
  if (!id) fatal("mapping group capacity and ids diverged");
  list.push_back(new_group_draft(*id, list, metadata->entries));
  // The capture above refreshed the requests before this draft existed, so they are computed again
  // with it.
  refresh_draft_sizing_requests(list, metadata->entries);
  const std::size_t added = list.size() - 1;
  set_selected_position(state, added);
  build_display_choices(*shown, metadata->entries, list, added, context.sampling_default);
  if (auto saved = save_group_drafts(*shown, metadata->entries, list, added, context); !saved)
    show_group_save_failure(*shown, context, saved.error());
}

void handle_remove_mapping_group(const WeakWindow& window, const UiHandlerContext& context,
                                 std::int32_t index) {
  auto shown = window.get();
  if (!shown) return;
  const PresenterState& state = context.state;
  auto metadata = lock_display_metadata(*state.display_metadata);
  auto drafts = lock_group_drafts(*state.group_drafts);
  std::vector<GroupDraft>& list = drafts->drafts;
  // The last remaining group cannot be removed, which also keeps `list.size() - 1` below from
  // wrapping.
  if (list.size() < 2 || index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
  const auto removed = static_cast<std::size_t>(index);
  const std::size_t selected = selected_position(state);
  // Captured before the erase, while `selected` still points at the group in the form.
  capture_group_form(*shown, metadata->entries, list, selected, context.sampling_default);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(removed));
  // Keeps the same group selected where it survives. With four groups and position 2 selected,
  // removing 0 gives 1, removing 3 keeps 2, and removing 2 selects the group that moves into its
  // place. Removing a selected last group at 3 gives min(3, 2) = 2.
  std::size_t next = selected;
  if (removed < selected) {
    next = selected - 1;
  } else if (removed == selected) {
    next = std::min(removed, list.size() - 1);
  }
  set_selected_position(state, next);
  build_display_choices(*shown, metadata->entries, list, next, context.sampling_default);
  if (auto saved = save_group_drafts(*shown, metadata->entries, list, next, context); !saved)
    show_group_save_failure(*shown, context, saved.error());
}

}  // namespace zavo::ui::shell
