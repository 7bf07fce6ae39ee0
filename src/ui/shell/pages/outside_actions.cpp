#include "ui/shell/pages/outside_actions.h"

#include <optional>
#include <utility>

#include "base/text.h"
#include "config/store_paths.h"
#include "diagnostics/log.h"
#include "diagnostics/report.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "ui/shell/core/failure.h"
#include "ui/shell/core/navigation.h"
#include "ui/shell/core/presenter_state.h"
#include "ui/shell/main_view/status_refresh.h"

namespace zavo::ui::shell {
namespace {

using diagnostics::Level;

// Where a desktop without a Windows folder keeps its opener of folders and addresses.
constexpr std::string_view k_desktop_openers[] = {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open",
                                                  "/bin/xdg-open"};

// Always by full path: the tray may run elevated, and a program found by search could be a
// planted one.
std::optional<std::string> explorer_program(platform::Platform& platform) {
  if (auto windows = platform.environment->windows_directory(); windows && !windows->empty())
    return platform.files->join(*windows, "explorer.exe");
  for (std::string_view opener : k_desktop_openers) {
    if (platform.files->exists(opener)) return std::string(opener);
  }
  return std::nullopt;
}

// One start of explorer.exe with `argument`; `what` names the attempt in the failure text.
Status<> start_explorer(platform::Platform& platform, std::string argument, std::string_view what) {
  const auto program = explorer_program(platform);
  auto started = program ? platform.processes->start_detached(*program, {std::move(argument)})
                         : Status<platform::Win32Error>(fail(platform::k_error_file_not_found));
  if (!started)
    return fail("Couldn\u2019t " + std::string(what) + ": " +
                platform::os_error_text(started.error()));
  return {};
}

// Where a failed start is shown: as the status line's error, which stays until replaced, or as
// an error line that clears itself.
enum class ErrorLine { Lasting, Passing };

// Logs the failure and shows it on `line`.
void show_start_failure(const WeakWindow& window, const UiHandlerContext& context,
                        std::string_view stage, std::string error, ErrorLine line) {
  auto shown = window.get();
  if (!shown) return;
  diagnostics::log_event(Level::Warn, "ui", stage, std::nullopt, error);
  if (line == ErrorLine::Lasting) {
    show_failure(*shown, {}, std::move(error));
  } else {
    show_action_error(window, context.loop, context.values.error_generation, std::move(error), {},
                      settle_after_error_line(context.state));
  }
}

// A handler whose control starts one outside program: acts only while the window exists and
// there is a machine to start on.
void run_outside_action(const WeakWindow& window, const UiHandlerContext& context,
                        Status<> (*action)(platform::Platform&), std::string_view stage,
                        ErrorLine line) {
  if (!window.get()) return;
  if (!context.platform) return;  // nothing to start on (a shell without a machine)
  if (auto opened = action(*context.platform); !opened)
    show_start_failure(window, context, stage, std::move(opened.error()), line);
}

}  // namespace

Status<> open_project_home_page(platform::Platform& platform) {
  return start_explorer(platform, std::string(k_project_home_page), "open the ZAVO repository");
}

Status<> open_sunshine_web_panel(platform::Platform& platform, std::uint16_t port) {
  if (port == UINT16_MAX) return fail("The Sunshine Web port is outside the valid range");
  const std::uint32_t web_port = std::uint32_t{port} + 1;
  return start_explorer(platform, "https://localhost:" + to_decimal(web_port) + "/",
                        "open the Sunshine Web panel");
}

Status<> open_display_settings(platform::Platform& platform) {
  return start_explorer(platform, "ms-settings:display", "open Windows display settings");
}

Status<> open_profile_folder(platform::Platform& platform) {
  auto path = config::config_file_path(platform, config::k_profiles_file_name);
  if (!path) return fail("Couldn\u2019t locate the profile folder: " + path.error());
  auto folder = platform.files->parent(*path);
  if (!folder || folder->empty()) return fail("Couldn\u2019t locate the profile folder");
  std::string argument =
      platform.files->is_regular_file(*path) ? "/select," + *path : std::move(*folder);
  return start_explorer(platform, std::move(argument), "open the profile folder");
}

void handle_open_project_home_page(const WeakWindow& window, const UiHandlerContext& context) {
  run_outside_action(window, context, open_project_home_page, "open-project-home",
                     ErrorLine::Lasting);
}

void handle_open_profile_folder(const WeakWindow& window, const UiHandlerContext& context) {
  run_outside_action(window, context, open_profile_folder, "open-profile-directory",
                     ErrorLine::Lasting);
}

void handle_open_display_settings(const WeakWindow& window, const UiHandlerContext& context) {
  run_outside_action(window, context, open_display_settings, "open-display-settings",
                     ErrorLine::Passing);
}

void handle_open_sunshine_web_panel(const WeakWindow& window, const UiHandlerContext& context) {
  if (!window.get()) return;
  std::optional<std::uint16_t> port;
  {
    auto drafts = lock_group_drafts(*context.state.group_drafts);
    const std::size_t selected = selected_position(context.state);
    if (selected < drafts->drafts.size()) {
      // The same condition as the window's "Open Sunshine" label.
      if (const GroupDraft& draft = drafts->drafts[selected]; draft.sunshine_web_ready())
        port = draft.sunshine_port;
    }
    if (!port) {
      show_action_error(window, context.loop, context.values.error_generation,
                        "This Sunshine instance is not ready yet", "open-sunshine-panel",
                        settle_after_error_line(context.state));
      return;
    }
  }
  if (!context.platform) return;
  if (auto opened = open_sunshine_web_panel(*context.platform, *port); !opened)
    show_start_failure(window, context, "open-sunshine-panel", std::move(opened.error()),
                       ErrorLine::Passing);
}

void handle_open_log_folder(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  // A stale error goes as the folder opens.
  shown->set_last_error_text("");
  if (!context.platform) return;
  if (auto opened = diagnostics::open_log_folder(*context.platform); !opened) {
    diagnostics::log_event(Level::Warn, "ui", "open-log-folder", std::nullopt, opened.error());
    shown->set_last_error_text(std::move(opened.error()));
  }
}

void handle_show_diagnostics(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  if (context.platform) diagnostics::build_diagnostic_report(*context.platform, *shown);
  shown->set_current_page(static_cast<kind::Int>(QuickAccessPage::Diagnostics));
  schedule_flyout_refresh(window, context);
}

}  // namespace zavo::ui::shell
