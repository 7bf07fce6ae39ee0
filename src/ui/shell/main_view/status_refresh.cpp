/*
 * Applies controller updates to the drafts and to the window model. deliver_ui_update is the
 * entry: it settles whether a login start is due, hands the update to refresh_ui_model, which
 * picks one apply function by its type, and then runs the login start. The apply functions write
 * run results into the shared drafts, and push_group_runtime copies the selected draft's results
 * to the window. Error lines are removed later by callbacks tied to a shared generation counter.
 * Where metadata and drafts are both needed, metadata is locked first, and helpers that lock for
 * themselves are called with neither held.
 */
#include "ui/shell/main_view/status_refresh.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "base/text.h"
#include "diagnostics/log.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/main_view/display_choices.h"
#include "ui/shell/main_view/start_requests.h"
#include "ui/shell/pages/manual_reference_form.h"
#include "ui/shell/pages/stream_screen_form.h"

namespace zavo::ui::shell {

namespace {

using controller::ControllerUpdate;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Attention counts as not idle even when nothing runs, so a status that needs the user is not
// overwritten by the idle texts.
bool idle_in(const QuickAccessWindowModel& window) {
  return !window.mapping_running() && !window.mapping_busy() && !window.status_needs_attention();
}

// The idle detail is settled first because that call takes and releases both locks itself; the
// drafts are locked only afterwards. At most one half changes the status line: the first needs an
// idle mapping, the second a running one.
void settle_after_error(QuickAccessWindowModel& window, const PresenterState& state) {
  settle_idle_status_detail(window, state);
  // A running group's streaming host that did not start says why, once the error line went.
  auto drafts = lock_group_drafts(*state.group_drafts);
  push_group_runtime(window, drafts->drafts, selected_position(state));
}

void expire_status_error(QuickAccessWindowModel& window, const PresenterState& state) {
  // Must be emptied before the idle detail is settled, since settle_idle_status_detail does
  // nothing while an error text shows.
  window.set_error_text("");
  if (!idle_in(window)) return;
  // A negative index means no target is selected in the window, and the prompt to connect a
  // display then takes the place of the idle detail.
  if (window.target_screen_index() < 0) {
    window.set_status_headline("No displays");
    window.set_status_detail("Connect or enable a physical display");
  } else {
    window.set_status_headline("Stopped");
    settle_idle_status_detail(window, state);
  }
}

// The form values of the manual reference page, held while the display choices are rebuilt,
// because the rebuild writes the selected draft's forms over what the user is typing.
struct KeptReferenceFields {
  kind::Text width, height, diagonal;
  kind::Int ratio, direction, strategy;
};
struct KeptStreamFields {
  kind::Text width, height, diagonal, refresh;
  kind::Int ratio, direction;
};

// `list` is the new state and metadata->entries the old one until the last line, so everything in
// between is given `list`. Reading the stored entries here would resolve drafts against displays
// that may be gone.
void apply_display_list(QuickAccessWindowModel& window, const UiSide& side, DisplayList list) {
  const PresenterState& state = side.state;
  std::optional<KeptReferenceFields> reference;
  std::optional<KeptStreamFields> stream;
  // Only the form on the open page can hold unsaved typing, so at most one of the two sets is
  // kept.
  const kind::Int page = window.current_page();
  if (page == static_cast<kind::Int>(QuickAccessPage::ManualReference)) {
    reference =
        KeptReferenceFields{window.reference_width_text(),      window.reference_height_text(),
                            window.reference_diagonal_text(),   window.reference_ratio_index(),
                            window.reference_direction_index(), window.sizing_strategy_index()};
  } else if (page == static_cast<kind::Int>(QuickAccessPage::StreamOnlyScreen)) {
    stream = KeptStreamFields{window.stream_width_text(),    window.stream_height_text(),
                              window.stream_diagonal_text(), window.stream_refresh_text(),
                              window.stream_ratio_index(),   window.stream_direction_index()};
  }
  // Overrides go in before any sizing, label or choice is derived from the list. The overrides
  // lock lives only for this statement and is released before the metadata lock is taken.
  apply_display_overrides(list, lock_display_overrides(*state.display_overrides)->overrides);

  // The display list is stored last, but its lock is taken first, in the presenter's lock order.
  auto metadata = lock_display_metadata(*state.display_metadata);
  auto drafts = lock_group_drafts(*state.group_drafts);
  std::vector<GroupDraft>& all = drafts->drafts;
  const std::size_t selected = selected_position(state);
  // With no display at all, a selected group that never had a target becomes stream-only. A group
  // with a saved target keeps its kind, so the target can be found again when the display returns.
  if (list.empty() && selected < all.size() && !all[selected].target_id) {
    all[selected].stream_only = true;
  }
  // Sizing is refreshed before the rebuild, which shows the drafts' forms and preview.
  refresh_draft_sizing_requests(all, list);
  for (GroupDraft& draft : all) draft.label = draft_label(draft, list);
  build_display_choices(window, list, all, selected, side.sampling_default);

  // Put back after the rebuild, then the form is refreshed so that what it derives follows the
  // restored text and not the draft's.
  if (reference) {
    window.set_reference_width_text(reference->width);
    window.set_reference_height_text(reference->height);
    window.set_reference_diagonal_text(reference->diagonal);
    window.set_reference_ratio_index(reference->ratio);
    window.set_reference_direction_index(reference->direction);
    window.set_sizing_strategy_index(reference->strategy);
    refresh_manual_reference_form(window, list);
  }
  if (stream) {
    window.set_stream_width_text(stream->width);
    window.set_stream_height_text(stream->height);
    window.set_stream_diagonal_text(stream->diagonal);
    window.set_stream_refresh_text(stream->refresh);
    window.set_stream_ratio_index(stream->ratio);
    window.set_stream_direction_index(stream->direction);
    refresh_stream_screen_hints(window);
    check_geometry_inputs(window, list);
    refresh_stream_screen_preview(window, list);
  }

  // A status that needs attention keeps its error line and headline through a display change.
  // Otherwise the error goes, and the headline is reset only if nothing runs or is busy.
  if (!window.status_needs_attention()) {
    window.set_error_text("");
    if (!window.mapping_running() && !window.mapping_busy()) {
      window.set_status_headline("Stopped");
      // Called directly and not through settle_idle_status_detail, which would lock metadata and
      // drafts a second time and read the old entries.
      show_idle_status_detail(window, list, all, selected);
    }
  }
  if (page == static_cast<kind::Int>(QuickAccessPage::Displays) && side.seams &&
      side.seams->push_display_rows) {
    side.seams->push_display_rows(window, list);
  }
  // The move empties `list`, so it has to stay the last use.
  metadata->entries = std::move(list);
}

// Matches by group id and stops at the first hit. An id that no draft has changes nothing, and the
// push then repeats the values already held.
void apply_group_ready(QuickAccessWindowModel& window, const UiSide& side,
                       const ControllerUpdate::GroupReady& ready) {
  auto drafts = lock_group_drafts(*side.state.group_drafts);
  for (GroupDraft& draft : drafts->drafts) {
    if (draft.id != ready.group_id) continue;
    draft.ready = true;
    draft.sunshine_display_name = ready.sunshine;
    // A group with a target has no streaming state. Without one, the state is Starting only if a
    // name came and it is a braced GUID; a missing name or any other form gives Unavailable at
    // once.
    if (ready.target) {
      draft.sunshine_state = sunshine_state_number(SunshineState::None);
    } else {
      draft.sunshine_state = sunshine_state_number(ready.sunshine && is_braced_guid(*ready.sunshine)
                                                       ? SunshineState::Starting
                                                       : SunshineState::Unavailable);
    }
    break;
  }
  push_group_runtime(window, drafts->drafts, selected_position(side.state));
}

void apply_renderer_rate(QuickAccessWindowModel& window, const UiSide& side,
                         const ControllerUpdate::RendererRate& rate) {
  auto drafts = lock_group_drafts(*side.state.group_drafts);
  for (GroupDraft& draft : drafts->drafts) {
    if (draft.id == rate.group_id) {
      // Capped at 999, so a reported 1200 is stored as 999.
      draft.frame_rate = std::min<std::uint32_t>(rate.frames_per_second, 999);
      break;
    }
  }
  push_group_runtime(window, drafts->drafts, selected_position(side.state));
}

// Both the group id and the display name stored by apply_group_ready must match, so a result for a
// display the group no longer has is dropped without touching the window.
void apply_sunshine_started(QuickAccessWindowModel& window, const UiSide& side,
                            const ControllerUpdate::SunshineStarted& started) {
  // Kept outside the block because the message needs it after the drafts lock is released. It
  // counts from 1: a draft at index 1 gives "Output 2 Sunshine: " and the error.
  std::size_t position = 0;
  {
    auto drafts = lock_group_drafts(*side.state.group_drafts);
    auto& all = drafts->drafts;
    auto found = std::find_if(all.begin(), all.end(), [&](const GroupDraft& draft) {
      return draft.id == started.group_id && draft.sunshine_display_name &&
             *draft.sunshine_display_name == started.display_id;
    });
    if (found == all.end()) return;
    position = static_cast<std::size_t>(found - all.begin()) + 1;
    found->sunshine_port = started.shown_port();
    found->output_error = started.error.has_value();
    found->sunshine_state =
        sunshine_state_number(started.error ? SunshineState::Unavailable : SunshineState::Started);
    found->sunshine_error = started.error;
    push_group_runtime(window, all, selected_position(side.state));
  }
  if (!started.error) return;
  const std::string message =
      "Output " + to_decimal(static_cast<std::uint64_t>(position)) + " Sunshine: " + *started.error;
  // fetch_add returns the value before the addition, so adding 1 gives this error's own number: a
  // counter at 4 becomes 5, and generation is 5. Any later status or streaming error moves the
  // counter on.
  const std::uint64_t generation = side.values.error_generation->fetch_add(1) + 1;
  // The streaming-host worker recorded the failure when the start failed.
  show_failure(window, {}, message);
  window.set_diagnostics_summary(message);
  // The callback holds its own copy of the state, as `side` is only a reference here and may be
  // gone when the callback runs. It clears the error text first, because both settling steps leave
  // the status line alone while one shows.
  after_lifetime(side.window, side.loop.lock(), side.values.error_generation, generation,
                 [state = side.state](QuickAccessWindowModel& shown) {
                   shown.set_error_text("");
                   settle_after_error(shown, state);
                 });
}

void apply_status(QuickAccessWindowModel& window, const UiSide& side,
                  const controller::ControllerStatus& status) {
  // Raised for each status, including those without a diagnostic, so the number held by an earlier
  // error's pending callback is no longer the current one.
  const std::uint64_t generation = side.values.error_generation->fetch_add(1) + 1;
  if (side.seams && side.seams->post_tray_status) side.seams->post_tray_status(status.headline);
  window.set_status_headline(std::string(controller::headline_text(status.headline)));
  window.set_status_detail(status.detail);
  window.set_mapping_running(status.running);
  window.set_mapping_busy(status.busy);
  window.set_status_needs_attention(status.needs_attention);
  window.set_error_text(status.diagnostic);
  if (status.headline == controller::Headline::Reconnecting && side.seams &&
      side.seams->show_flyout) {
    side.seams->show_flyout(window);
  }
  const bool idle = !status.running && !status.busy;
  // Runtime values are cleared before the error flags are written below, so a failure that also
  // ended the run still leaves its flag on the drafts.
  if (idle) {
    auto drafts = lock_group_drafts(*side.state.group_drafts);
    for (GroupDraft& draft : drafts->drafts) draft.clear_runtime();
  }
  {
    auto drafts = lock_group_drafts(*side.state.group_drafts);
    // A diagnostic belongs to the whole run, so each group is marked. The selected group's flags
    // are written straight to the window here, without push_group_runtime.
    if (!status.diagnostic.empty()) {
      for (GroupDraft& draft : drafts->drafts) draft.output_error = true;
      window.set_diagnostics_summary(status.diagnostic);
      window.set_group_output_error(true);
      window.set_frame_rate_known(false);
      after_lifetime(side.window, side.loop.lock(), side.values.error_generation, generation,
                     [state = side.state](QuickAccessWindowModel& shown) {
                       expire_status_error(shown, state);
                     });
    } else {
      // While the mapping runs, a status without a diagnostic leaves the groups' error flags
      // alone; only a stopped mapping resets them.
      if (!status.running) {
        for (GroupDraft& draft : drafts->drafts) draft.output_error = false;
      }
      push_group_runtime(window, drafts->drafts, selected_position(side.state));
    }
  }
  // A clean stop's detail is the controller's generic one; the selected group's is truer.
  if (status.diagnostic.empty()) settle_idle_status_detail(window, side.state);
  // A reload put off while the mapping ran; with no presenter lock held, since a restart runs
  // the start handler.
  if (idle && take_flag(*side.values.reload_pending)) {
    // Taken whether or not the reload succeeds, so a failed reload also drops the restart that was
    // to follow it. The reload flag itself is taken only when idle and stays set through statuses
    // of a running mapping.
    const bool restart = take_flag(*side.values.restart_after_reload);
    const bool reloaded =
        side.seams && side.seams->apply_config_reload && side.seams->apply_config_reload(window);
    if (reloaded && restart) window.start_mapping_requested();
  }
}

}  // namespace

// Checks the form only: 38 characters, made of two braces, 32 hex digits of either case and four
// dashes. The length test comes first and keeps the fixed indices below in range; it also rejects
// an empty name before front() and back() are called.
bool is_braced_guid(std::string_view name) {
  if (name.size() != 38 || name.front() != '{' || name.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    // Index 0 is the opening brace, so groups of 8, 4, 4, 4 and 12 digits put the dashes at 9, 14,
    // 19 and 24.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? name[i] != '-' : !is_hex(name[i])) return false;
  }
  return true;
}

// Reads the drafts without locking, so callers pass the shared drafts with their lock held.
// Missing values are shown as 0, and the separate known flag tells an unknown frame rate from a
// real 0.
void push_group_runtime(QuickAccessWindowModel& window, const std::vector<GroupDraft>& drafts,
                        std::size_t selected) {
  if (selected >= drafts.size()) return;
  const GroupDraft& draft = drafts[selected];
  window.set_frame_rate(static_cast<kind::Int>(draft.frame_rate.value_or(0)));
  window.set_frame_rate_known(draft.frame_rate.has_value());
  window.set_group_output_error(draft.output_error);
  window.set_group_stream_only_output(!draft.output_error && window.stream_only_selected());
  window.set_sunshine_state(draft.sunshine_state);
  window.set_sunshine_port(draft.sunshine_port.value_or(0));
  window.set_sunshine_web_ready(draft.sunshine_web_ready());
  // The error is shown only for a stream-only group, even if a draft of another kind still carries
  // one.
  const std::string failure = draft.stream_only ? draft.sunshine_error.value_or("") : "";
  window.set_sunshine_error_text(failure);
  // While the run goes on, the status line of a stream-only group whose streaming host did not
  // start says why, not that the mapping is simply active; the error line goes first.
  if (!window.mapping_running() || window.mapping_busy() || !window.error_text().empty()) return;
  const std::string running = controller::running_status().detail;
  if (!failure.empty()) {
    // Replaces only the plain running text, so any other detail the controller sent stays.
    if (window.status_detail() == running) window.set_status_detail(failure);
    return;
  }
  // Undoes that replacement when the selection moves. If group 1 failed and its error is in the
  // status line, selecting a healthy group 2 finds the text equal to group 1's error and puts the
  // running text back.
  for (const GroupDraft& other : drafts) {
    if (other.sunshine_error && window.status_detail() == *other.sunshine_error) {
      window.set_status_detail(running);
      return;
    }
  }
}

// Takes the metadata and draft locks itself, so a caller holding either must release it first or
// call show_idle_status_detail directly.
void settle_idle_status_detail(QuickAccessWindowModel& window, const PresenterState& state) {
  if (!idle_in(window) || !window.error_text().empty()) return;
  auto metadata = lock_display_metadata(*state.display_metadata);
  auto drafts = lock_group_drafts(*state.group_drafts);
  show_idle_status_detail(window, metadata->entries, drafts->drafts, selected_position(state));
}

// The returned callback owns a copy of the state, so it does not depend on the caller's reference
// staying alive.
AfterErrorLine settle_after_error_line(const PresenterState& state) {
  return [state](QuickAccessWindowModel& window) { settle_after_error(window, state); };
}

void refresh_ui_model(QuickAccessWindowModel& window, const UiSide& side,
                      const ControllerUpdate& update) {
  std::visit(
      [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, ControllerUpdate::Displays>) {
          apply_display_list(window, side, kind.entries);
        } else if constexpr (std::is_same_v<Kind, ControllerUpdate::GroupReady>) {
          apply_group_ready(window, side, kind);
        } else if constexpr (std::is_same_v<Kind, ControllerUpdate::RendererRate>) {
          apply_renderer_rate(window, side, kind);
        } else if constexpr (std::is_same_v<Kind, ControllerUpdate::SunshineStarted>) {
          apply_sunshine_started(window, side, kind);
        } else {
          // Whatever is not named above is treated as a controller status, so a new kind of update
          // needs its own branch before this one.
          apply_status(window, side, kind);
        }
      },
      update.value);
}

void deliver_ui_update(const UiSide& side, ControllerUpdate update) {
  auto window = side.window.get();
  if (!window) return;
  // A status with a diagnostic cancels a login start that is still waiting, so the mapping is not
  // started on its own after a failure.
  if (const auto* status = std::get_if<controller::ControllerStatus>(&update.value);
      status && !status->diagnostic.empty()) {
    side.values.login_auto_map_pending->store(false);
  }
  bool login = false;
  Status<> checked;
  if (const auto* displays = std::get_if<ControllerUpdate::Displays>(&update.value)) {
    // Taking the flag also clears it, so only the first display list after it was set can lead to
    // a login start.
    login = take_flag(*side.values.login_auto_map_pending);
    if (login) {
      auto drafts = lock_group_drafts(*side.state.group_drafts);
      // Checked before the refresh, which may change the drafts, and against the list in the
      // update, since the stored entries are still the old ones. The lock ends with this block
      // because the refresh locks the drafts again.
      checked = check_drafts_against_displays(drafts->drafts, displays->entries);
    }
  }
  refresh_ui_model(*window, side, update);
  // Runs after the refresh, so the start captures a window that already shows the new displays.
  if (login) run_login_auto_map(*window, side, checked);
}

}  // namespace zavo::ui::shell
