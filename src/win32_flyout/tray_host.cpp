#include "win32_flyout/tray_host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "base/text.h"
#include "diagnostics/log.h"
#include "platform/errors.h"

namespace zavo::win32_flyout {
namespace {

using diagnostics::Level;
using platform::WindowHandle;

std::atomic<WindowHandle> g_host_window{0};

// What a process registers once, kept with its window manager; and the running host, as Windows
// would keep it in the window's user data: empty until the host is complete, and emptied first
// thing in its teardown.
struct TrayRegistrations {
  std::atomic<bool> class_registered{false};
  std::atomic<std::uint32_t> taskbar_created{0};
  std::atomic<std::uint32_t> open_request{0};
  std::mutex host_mutex;
  WindowHandle window = 0;
  TrayHost* host = nullptr;
};
TrayRegistrations& registrations(platform::WindowManager& windows) {
  return windows.kept<TrayRegistrations>();
}

TrayHost* host_of(platform::WindowManager& windows, WindowHandle window) {
  TrayRegistrations& kept = registrations(windows);
  std::lock_guard<std::mutex> held(kept.host_mutex);
  return kept.window == window ? kept.host : nullptr;
}

void set_host(platform::WindowManager& windows, WindowHandle window, TrayHost* host) {
  TrayRegistrations& kept = registrations(windows);
  std::lock_guard<std::mutex> held(kept.host_mutex);
  kept.window = window;
  kept.host = host;
}

std::string failed(std::string_view call, platform::Win32Error error) {
  return std::string(call) + " failed: " + platform::win32_error_text(error);
}

platform::NotifyIconData icon_identity(const TrayHost& host) {
  platform::NotifyIconData data;
  data.window = host.window;
  data.id = k_tray_icon_id;
  return data;
}

platform::NotifyIconData icon_data(const TrayHost& host, std::string_view tooltip) {
  platform::NotifyIconData data = icon_identity(host);
  data.flags = platform::k_nif_message | platform::k_nif_icon | platform::k_nif_tip |
               platform::k_nif_showtip;
  data.callback_message = k_wm_tray_icon;
  data.icon = host.icon;
  data.tip = tray_tip_units(tooltip);
  return data;
}

// With the cell's lock held: the meter placed with the cell's values, and the tooltip.
std::string place_meter_and_tooltip(TrayHost& host, const TrayStatus& status) {
  create_taskbar_meter(host.platform, host.meter, status.values);
  return tray_tooltip_text(status.headline, status.values);
}

void start_maintenance_timer(TrayHost& host, std::uint32_t delay_ms, const char* purpose) {
  if (!host.platform.window_manager->set_timer(host.window, k_maintenance_timer, delay_ms)) {
    diagnostics::log_event_fmt(Level::Error, "tray", "maintenance-timer-failed", std::nullopt,
                               "purpose=", purpose, " delay_ms=", delay_ms);
  }
}

void stop_maintenance_timer(TrayHost& host) {
  (void)host.platform.window_manager->kill_timer(host.window, k_maintenance_timer);
}

void hand_to_sink(TrayHost& host, TrayAction action) {
  if (host.sink) host.sink(action);
}

// The screen centre of a rectangle, dividing with truncation toward zero.
platform::ScreenPoint centre(const platform::ScreenRect& rect) {
  return {rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2};
}

void on_icon_event(TrayHost& host, std::uintptr_t wparam, std::intptr_t lparam) {
  const auto word = static_cast<std::uint32_t>(lparam);
  if ((word >> 16 & 0xFFFF) != k_tray_icon_id) return;
  const std::uint32_t event = word & 0xFFFF;
  if (event == platform::k_nin_select || event == platform::k_nin_keyselect) {
    diagnostics::log_event_fmt(Level::Debug, "tray", "action", std::nullopt,
                               "toggle event=", hex16(static_cast<std::uint16_t>(event)));
    hand_to_sink(host, TrayAction::Toggle);
  } else if (event == platform::k_wm_contextmenu) {
    diagnostics::log_event_fmt(Level::Debug, "tray", "action", std::nullopt,
                               "context-menu event=", hex16(static_cast<std::uint16_t>(event)));
    platform::ScreenPoint at;
    if (auto rect = host.platform.tray->notify_icon_rect(host.window, k_tray_icon_id)) {
      at = centre(*rect);
    } else {
      // The anchor point the shell put in wParam: signed low and high words.
      at = {static_cast<std::int16_t>(wparam & 0xFFFF),
            static_cast<std::int16_t>(wparam >> 16 & 0xFFFF)};
    }
    show_tray_menu(host, at.x, at.y);
  }
}

std::intptr_t host_message(TrayHost& host, std::uint32_t message, std::uintptr_t wparam,
                           std::intptr_t lparam, bool& handled) {
  handled = true;
  switch (message) {
    case k_wm_tray_icon:
      on_icon_event(host, wparam, lparam);
      return 0;
    case k_wm_tray_status:
      update_tray_icon(host, "status-update");
      return 0;
    case k_wm_tray_toggle:
      hand_to_sink(host, TrayAction::Toggle);
      return 0;
    case k_wm_tray_menu:
      if (auto rect = taskbar_meter_rect(*host.platform.window_manager)) {
        show_tray_menu(host, rect->left, rect->top);
      }
      return 0;
    case platform::k_wm_timer:
      if (wparam == k_maintenance_timer) {
        tray_health_check(host);
      } else if (wparam == k_meter_timer) {
        MeterValues values;
        {
          auto status = host.status->lock();
          values = status->values;
        }
        create_taskbar_meter(host.platform, host.meter, values);
      }
      return 0;
    default:
      break;
  }
  TrayRegistrations& kept = registrations(*host.platform.window_manager);
  if (message != 0 && message == kept.open_request.load()) {
    diagnostics::log_event(Level::Debug, "tray", "action", std::nullopt, "external open request");
    hand_to_sink(host, TrayAction::Open);
    return 0;
  }
  if (message != 0 && message == kept.taskbar_created.load()) {
    diagnostics::log_event(Level::Info, "tray", "taskbar-created", std::nullopt,
                           "Explorer notification area was recreated; registering tray icon again");
    register_tray_icon(host, "taskbar-created");
    return 0;
  }
  handled = false;
  return 0;
}

Result<std::uint32_t, platform::Win32Error> registered_message(platform::WindowManager& windows,
                                                               std::atomic<std::uint32_t>& stored,
                                                               const char* name) {
  if (const std::uint32_t known = stored.load(); known != 0) return known;
  auto id = windows.register_window_message(name);
  if (!id) return fail(id.error());
  stored.store(*id);
  return *id;
}

}  // namespace

std::string tray_tooltip_text(std::string_view headline, const MeterValues& values) {
  return "ZAVO \xC2\xB7 " + std::string(headline) + " \xC2\xB7 " + meter_text(values);
}

std::array<char16_t, platform::k_notify_tip_units> tray_tip_units(std::string_view text) {
  std::array<char16_t, platform::k_notify_tip_units> tip{};
  const std::u16string units = utf8_to_utf16(text);
  std::copy_n(units.begin(), std::min(units.size(), tip.size() - 1), tip.begin());
  return tip;
}

std::intptr_t tray_host_wndproc(platform::WindowManager& windows, WindowHandle window,
                                std::uint32_t message, std::uintptr_t wparam,
                                std::intptr_t lparam) {
  if (TrayHost* host = host_of(windows, window)) {
    bool handled = false;
    const std::intptr_t result = host_message(*host, message, wparam, lparam, handled);
    if (handled) return result;
  }
  return windows.default_window_procedure(window, message, wparam, lparam);
}

Result<std::unique_ptr<TrayHost>, std::string> create_tray_icon(platform::Platform& platform,
                                                                TrayActionSink sink,
                                                                const SvgRasterizer& rasterize) {
  platform::WindowManager& windows = *platform.window_manager;
  platform::Tray& tray = *platform.tray;
  auto module = windows.module_handle();
  if (!module) return fail(failed("GetModuleHandleW", module.error()));

  TrayRegistrations& kept = registrations(windows);
  if (!kept.class_registered.load()) {
    auto registered = windows.register_class(
        {k_tray_host_class, 0,
         [&windows](WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                    std::intptr_t lparam) {
           return tray_host_wndproc(windows, window, message, wparam, lparam);
         },
         *module});
    if (!registered) return fail(failed("RegisterClassW", registered.error()));
    kept.class_registered.store(true);
  }
  auto taskbar_created =
      registered_message(windows, kept.taskbar_created, k_taskbar_created_message);
  if (!taskbar_created) return fail(failed("RegisterWindowMessageW", taskbar_created.error()));
  auto open_request = register_tray_open_message(windows);
  if (!open_request) return fail(failed("RegisterWindowMessageW", open_request.error()));

  auto created =
      windows.create_window({platform::k_ws_ex_noactivate | platform::k_ws_ex_toolwindow,
                             k_tray_host_class, "", platform::k_ws_popup, 0, 0, 0, 0, 0, *module});
  if (!created) return fail(failed("CreateWindowExW", created.error()));
  const WindowHandle window = *created;

  for (const std::uint32_t message : {*taskbar_created, k_wm_tray_icon, *open_request}) {
    if (auto allowed = windows.allow_message(window, message, platform::k_msgflt_allow); !allowed) {
      (void)windows.destroy_window(window);
      return fail(failed("ChangeWindowMessageFilterEx", allowed.error()));
    }
  }

  auto icon = make_tray_icon(tray, rasterize);
  if (!icon) {
    (void)windows.destroy_window(window);
    return fail(icon.error());
  }

  auto menu = tray.create_popup_menu();
  if (!menu) {
    (void)tray.destroy_icon(*icon);
    (void)windows.destroy_window(window);
    return fail(failed("CreatePopupMenu", menu.error()));
  }
  struct Item {
    std::uint32_t flags;
    std::uintptr_t id;
    const char* text;
  };
  for (const Item& item :
       {Item{platform::k_mf_string, k_menu_open, "Open ZAVO"},
        Item{platform::k_mf_separator, 0, ""}, Item{platform::k_mf_string, k_menu_exit, "Exit"}}) {
    if (auto appended = tray.append_menu(*menu, item.flags, item.id, item.text); !appended) {
      (void)tray.destroy_menu(*menu);
      (void)tray.destroy_icon(*icon);
      (void)windows.destroy_window(window);
      return fail(failed("AppendMenuW", appended.error()));
    }
  }

  auto host = std::make_unique<TrayHost>(platform, std::move(sink));
  host->window = window;
  host->icon = *icon;
  host->menu = *menu;
  host->status = std::make_shared<TrayStatusCell>(windows);
  host->status->lock()->host_window = window;
  host->meter.state.host_window = window;

  set_host(windows, window, host.get());
  g_host_window.store(window);
  // Other processes find the host from here on and post it the open request. A failure drops
  // the host, whose teardown undoes all of the above.
  if (auto shared = windows.share_window(window); !shared) {
    return fail(failed("Sharing the tray host window", shared.error()));
  }
  register_tray_icon(*host, "startup");
  create_taskbar_meter(platform, host->meter, MeterValues{});
  (void)windows.set_timer(window, k_meter_timer, k_meter_timer_ms);
  return host;
}

void register_tray_icon(TrayHost& host, const char* reason) {
  stop_maintenance_timer(host);
  host.reason = reason;
  host.retry_count = 0;
  host.registered = false;
  host.recovery_warned = false;
  (void)host.platform.tray->notify_icon(platform::k_nim_delete, icon_identity(host));
  if (!add_tray_icon(host, 1)) schedule_tray_retry(host);
}

bool add_tray_icon(TrayHost& host, std::uint64_t attempt) {
  std::string tooltip;
  {
    auto status = host.status->lock();
    tooltip = place_meter_and_tooltip(host, *status);
  }
  platform::Tray& tray = *host.platform.tray;
  if (!tray.notify_icon(platform::k_nim_add, icon_data(host, tooltip))) {
    diagnostics::log_event_fmt(Level::Warn, "tray", "registration-failed", std::nullopt,
                               "reason=", host.reason, " attempt=", attempt);
    return false;
  }
  platform::NotifyIconData version = icon_identity(host);
  version.version = platform::k_notifyicon_version_4;
  if (!tray.notify_icon(platform::k_nim_setversion, version)) {
    diagnostics::log_event_fmt(Level::Warn, "tray", "set-version-failed", std::nullopt,
                               "reason=", host.reason, " attempt=", attempt);
    (void)tray.notify_icon(platform::k_nim_delete, icon_identity(host));
    return false;
  }
  host.registered = true;
  host.retry_count = 0;
  diagnostics::log_event_fmt(Level::Info, "tray", "ready", std::nullopt,
                             "native tray icon registered reason=", host.reason,
                             " attempt=", attempt);
  start_maintenance_timer(host, k_health_check_ms, "health-check");
  return true;
}

void schedule_tray_retry(TrayHost& host) {
  static constexpr std::array<std::uint32_t, 6> k_fast_delays{250, 500, 1000, 2000, 4000, 8000};
  std::uint32_t delay = 30000;
  if (host.retry_count < k_fast_delays.size()) {
    delay = k_fast_delays[host.retry_count];
    ++host.retry_count;
  } else if (!host.recovery_warned) {
    diagnostics::log_event_fmt(Level::Warn, "tray", "registration-recovery-loop", std::nullopt,
                               "reason=", host.reason, " fast_attempts=", 7, " retry_ms=", delay);
    host.recovery_warned = true;
  }
  start_maintenance_timer(host, delay, "registration-retry");
}

void tray_health_check(TrayHost& host) {
  if (host.registered) {
    update_tray_icon(host, "health-check");
    return;
  }
  stop_maintenance_timer(host);
  if (!add_tray_icon(host, host.retry_count + 1)) schedule_tray_retry(host);
}

void update_tray_icon(TrayHost& host, const char* reason) {
  if (!host.registered) return;
  std::string tooltip;
  {
    auto status = host.status->lock();
    tooltip = place_meter_and_tooltip(host, *status);
  }
  if (!host.platform.tray->notify_icon(platform::k_nim_modify, icon_data(host, tooltip))) {
    diagnostics::log_event_fmt(Level::Warn, "tray", "icon-update-failed", std::nullopt,
                               "reason=", reason,
                               "; tray icon is unavailable; registering it again");
    register_tray_icon(host, reason);
  }
}

void show_tray_menu(TrayHost& host, std::int32_t x, std::int32_t y) {
  platform::WindowManager& windows = *host.platform.window_manager;
  platform::Tray& tray = *host.platform.tray;
  (void)windows.set_foreground_window(host.window);
  const std::uint32_t command = tray.track_popup_menu(
      host.menu,
      platform::k_tpm_returncmd | platform::k_tpm_bottomalign | platform::k_tpm_rightbutton, x, y,
      host.window);
  (void)tray.notify_icon(platform::k_nim_setfocus, icon_identity(host));
  (void)windows.post_message(host.window, platform::k_wm_null, 0, 0);
  if (command == k_menu_open) {
    diagnostics::log_event(Level::Debug, "tray", "menu", std::nullopt, "open");
    hand_to_sink(host, TrayAction::Open);
  } else if (command == k_menu_exit) {
    diagnostics::log_event(Level::Info, "tray", "menu", std::nullopt, "exit");
    hand_to_sink(host, TrayAction::Quit);
  }
}

void destroy_tray_icon(TrayHost& host) {
  platform::WindowManager& windows = *host.platform.window_manager;
  platform::Tray& tray = *host.platform.tray;
  {
    auto status = host.status->lock();
    status->host_window = 0;
    (void)windows.kill_timer(host.window, k_maintenance_timer);
    (void)windows.kill_timer(host.window, k_meter_timer);
    (void)tray.notify_icon(platform::k_nim_delete, icon_identity(host));
    set_host(windows, 0, nullptr);
    (void)tray.destroy_menu(host.menu);
    (void)windows.destroy_window(host.window);
    (void)tray.destroy_icon(host.icon);
  }
  WindowHandle expected = host.window;
  g_host_window.compare_exchange_strong(expected, 0);
  destroy_taskbar_meter(host.platform, host.meter);
  host.status.reset();
  host.sink = nullptr;
  host.window = 0;
}

TrayHost::~TrayHost() {
  if (window != 0) destroy_tray_icon(*this);
}

WindowHandle tray_host_window() {
  return g_host_window.load();
}

std::uint32_t taskbar_created_message_id(platform::WindowManager& windows) {
  return registrations(windows).taskbar_created.load();
}

std::uint32_t tray_open_message_id(platform::WindowManager& windows) {
  return registrations(windows).open_request.load();
}

Result<std::uint32_t, platform::Win32Error> register_tray_open_message(
    platform::WindowManager& windows) {
  return registered_message(windows, registrations(windows).open_request, k_tray_open_message);
}

}  // namespace zavo::win32_flyout
