/*
 * Turns the resolved drafts into one app config and stores it against the profile revision the UI
 * holds, then moves that revision forward so that the next save matches. A save takes its own
 * number from the shared profile action counter and sets the busy flag; the flag's later release
 * compares that number with the counter. The revision lock is held briefly for the read and again
 * for the write back, not across the store call.
 */
#include "ui/shell/drafts/profile_save.h"

#include <chrono>
#include <string>

#include "config/profile_operations.h"
#include "config/store_paths.h"
#include "ui/shell/drafts/form_values.h"

namespace zavo::ui::shell {

namespace {

constexpr std::chrono::milliseconds k_busy_release_delay{800};

// May run from the loop's timer, when the window is gone or a newer action owns the flag: if
// action 4 ends after 5 began, the counter reads 5 and the flag stays set.
void clear_profile_busy(const WeakWindow& window, std::uint64_t action) {
  auto shown = window.get();
  if (shown && profile_action_generation.load() == action) shown->set_profile_action_busy(false);
}

}  // namespace

void release_profile_busy(const WeakWindow& window, const std::shared_ptr<UiLoop>& loop,
                          std::uint64_t action, bool delayed) {
  if (!delayed) {
    clear_profile_busy(window, action);
    return;
  }
  if (loop)
    loop->single_shot(k_busy_release_delay,
                      [window, action] { clear_profile_busy(window, action); });
}

namespace {

Status<> save_into_store(QuickAccessWindowModel& window, const UiHandlerContext& context,
                         const std::vector<ResolvedGroup>& groups, std::size_t selected) {
  // A save function in the context replaces the store altogether, with no revision check and no
  // busy flag.
  if (context.save_drafts) return context.save_drafts(groups, selected);
  if (!context.platform) return {};  // no store to write (a shell without a machine)

  config::AppConfig app;
  app.version = config::k_app_config_version;
  for (const ResolvedGroup& group : groups) {
    app.groups.push_back(group_config_from_resolved_group(group));
  }
  // An empty list fails here as well (0 >= 0). The busy flag is not set yet, so this return has
  // nothing to undo.
  if (selected >= groups.size()) return fail("The selected mapping group no longer exists");
  app.selected_group_id = groups[selected].group.id;
  config::ConfigProfileRevision expected;
  {
    auto revision = lock_config_profile_revision(*context.state.config_profile_revision);
    expected = {revision->id, revision->revision};
  }
  // `fetch_add` returns the old count, so a counter at 4 becomes 5 and this action is 5.
  const std::uint64_t action = profile_action_generation.fetch_add(1) + 1;
  window.set_profile_action_busy(true);

  Result<config::ConfigProfile> saved = [&]() -> Result<config::ConfigProfile> {
    auto paths = config::config_store_paths(*context.platform);
    if (!paths) return fail(paths.error());
    return config::save_active_config(*context.platform, *paths, expected, std::move(app));
  }();
  if (!saved) {
    window.set_profile_action_busy(false);
    return fail(std::move(saved.error()));
  }
  {
    // The next save is compared with these values; with the old ones kept, it would be refused as
    // if the profile had changed elsewhere.
    auto revision = lock_config_profile_revision(*context.state.config_profile_revision);
    revision->id = saved->id;
    revision->revision = saved->revision;
  }
  release_profile_busy(context.window, context.loop, action, true);
  return {};
}

}  // namespace

Status<> save_drafts_to_active_profile(QuickAccessWindowModel& window,
                                       const UiHandlerContext& context,
                                       const std::vector<ResolvedGroup>& groups,
                                       std::size_t selected) {
  Status<> saved = save_into_store(window, context, groups, selected);
  // The save status reads "Not saved" from a refusal until a save goes through.
  if (saved) window.set_last_save_failed(false);
  return saved;
}

}  // namespace zavo::ui::shell
