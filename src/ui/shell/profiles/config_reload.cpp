/*
 * Replaces the presenter's drafts, selection and profile revision with the stored active profile,
 * then brings the window in line with them. The store is read before anything is replaced, so a
 * failed read keeps the old drafts. A reload runs directly, on the loop's next turn while the
 * store was busy, or after the mapping stops, in which case flags in the shared values carry the
 * request. The reload target and its context give the signal listener the same entry points.
 */
#include "ui/shell/profiles/config_reload.h"

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.h"
#include "config/profile_operations.h"
#include "config/store.h"
#include "config/store_paths.h"
#include "controller/messages.h"
#include "diagnostics/log.h"
#include "ui/shell/core/failure.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/main_view/display_choices.h"
#include "ui/shell/main_view/status_refresh.h"
#include "ui/shell/profiles/profile_workers.h"

namespace zavo::ui::shell {

namespace {

Result<config::ActiveProfileConfig> load_active_profile(const UiHandlerContext& context) {
  auto paths = config::config_store_paths(*context.platform);
  if (!paths) return fail(paths.error());
  return config::load_active_profile_config(*context.platform, *paths);
}

Result<config::ConfigProfiles> list_profiles(const UiHandlerContext& context) {
  auto paths = config::config_store_paths(*context.platform);
  if (!paths) return fail(paths.error());
  return config::list_config_profiles(*context.platform, *paths);
}

// What the current run reported for a group stays with the group across a reload.
void keep_runtime(GroupDraft& draft, const GroupDraft& old) {
  // Only fields reported by a run are copied. Everything else in the draft must stay as loaded, or
  // the reload would bring back settings the store has replaced.
  draft.sunshine_display_name = old.sunshine_display_name;
  draft.frame_rate = old.frame_rate;
  draft.sunshine_port = old.sunshine_port;
  draft.ready = old.ready;
  draft.output_error = old.output_error;
  draft.sunshine_state = old.sunshine_state;
  draft.sunshine_error = old.sunshine_error;
}

bool mapping_active_in(const QuickAccessWindowModel& window) {
  // Busy counts as active too, so a mapping between states also defers a reload.
  return window.mapping_running() || window.mapping_busy();
}

// What travels with every reload signal besides the window.
struct ReloadShared {
  // Copies of the handler context's members, so a signal does not depend on the lifetime of the
  // context it was made from.
  PresenterState state;
  SharedValues values;
};

}  // namespace

bool apply_config_reload(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  // A shell without a machine (as in the registration tests) has no store to read.
  if (!shown || !context.platform) return false;
  auto loaded = load_active_profile(context);
  if (!loaded) {
    diagnostics::log_event_string(diagnostics::Level::Error, "config", "reload", std::nullopt,
                                  loaded.error());
    show_action_error(window, context.loop, context.values.error_generation,
                      "Couldn’t reload configuration: " + loaded.error(), {},
                      settle_after_error_line(context.state));
    return false;
  }
  ProfileDrafts fresh =
      drafts_from_profile(config::ConfigProfile{loaded->id, loaded->revision, loaded->config});
  // A removal waiting for confirmation names a position in the drafts being replaced; it would
  // remove whatever group then sits there.
  shown->set_pending_remove_group(-1);

  const PresenterState& state = context.state;
  // Both locks are held to the end, so no other holder sees new drafts beside an old selection or
  // revision. Metadata comes first, as in the save handlers.
  auto metadata = lock_display_metadata(*state.display_metadata);
  auto drafts = lock_group_drafts(*state.group_drafts);
  // Groups are matched by id, not position, so reordering them in the store keeps each one's run
  // state. A group new to the profile keeps its loaded values, and one no longer stored is dropped
  // with its state.
  for (GroupDraft& draft : fresh.drafts) {
    for (const GroupDraft& old : drafts->drafts) {
      if (old.id == draft.id) {
        keep_runtime(draft, old);
        break;
      }
    }
  }
  refresh_draft_sizing_requests(fresh.drafts, metadata->entries);
  for (GroupDraft& draft : fresh.drafts) draft.label = draft_label(draft, metadata->entries);
  // Only the draft list is moved out; `fresh.selected` stays valid and is used below.
  drafts->drafts = std::move(fresh.drafts);
  lock_active_group(*state.active_group)->index = fresh.selected;
  {
    // Id and revision change under one lock, so a reader cannot pair one profile's id with
    // another's revision.
    auto revision = lock_config_profile_revision(*state.config_profile_revision);
    revision->id = loaded->id;
    revision->revision = loaded->revision;
  }
  shown->set_config_invalid(false);
  shown->set_config_error_text("");
  // The drafts are the store's now: a refused save or start plan no longer holds, and what the
  // window shows is saved.
  clear_draft_bound_error(*shown, context, metadata->entries, drafts->drafts, fresh.selected);
  shown->set_last_save_failed(false);
  // Also ends a queued store load: its closure does nothing once this flag is clear.
  shown->set_config_store_busy(false);
  build_display_choices(*shown, metadata->entries, drafts->drafts, fresh.selected,
                        context.sampling_default);

  // The drafts are already in place, so a failed listing only shows an error and leaves the rows
  // and the login switch as they were; the reload still counts as done.
  if (auto listed = list_profiles(context)) {
    push_profile_rows(*shown, *listed);
    shown->set_map_on_login_enabled(listed->auto_map_on_login);
  } else {
    diagnostics::log_event_string(diagnostics::Level::Warn, "config", "profile-list", std::nullopt,
                                  listed.error());
    show_action_error(window, context.loop, context.values.error_generation,
                      "Couldn’t load configuration profiles: " + listed.error(), {},
                      settle_after_error_line(context.state));
  }
  diagnostics::log_event_string(
      diagnostics::Level::Info, "config", "reload", std::nullopt,
      "loaded profile=" + loaded->id + " revision=" + to_decimal(loaded->revision));
  return true;
}

void request_store_load(const UiHandlerContext& context) {
  if (!context.loop) return;
  // The loop holds the closure, so the closure holds the loop only weakly.
  std::weak_ptr<UiLoop> loop = context.loop;
  UiHandlerContext later = context;
  later.loop.reset();
  context.loop->single_shot(std::chrono::milliseconds(0), [later, loop]() mutable {
    auto shown = later.window.get();
    // With two loads queued, the first success clears the busy flag and the second stops here.
    if (!shown || !shown->config_store_busy()) return;
    // The context needs its loop back for the reload's error line; if the loop is gone, nothing is
    // loaded.
    later.loop = loop.lock();
    if (!later.loop) return;
    (void)apply_config_reload(later.window, later);
  });
}

void apply_or_defer_profile_change(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  if (!mapping_active_in(*shown)) {
    (void)apply_config_reload(window, context);
    return;
  }
  // The status that first shows the mapping stopped applies the profile and starts again.
  context.values.reload_pending->store(true);
  context.values.restart_after_reload->store(true);
  // Requested only after both flags are set, so the stopped status cannot arrive before them and
  // miss the reload or the restart.
  controller::request_stop(context.client);
}

ShellConfigReload::ShellConfigReload(const std::shared_ptr<QuickAccessWindowModel>& window,
                                     UiHandlerContext context)
    : window_(window), context_(std::move(context)) {
  // The stored context must name this same window, whatever window the caller's context held.
  context_.window = window_;
}

bool ShellConfigReload::mapping_active() {
  auto shown = window_.get();
  // A window that is gone counts as no active mapping.
  return shown && mapping_active_in(*shown);
}

void ShellConfigReload::apply_config_reload() {
  (void)shell::apply_config_reload(window_, context_);
}

void ShellConfigReload::mark_reload_pending() {
  // Unlike a deferred profile change, this asks for no restart once the reload is done.
  context_.values.reload_pending->store(true);
}

config::ConfigReloadContext make_config_reload_context(
    const std::shared_ptr<ShellConfigReload>& target, const UiHandlerContext& context) {
  // Records the calling thread as the UI thread, so a call from another thread would store the
  // wrong id.
  return config::ConfigReloadContext{
      .ui_thread = std::this_thread::get_id(),
      .window = target,
      .state = std::make_shared<ReloadShared>(ReloadShared{context.state, context.values})};
}

}  // namespace zavo::ui::shell
