/*
 * Connects the window's callbacks to the handler functions for the main view, its pages, the
 * mapping groups and the profiles. A local copy of the context is completed first, with the weak
 * window handle and, if the caller gave none, a function that applies profile changes. The lambdas
 * then copy that context, so they depend neither on the caller's object nor on this function's
 * locals. They hold no logic of their own: arguments are passed on as they come.
 */
#include "ui/shell/handlers.h"

#include <utility>

#include "ui/shell/core/navigation.h"
#include "ui/shell/drafts/group_drafts.h"
#include "ui/shell/main_view/display_choices.h"
#include "ui/shell/main_view/start_requests.h"
#include "ui/shell/pages/displays_page.h"
#include "ui/shell/pages/manual_reference_form.h"
#include "ui/shell/pages/outside_actions.h"
#include "ui/shell/pages/rendering_page.h"
#include "ui/shell/pages/stream_screen_form.h"
#include "ui/shell/profiles/config_reload.h"
#include "ui/shell/profiles/profile_actions.h"
#include "ui/shell/profiles/profile_workers.h"

namespace zavo::ui::shell {

// `shared_window` must not be null, as it is dereferenced at once. The plain reference serves only
// the setter calls below; nothing that outlives this function captures it.
void register_ui_handlers(const std::shared_ptr<QuickAccessWindowModel>& shared_window,
                          const UiHandlerContext& shared_context) {
  QuickAccessWindowModel& window = *shared_window;
  // The window stores these callbacks, so a shared pointer captured in them would make the window
  // own itself and it would never be freed.
  const WeakWindow w(shared_window);
  UiHandlerContext context = shared_context;
  // Must come before the first lambda, because a capture copies the context as it is at that
  // moment. The delayed busy release after a save, for one, takes its window from here.
  context.window = w;
  if (!context.apply_profile_change) {
    // Carried by every profile worker: the loop only weakly, so that a worker whose loop ended
    // sees it gone and a result waiting in the loop's queue does not keep the loop alive.
    UiHandlerContext applying = context;
    // The copied context holds the loop strongly, which would defeat the weak pointer captured
    // beside it. The copy is also made while `apply_profile_change` is still empty, so the context
    // handed on below carries no such function.
    applying.loop.reset();
    context.apply_profile_change =
        [w, applying = std::move(applying),
         loop = std::weak_ptr<UiLoop>(context.loop)](QuickAccessWindowModel&) {
          // Each call works on a fresh copy and puts the loop back for that call. `lock` gives
          // null when the loop has ended or when there was none from the start.
          UiHandlerContext now = applying;
          now.loop = loop.lock();
          apply_or_defer_profile_change(w, now);
        };
  }
  // Shared by the displays and diagnostics pages, which both return straight to the main view.
  auto back = [w, context] { handle_back_to_main_view(w, context); };

  // Run controls and the login switch.
  window.on_hide_window([w, context] { handle_hide_window(w, context); });
  window.on_start_mapping_requested([w, context] { handle_start_mapping(w, context); });
  // Stop and restart capture no separate window handle; the context carries one in
  // `context.window`.
  window.on_stop_mapping_clicked([context] { handle_stop_mapping(context); });
  window.on_restart_mapping([context] { handle_restart_mapping(context); });
  window.on_open_display_settings_clicked(
      [w, context] { handle_open_display_settings(w, context); });
  window.on_open_sunshine_web_panel_clicked(
      [w, context] { handle_open_sunshine_web_panel(w, context); });
  window.on_auto_map_on_login_toggled(
      [w, context](kind::Flag enabled) { handle_set_map_on_login(w, context, enabled); });
  // Reference and mapping choices.
  window.on_rendering_settings_changed(
      [w, context] { handle_rendering_settings_changed(w, context); });
  window.on_target_screen_selected([w, context] { handle_target_screen_selected(w, context); });
  window.on_mapping_choice_changed([w, context] { handle_mapping_choice_changed(w, context); });
  window.on_manual_reference_edited([w, context] { handle_manual_reference_edited(w, context); });
  window.on_group_geometry_edited([w, context] { handle_group_geometry_edited(w, context); });
  window.on_open_manual_reference_page(
      [w, context] { handle_open_manual_reference_page(w, context); });
  // The two form pages, this one and the stream-only screen, leave through the same handler and
  // not through `back`.
  window.on_manual_reference_back([w, context] { handle_leave_form_page(w, context); });
  window.on_manual_reference_preset_picked(
      [w, context] { handle_manual_reference_preset_picked(w, context); });
  window.on_save_manual_reference([w, context] { handle_save_manual_reference(w, context); });
  // The stream-only screen.
  window.on_open_stream_screen_page([w, context] { handle_open_stream_screen_page(w, context); });
  window.on_stream_screen_back([w, context] { handle_leave_form_page(w, context); });
  window.on_stream_screen_edited([w, context] { handle_stream_screen_edited(w, context); });
  window.on_save_stream_screen([w, context] { handle_save_stream_screen(w, context); });
  // The displays page.
  window.on_open_displays_page([w, context] { handle_open_displays_page(w, context); });
  window.on_displays_back(back);
  // The row and the values arrive with each call; only the handle and the context are captured.
  // The text is a reference to the caller's string, so a handler that needs it after the call has
  // to copy it.
  window.on_set_display_row_value(
      [w, context](kind::Int row, const kind::Text& diagonal, kind::Int aspect) {
        handle_set_display_row_value(w, context, row, diagonal, aspect);
      });
  window.on_clear_display_row_value(
      [w, context](kind::Int row) { handle_clear_display_row_value(w, context, row); });
  window.on_set_display_row_refresh([w, context](kind::Int row, const kind::Text& refresh) {
    handle_set_display_row_refresh(w, context, row, refresh);
  });
  window.on_reread_display_edid([w, context] { handle_reread_display_edid(w, context); });
  window.on_save_display_settings([w, context] { handle_save_display_settings(w, context); });
  // Mapping groups.
  window.on_select_mapping_group(
      [w, context](kind::Int index) { handle_select_mapping_group(w, context, index); });
  // Select and remove pass an index, this one a direction. None of them is checked against the
  // number of groups here.
  window.on_step_mapping_group(
      [w, context](kind::Int direction) { handle_step_mapping_group(w, context, direction); });
  window.on_add_mapping_group([w, context] { handle_add_mapping_group(w, context); });
  window.on_confirm_remove_mapping_group(
      [w, context](kind::Int index) { handle_remove_mapping_group(w, context, index); });
  // Diagnostics.
  window.on_open_diagnostics_page([w, context] { handle_show_diagnostics(w, context); });
  window.on_diagnostics_back(back);
  window.on_open_log_folder_clicked([w, context] { handle_open_log_folder(w, context); });
  // Profiles.
  window.on_create_profile(
      [w, context](const kind::Text& name) { handle_create_profile(w, context, name); });
  window.on_rename_profile([w, context](const kind::Text& id, const kind::Text& new_name) {
    handle_rename_profile(w, context, id, new_name);
  });
  window.on_delete_profile(
      [w, context](const kind::Text& id) { handle_delete_profile(w, context, id); });
  window.on_switch_profile(
      [w, context](const kind::Text& id) { handle_switch_profile(w, context, id); });
  // The launch intro, the project home page and the profile folder.
  window.on_dismiss_launch_intro([w, context] { handle_dismiss_launch_intro(w, context); });
  window.on_open_project_home_page_clicked(
      [w, context] { handle_open_project_home_page(w, context); });
  window.on_open_profile_folder_clicked([w, context] { handle_open_profile_folder(w, context); });
}

}  // namespace zavo::ui::shell
