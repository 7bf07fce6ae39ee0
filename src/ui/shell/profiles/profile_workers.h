#pragma once
// The four profile actions of the profile section: create, switch, rename and delete. The handler
// checks and marks the action on the UI thread and hands the store work to a short-lived worker
// thread; the worker changes the profile store, lists it and posts the result back to the UI
// loop, where the rows, the remembered revision and, for a new active profile, the drafts follow.
#include <string_view>

#include "config/model.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/context.h"
#include "ui/shell/core/ui_loop.h"

namespace zavo::ui::shell {

// Each drops the request without a word while an earlier profile action is still busy. New names
// are trimmed of surrounding white space; profile ids from the rows pass unchanged.
void handle_create_profile(const WeakWindow& window, const UiHandlerContext& context,
                           std::string_view name);
void handle_switch_profile(const WeakWindow& window, const UiHandlerContext& context,
                           std::string_view id);
void handle_rename_profile(const WeakWindow& window, const UiHandlerContext& context,
                           std::string_view id, std::string_view new_name);
void handle_delete_profile(const WeakWindow& window, const UiHandlerContext& context,
                           std::string_view id);

// For the shutdown save: the revision of a create, or of a rename of the active profile, whose
// worker finished but whose result still waits in the ended loop. Switches and deletions waiting
// there are not run.
void apply_finished_profile_revision(const UiHandlerContext& context);

// Shows a profile store: its ids in store order, the active profile's stored id as the current
// one (the rows compare bytes, so the spelling the store gives the profile itself is the one
// that matches its row).
void push_profile_rows(QuickAccessWindowModel& window, const config::ConfigProfiles& profiles);

}  // namespace zavo::ui::shell
