#pragma once
// The stored configuration brought back into the UI: on a reload signal from the console, after
// a profile switch or a deletion of the active profile, and for a reload that waited for the
// mapping to stop. A reload replaces the drafts with the stored active profile's groups (what a
// group's current run reported survives, matched by group id), selects the stored selection and
// remembers the profile's revision for the next save. Everything runs on the UI loop.
#include <memory>

#include "config/signals.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/context.h"
#include "ui/shell/core/ui_loop.h"

namespace zavo::ui::shell {

// Reloads the active profile into the presenter state and the window; false (and nothing
// changed but the error line) when the store could not be read.
bool apply_config_reload(const WeakWindow& window, const UiHandlerContext& context);

// While the store was busy at the window's last load: loads it on the next turn of the loop, as
// a reload does. Nothing once it has loaded.
void request_store_load(const UiHandlerContext& context);

// After the stored active profile changed: reloads now while no mapping runs or is busy, else
// stops the mapping and leaves the reload, and a start with the new groups, to the status that
// shows the mapping stopped.
void apply_or_defer_profile_change(const WeakWindow& window, const UiHandlerContext& context);

// What the reload listener's signals reach on the UI loop. The UI run holds it as long as the
// window: the listener holds it weakly.
class ShellConfigReload final : public config::ConfigReloadTarget {
 public:
  // Made on the UI thread.
  ShellConfigReload(const std::shared_ptr<QuickAccessWindowModel>& window,
                    UiHandlerContext context);

  bool mapping_active() override;
  void apply_config_reload() override;
  void mark_reload_pending() override;

 private:
  WeakWindow window_;
  UiHandlerContext context_;
};

// The context the reload listener hands to the UI loop with every signal; made on the UI thread.
config::ConfigReloadContext make_config_reload_context(
    const std::shared_ptr<ShellConfigReload>& target, const UiHandlerContext& context);

}  // namespace zavo::ui::shell
