// The profile actions: the handlers on the UI thread, one worker thread per action for the store
// work, and the finishing tasks back on the UI loop.
#include "ui/shell/profiles/profile_workers.h"

#include <memory>
#include <string>
#include <utility>

#include "base/text.h"
#include "config/profile_operations.h"
#include "config/store_paths.h"
#include "diagnostics/log.h"
#include "platform/threads.h"
#include "ui/shell/core/failure.h"
#include "ui/shell/drafts/profile_save.h"
#include "ui/shell/main_view/status_refresh.h"

namespace zavo::ui::shell {

namespace {

// What one action hands its worker, and the worker hands back with its result.
struct ProfileRequest {
  // Spelt into the failure text and the stage of its log record.
  std::string label;
  // The profile id, or the new profile's name for a create.
  std::string id;
  // A rename's new name.
  std::string new_name;
  WeakWindow window;
  // Without its loop: the request holds the loop weakly, so that a loop that ended is seen as
  // such and a result waiting in the loop's queue does not keep the loop alive.
  UiHandlerContext context;
  std::weak_ptr<UiLoop> loop;
  // The value of the action counter this action set; only its own release may clear the flag.
  std::uint64_t number = 0;
};

// A store operation that went through, with the store as listed after it.
struct ProfileChange {
  // The created, activated or renamed profile; for a deletion, the active one afterwards.
  config::ConfigProfile profile;
  // Create and rename: the profile is the active one. Delete: the active profile changed.
  bool active = false;
  // A listing that fails does not undo the change before it.
  Result<config::ConfigProfiles> listing;
};

struct ProfileResult {
  ProfileRequest request;
  Result<ProfileChange> change;
};

using StoreOperation = Result<ProfileChange> (*)(platform::Platform&,
                                                 const config::ConfigStorePaths&,
                                                 const ProfileRequest&);
using FinishTask = void (*)(const ProfileResult&);

// Whether an action's success gives the drafts a new revision to save against: a create, and a
// rename of the active profile. A switch or a deletion loads other drafts instead.
enum class NewRevision { Follows, None };

// The worker's whole life: the store operation, the listing for the rows, and the post back.
void run_profile_worker(ProfileRequest request, StoreOperation operation, FinishTask finish,
                        NewRevision revision) {
  ProfileResult result{std::move(request), {}};
  platform::Platform& platform = *result.request.context.platform;
  result.change = [&]() -> Result<ProfileChange> {
    auto paths = config::config_store_paths(platform);
    if (!paths) return fail(paths.error());
    Result<ProfileChange> changed = operation(platform, *paths, result.request);
    if (changed) changed->listing = config::list_config_profiles(platform, *paths);
    return changed;
  }();
  // Known before the result is posted: a quit that comes first still saves against it.
  if (revision == NewRevision::Follows && result.change && result.change->active) {
    const config::ConfigProfile& profile = result.change->profile;
    *result.request.context.values.finished_profile_revision->lock_or_fatal(
        "finished profile revision poisoned") =
        FinishedProfileRevision{result.request.number, {profile.id, profile.revision}};
  }

  std::shared_ptr<UiLoop> loop = result.request.loop.lock();
  if (!loop || !loop->is_set_up()) {
    diagnostics::log_event(diagnostics::Level::Warn, "config", "profile-ui-dispatch", std::nullopt,
                           "the UI event loop has ended");
    return;
  }
  loop->post([result = std::move(result), finish] { finish(result); });
}

Result<ProfileChange> create_in_store(platform::Platform& platform,
                                      const config::ConfigStorePaths& paths,
                                      const ProfileRequest& request) {
  auto created = config::create_config_profile(platform, paths, request.id, true);
  if (!created) return fail(created.error());
  return ProfileChange{std::move(created->profile), created->is_active, {}};
}

Result<ProfileChange> switch_in_store(platform::Platform& platform,
                                      const config::ConfigStorePaths& paths,
                                      const ProfileRequest& request) {
  auto active = config::activate_config_profile(platform, paths, request.id);
  if (!active) return fail(active.error());
  return ProfileChange{std::move(*active), true, {}};
}

Result<ProfileChange> rename_in_store(platform::Platform& platform,
                                      const config::ConfigStorePaths& paths,
                                      const ProfileRequest& request) {
  auto renamed = config::rename_config_profile(platform, paths, request.id, request.new_name);
  if (!renamed) return fail(renamed.error());
  return ProfileChange{std::move(renamed->profile), renamed->is_active, {}};
}

Result<ProfileChange> delete_in_store(platform::Platform& platform,
                                      const config::ConfigStorePaths& paths,
                                      const ProfileRequest& request) {
  auto deleted = config::delete_config_profile_ui(platform, paths, request.id);
  if (!deleted) return fail(deleted.error());
  return ProfileChange{std::move(deleted->active), deleted->was_active, {}};
}

void remember_revision(const UiHandlerContext& context, const config::ConfigProfile& profile,
                       std::uint64_t action) {
  {
    auto finished = context.values.finished_profile_revision->lock_or_fatal(
        "finished profile revision poisoned");
    if (*finished && (*finished)->action == action) finished->reset();
  }
  auto revision = lock_config_profile_revision(*context.state.config_profile_revision);
  revision->id = profile.id;
  revision->revision = profile.revision;
}

void apply_profile_change(QuickAccessWindowModel& window, const UiHandlerContext& context) {
  if (context.apply_profile_change) context.apply_profile_change(window);
}

// The common part of the four finishing tasks; `own_step` is what a success does besides the
// rows.
template <class OwnStep>
void finish_profile_action(const ProfileResult& result, OwnStep own_step) {
  const ProfileRequest& request = result.request;
  auto shown = request.window.get();
  if (!shown) return;
  const std::shared_ptr<UiLoop> loop = request.loop.lock();
  UiHandlerContext context = request.context;
  context.loop = loop;
  if (!result.change) {
    // An error, so that the diagnostics page the error card opens names this failure.
    diagnostics::log_event(diagnostics::Level::Error, "config", request.label, std::nullopt,
                           result.change.error());
    show_failure(*shown, {}, "Couldn’t " + request.label + ": " + result.change.error());
    shown->set_last_save_failed(true);
    release_profile_busy(request.window, loop, request.number, false);
    return;
  }
  shown->set_last_save_failed(false);
  const ProfileChange& change = *result.change;
  if (change.listing) {
    push_profile_rows(*shown, *change.listing);
  } else {
    // The store did change: the rows stay as they were and the change still takes effect.
    diagnostics::log_event(diagnostics::Level::Warn, "config", "profile-list", std::nullopt,
                           change.listing.error());
    show_action_error(request.window, loop, context.values.error_generation,
                      "Couldn’t load configuration profiles: " + change.listing.error(), {},
                      settle_after_error_line(context.state));
  }
  own_step(*shown, context, change, request.number);
  release_profile_busy(request.window, loop, request.number, true);
}

// The new profile is active, but the drafts on screen stay: unsaved edits go into it with the
// next save.
void finish_create_profile(const ProfileResult& result) {
  finish_profile_action(result, [](QuickAccessWindowModel&, const UiHandlerContext& context,
                                   const ProfileChange& change, std::uint64_t action) {
    remember_revision(context, change.profile, action);
  });
}

void finish_switch_profile(const ProfileResult& result) {
  finish_profile_action(
      result, [](QuickAccessWindowModel& window, const UiHandlerContext& context,
                 const ProfileChange&, std::uint64_t) { apply_profile_change(window, context); });
}

void finish_rename_profile(const ProfileResult& result) {
  finish_profile_action(result, [](QuickAccessWindowModel&, const UiHandlerContext& context,
                                   const ProfileChange& change, std::uint64_t action) {
    if (change.active) remember_revision(context, change.profile, action);
  });
}

void finish_delete_profile(const ProfileResult& result) {
  finish_profile_action(result, [](QuickAccessWindowModel& window, const UiHandlerContext& context,
                                   const ProfileChange& change, std::uint64_t) {
    if (change.active) apply_profile_change(window, context);
  });
}

void profile_worker_create(ProfileRequest request) {
  run_profile_worker(std::move(request), create_in_store, finish_create_profile,
                     NewRevision::Follows);
}
void profile_worker_switch(ProfileRequest request) {
  run_profile_worker(std::move(request), switch_in_store, finish_switch_profile, NewRevision::None);
}
void profile_worker_rename(ProfileRequest request) {
  run_profile_worker(std::move(request), rename_in_store, finish_rename_profile,
                     NewRevision::Follows);
}
void profile_worker_delete(ProfileRequest request) {
  run_profile_worker(std::move(request), delete_in_store, finish_delete_profile, NewRevision::None);
}

Status<> spawn_unnamed_worker(std::function<void()> body) {
  auto thread = platform::NamedThread::spawn("", std::move(body));
  if (!thread) return fail(thread.error());
  // Nobody waits for a profile worker: its result comes back through the UI loop, and one still
  // running when the program ends goes with it, its result unseen.
  thread->detach();
  return {};
}

void start_profile_action(const WeakWindow& window, const UiHandlerContext& context,
                          std::string label, std::string id, std::string new_name,
                          void (*worker)(ProfileRequest)) {
  auto shown = window.get();
  if (!shown) return;
  if (!context.platform) return;  // no store to change (a shell without a machine)
  if (shown->profile_action_busy()) return;
  shown->set_error_text("");
  const std::uint64_t number = profile_action_generation.fetch_add(1) + 1;
  shown->set_profile_action_busy(true);

  ProfileRequest request{label,        std::move(id), std::move(new_name), window, context,
                         context.loop, number};
  request.context.loop.reset();
  std::function<void()> body = [request = std::move(request), worker]() mutable {
    worker(std::move(request));
  };
  Status<> started = context.spawn_profile_worker ? context.spawn_profile_worker(std::move(body))
                                                  : spawn_unnamed_worker(std::move(body));
  if (started) return;
  // No finishing task will come to release the flag: the action fails here and now.
  diagnostics::log_event(diagnostics::Level::Error, "config", label, std::nullopt, started.error());
  show_failure(*shown, {}, "Couldn’t " + label + ": " + started.error());
  shown->set_last_save_failed(true);
  release_profile_busy(window, context.loop, number, false);
}

std::string trimmed(std::string_view text) {
  return std::string(trim_unicode_whitespace(text));
}

}  // namespace

void handle_create_profile(const WeakWindow& window, const UiHandlerContext& context,
                           std::string_view name) {
  start_profile_action(window, context, "create profile", trimmed(name), {}, profile_worker_create);
}

void handle_switch_profile(const WeakWindow& window, const UiHandlerContext& context,
                           std::string_view id) {
  start_profile_action(window, context, "switch profile", std::string(id), {},
                       profile_worker_switch);
}

void handle_rename_profile(const WeakWindow& window, const UiHandlerContext& context,
                           std::string_view id, std::string_view new_name) {
  start_profile_action(window, context, "rename profile", std::string(id), trimmed(new_name),
                       profile_worker_rename);
}

void handle_delete_profile(const WeakWindow& window, const UiHandlerContext& context,
                           std::string_view id) {
  start_profile_action(window, context, "delete profile", std::string(id), {},
                       profile_worker_delete);
}

void apply_finished_profile_revision(const UiHandlerContext& context) {
  std::optional<FinishedProfileRevision> finished;
  {
    auto held = context.values.finished_profile_revision->lock_or_fatal(
        "finished profile revision poisoned");
    finished.swap(*held);
  }
  if (!finished) return;
  auto revision = lock_config_profile_revision(*context.state.config_profile_revision);
  revision->id = finished->revision.id;
  revision->revision = finished->revision.revision;
}

void push_profile_rows(QuickAccessWindowModel& window, const config::ConfigProfiles& profiles) {
  kind::TextList ids;
  ids.reserve(profiles.profiles.size());
  for (const config::ConfigProfile& profile : profiles.profiles) ids.push_back(profile.id);
  window.set_profile_rows(std::move(ids));
  const config::ConfigProfile* active =
      config::find_config_profile(profiles, profiles.active_profile);
  window.set_current_profile_name(active ? active->id : profiles.active_profile);
  window.set_max_profiles(static_cast<kind::Int>(config::k_max_profiles));
}

}  // namespace zavo::ui::shell
