/*
 * Keeps a notification icon, its popup menu and a taskbar meter running behind one hidden window,
 * and turns clicks into actions for the caller's sink. `create_tray_icon` builds the parts in
 * dependency order and publishes the finished host under its window handle; the window procedure
 * then looks the host up for each message and hands it to `on_message`. The maintenance timer
 * serves health checks while the icon is registered and retries while it is not; the meter timer
 * refreshes the meter and the window's sharing. The host pointer is guarded by a mutex in the
 * registrations, the displayed headline and values by the status cell's own lock.
 */
#include "win32_flyout/tray_host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "base/text.h"
#include "diagnostics/log.h"
#include "win32_flyout/call_failure.h"

namespace zavo::win32_flyout {
namespace {

using diagnostics::Level;
using platform::WindowHandle;

// What a process registers once, kept with its window manager; and the running host, as Windows
// would keep it in the window's user data: empty until the host is complete, and emptied first
// thing in its teardown. `running` is the window `tray_host_window` answers, which any thread
// reads: kept here too, so that two machines in one process each keep their own.
struct TrayRegistrations {
  std::atomic<bool> class_registered{false};
  // For both message identifiers 0 means not registered yet; `registered_message` and `on_message`
  // rely on that.
  std::atomic<std::uint32_t> taskbar_created{0};
  std::atomic<std::uint32_t> open_request{0};
  std::atomic<WindowHandle> running{0};
  // Guards `window` and `host` as a pair, so a lookup cannot match one host's window with
  // another's pointer.
  std::mutex host_mutex;
  WindowHandle window = 0;
  TrayHost* host = nullptr;
};
TrayRegistrations& registrations(platform::WindowManager& windows) {
  return windows.kept<TrayRegistrations>();
}

// Answers null for a window that is not the published one, which covers messages arriving while
// `create_window` is still running. The mutex is released before the caller uses the host, so
// `on_message` can lock the status cell without holding both.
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

// The screen centre of a rectangle, dividing with truncation toward zero.
platform::ScreenPoint centre(const platform::ScreenRect& rect) {
  return {rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2};
}

Result<std::uint32_t, platform::Win32Error> registered_message(platform::WindowManager& windows,
                                                               std::atomic<std::uint32_t>& stored,
                                                               const char* name) {
  // Two callers racing past this check do no harm: Windows gives the same identifier for the same
  // name, so both store the same number.
  if (const std::uint32_t known = stored.load(); known != 0) return known;
  auto id = windows.register_window_message(name);
  if (!id) return fail(id.error());
  stored.store(*id);
  return *id;
}

}  // namespace

std::string tray_tooltip_text(std::string_view headline, const MeterValues& values) {
  // The two bytes are the UTF-8 middle dot. The space after them also ends the hex escape, which
  // would otherwise swallow a following letter from a to f.
  return "ZAVO \xC2\xB7 " + std::string(headline) + " \xC2\xB7 " + meter_text(values);
}

std::array<char16_t, platform::k_notify_tip_units> tray_tip_units(std::string_view text) {
  std::array<char16_t, platform::k_notify_tip_units> tip{};
  const std::u16string units = utf8_to_utf16(text);
  // The array starts zeroed and its last unit is never written, so the text stays terminated: 200
  // units of text are cut to 127, and an empty text leaves only zeros.
  std::copy_n(units.begin(), std::min(units.size(), tip.size() - 1), tip.begin());
  return tip;
}

std::intptr_t tray_host_wndproc(platform::WindowManager& windows, WindowHandle window,
                                std::uint32_t message, std::uintptr_t wparam,
                                std::intptr_t lparam) {
  // A handled message answers 0; anything the host declines, or that arrives when no host is
  // published for the window, gets the default treatment.
  if (TrayHost* host = host_of(windows, window)) {
    if (host->on_message(message, wparam, lparam)) return 0;
  }
  return windows.default_window_procedure(window, message, wparam, lparam);
}

Result<std::unique_ptr<TrayHost>> create_tray_icon(platform::Platform& platform,
                                                   TrayActionSink sink,
                                                   const SvgRasterizer& rasterize) {
  platform::WindowManager& windows = *platform.window_manager;
  platform::Tray& tray = *platform.tray;
  auto module = windows.module_handle();
  if (!module) return fail(failed_call_text("GetModuleHandleW", module.error()));

  TrayRegistrations& kept = registrations(windows);
  // The class outlives any single host, so a second host on the same window manager skips this
  // step. The procedure captures the window manager by reference and finds the host at each call,
  // so it holds no pointer to a particular host.
  if (!kept.class_registered.load()) {
    auto registered = windows.register_class(
        {k_tray_host_class, 0,
         [&windows](WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                    std::intptr_t lparam) {
           return tray_host_wndproc(windows, window, message, wparam, lparam);
         },
         *module});
    if (!registered) return fail(failed_call_text("RegisterClassW", registered.error()));
    kept.class_registered.store(true);
  }
  // Both identifiers are needed before the message filter below can name them.
  auto taskbar_created =
      registered_message(windows, kept.taskbar_created, k_taskbar_created_message);
  if (!taskbar_created)
    return fail(failed_call_text("RegisterWindowMessageW", taskbar_created.error()));
  auto open_request = register_tray_open_message(windows);
  if (!open_request) return fail(failed_call_text("RegisterWindowMessageW", open_request.error()));

  // Declared in this order so that a failure below destroys the menu, the icon, then the window.
  auto created =
      windows.create_window({platform::k_ws_ex_noactivate | platform::k_ws_ex_toolwindow,
                             k_tray_host_class, "", platform::k_ws_popup, 0, 0, 0, 0, 0, *module});
  if (!created) return fail(failed_call_text("CreateWindowExW", created.error()));
  OwnedWindow window = own_window(windows, *created);

  // Windows blocks most messages sent from a process of lower integrity. Without these exceptions
  // an elevated process would miss the shell's icon events, the taskbar announcement and open
  // requests from ordinary processes.
  for (const std::uint32_t message : {*taskbar_created, k_wm_tray_icon, *open_request}) {
    if (auto allowed = windows.allow_message(window.get(), message, platform::k_msgflt_allow);
        !allowed) {
      return fail(failed_call_text("ChangeWindowMessageFilterEx", allowed.error()));
    }
  }

  auto made_icon = make_tray_icon(tray, rasterize);
  if (!made_icon) return fail(made_icon.error());
  OwnedIcon icon = own_icon(tray, *made_icon);

  auto made_menu = tray.create_popup_menu();
  if (!made_menu) return fail(failed_call_text("CreatePopupMenu", made_menu.error()));
  OwnedMenu menu = own_menu(tray, *made_menu);
  struct Item {
    std::uint32_t flags;
    std::uintptr_t id;
    const char* text;
  };
  // The separator's identifier 0 matches neither command, and 0 is also what the menu returns when
  // it is dismissed without a choice.
  for (const Item& item :
       {Item{platform::k_mf_string, k_menu_open, "Open ZAVO"},
        Item{platform::k_mf_separator, 0, ""}, Item{platform::k_mf_string, k_menu_exit, "Exit"}}) {
    if (auto appended = tray.append_menu(menu.get(), item.flags, item.id, item.text); !appended) {
      return fail(failed_call_text("AppendMenuW", appended.error()));
    }
  }

  // Copied out first because `window` is moved into the host on the next statement.
  const WindowHandle host_window = window.get();
  std::unique_ptr<TrayHost> host(
      new TrayHost(platform, std::move(sink), std::move(window), std::move(icon), std::move(menu)));
  // Published only once the constructor has finished, so no message can reach a half-built host.
  set_host(windows, host_window, host.get());
  kept.running.store(host_window);
  // Other processes find the host from here on and post it the open request. A failure drops
  // the host, whose teardown undoes all of the above.
  if (auto shared = windows.share_window(host_window); !shared) {
    return fail(failed_call_text("Sharing the tray host window", shared.error()));
  }
  // A refusal by the shell is not a creation error: it only arms a retry, and the host is still
  // returned.
  host->register_icon("startup");
  host->meter_.place(MeterValues{});
  (void)windows.set_timer(host_window, k_meter_timer, k_meter_timer_ms);
  return host;
}

// Members are initialised in declaration order, so `window_` is already filled when `meter_` reads
// its handle. It must read the member, since the parameter has been moved from.
TrayHost::TrayHost(platform::Platform& platform, TrayActionSink sink, OwnedWindow window,
                   OwnedIcon icon, OwnedMenu menu)
    : platform_(platform),
      sink_(std::move(sink)),
      window_(std::move(window)),
      icon_(std::move(icon)),
      menu_(std::move(menu)),
      status_(std::make_shared<TrayStatusCell>(*platform.window_manager)),
      meter_(platform, window_.get()) {
  // From here the cell has a window to wake. The temporary lock lasts until the end of this
  // statement.
  status_->lock()->host_window = window_.get();
}

TrayHost::~TrayHost() {
  if (!window_) return;
  platform::WindowManager& windows = *platform_.window_manager;
  const WindowHandle window = window_.get();
  {
    // With the cell's lock held, so that no feeder wakes a window on its way out; the window's
    // procedure stops reaching this host before the window goes.
    auto status = status_->lock();
    status->host_window = 0;
    (void)windows.kill_timer(window, k_maintenance_timer);
    (void)windows.kill_timer(window, k_meter_timer);
    (void)platform_.tray->notify_icon(platform::k_nim_delete, icon_identity());
    // Destroying a window calls its procedure synchronously; with the host unpublished first,
    // those last messages go to the default procedure instead of a host being torn down.
    set_host(windows, 0, nullptr);
    menu_.reset();
    window_.reset();
    icon_.reset();
  }
  WindowHandle expected = window;
  // Cleared only if it still names this window, so the entry of another host published since is
  // left alone.
  registrations(windows).running.compare_exchange_strong(expected, 0);
  // Then the members: the meter (forgotten as the window manager's meter, then its window), the
  // cell, the sink.
}

// Window and number together are how the shell recognises the icon, which is enough for deleting
// it, setting its version or returning focus to it.
platform::NotifyIconData TrayHost::icon_identity() const {
  platform::NotifyIconData data;
  data.window = window_.get();
  data.id = k_tray_icon_id;
  return data;
}

platform::NotifyIconData TrayHost::icon_data(std::string_view tooltip) const {
  platform::NotifyIconData data = icon_identity();
  // The flags tell the shell which fields are filled in. Under version 4 the standard tooltip
  // appears only when the show-tip flag is given too.
  data.flags = platform::k_nif_message | platform::k_nif_icon | platform::k_nif_tip |
               platform::k_nif_showtip;
  data.callback_message = k_wm_tray_icon;
  data.icon = icon_.get();
  data.tip = tray_tip_units(tooltip);
  return data;
}

// The meter placed with the cell's values and the tooltip, both read under one hold of its lock.
std::string TrayHost::meter_and_tooltip() {
  // Going through here for each add and update also refreshes the meter at once, without waiting
  // for its next 500 ms tick.
  auto status = status_->lock();
  meter_.place(status->values);
  return tray_tooltip_text(status->headline, status->values);
}

// Health checks and retries share one timer identifier, so arming it replaces whatever period was
// running. It repeats until it is stopped or armed again.
void TrayHost::start_maintenance_timer(std::uint32_t delay_ms, const char* purpose) {
  if (!platform_.window_manager->set_timer(window_.get(), k_maintenance_timer, delay_ms)) {
    diagnostics::log_event_fmt(Level::Error, "tray", "maintenance-timer-failed", std::nullopt,
                               "purpose=", purpose, " delay_ms=", delay_ms);
  }
}

void TrayHost::stop_maintenance_timer() {
  (void)platform_.window_manager->kill_timer(window_.get(), k_maintenance_timer);
}

void TrayHost::hand_to_sink(TrayAction action) {
  // Calling an empty `std::function` would throw, so a host without a sink drops its actions.
  if (sink_) sink_(action);
}

void TrayHost::on_icon_event(std::uintptr_t wparam, std::intptr_t lparam) {
  const auto word = static_cast<std::uint32_t>(lparam);
  // In the version 4 layout the high word of lParam is the icon's number and the low word the
  // event. For example 0x0001007B is icon 1 with a context-menu event, 0x7B.
  if ((word >> 16 & 0xFFFF) != k_tray_icon_id) return;
  const std::uint32_t event = word & 0xFFFF;
  if (event == platform::k_nin_select || event == platform::k_nin_keyselect) {
    diagnostics::log_event_fmt(Level::Debug, "tray", "action", std::nullopt,
                               "toggle event=", hex16(static_cast<std::uint16_t>(event)));
    hand_to_sink(TrayAction::Toggle);
  } else if (event == platform::k_wm_contextmenu) {
    diagnostics::log_event_fmt(Level::Debug, "tray", "action", std::nullopt,
                               "context-menu event=", hex16(static_cast<std::uint16_t>(event)));
    platform::ScreenPoint at;
    // The icon's centre is preferred. In the fallback the casts keep the sign for monitors left of
    // or above the primary one: a wParam of 0x0010FF38 gives x = -200 and y = 16.
    if (auto rect = platform_.tray->notify_icon_rect(window_.get(), k_tray_icon_id)) {
      at = centre(*rect);
    } else {
      // The anchor point the shell put in wParam: signed low and high words.
      at = {static_cast<std::int16_t>(wparam & 0xFFFF),
            static_cast<std::int16_t>(wparam >> 16 & 0xFFFF)};
    }
    show_menu(at.x, at.y);
  }
}

void TrayHost::check_sharing() {
  // The meter's timer runs whether or not the icon is registered, unlike the maintenance timer,
  // whose period grows to 30 s while the shell refuses the icon.
  if (++meter_ticks_ < k_health_check_ms / k_meter_timer_ms) return;
  meter_ticks_ = 0;
  if (auto shared = platform_.window_manager->share_window(window_.get()); !shared) {
    diagnostics::log_event_string(Level::Warn, "tray", "share-check", std::nullopt,
                                  failed_call_text("Sharing the tray host window", shared.error()));
  }
}

bool TrayHost::on_message(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  switch (message) {
    case k_wm_tray_icon:
      on_icon_event(wparam, lparam);
      return true;
    case k_wm_tray_status:
      update_icon("status-update");
      return true;
    case k_wm_tray_toggle:
      hand_to_sink(TrayAction::Toggle);
      return true;
    case k_wm_tray_menu:
      // Without a visible meter there is no place to anchor the menu, so the request is consumed
      // and nothing opens.
      if (auto rect = taskbar_meter_rect(*platform_.window_manager)) {
        show_menu(rect->left, rect->top);
      }
      return true;
    case platform::k_wm_timer:
      if (wparam == k_maintenance_timer) {
        health_check();
      } else if (wparam == k_meter_timer) {
        MeterValues values;
        {
          // The values are copied out so that the lock is free again before the meter is placed,
          // and feeders need not wait for window calls.
          auto status = status_->lock();
          values = status->values;
        }
        meter_.place(values);
        check_sharing();
      }
      return true;
    default:
      break;
  }
  TrayRegistrations& kept = registrations(*platform_.window_manager);
  // These identifiers are known only at run time, so they cannot be case labels. The test against
  // 0 keeps an unregistered identifier from matching the null message that `show_menu` posts to
  // this window.
  if (message != 0 && message == kept.open_request.load()) {
    diagnostics::log_event(Level::Debug, "tray", "action", std::nullopt, "external open request");
    hand_to_sink(TrayAction::Open);
    return true;
  }
  if (message != 0 && message == kept.taskbar_created.load()) {
    diagnostics::log_event(Level::Info, "tray", "taskbar-created", std::nullopt,
                           "Explorer notification area was recreated; registering tray icon again");
    register_icon("taskbar-created");
    return true;
  }
  return false;
}

// Starts the retry sequence afresh, including its one-time warning. The delete below clears any
// icon left under the same identity, which would make the add fail; its own result does not
// matter. `reason` is kept as a pointer for later log lines, so it must outlive the registration,
// as the string literals passed here do.
void TrayHost::register_icon(const char* reason) {
  stop_maintenance_timer();
  reason_ = reason;
  retry_count_ = 0;
  registered_ = false;
  recovery_warned_ = false;
  (void)platform_.tray->notify_icon(platform::k_nim_delete, icon_identity());
  if (!add_icon(1)) schedule_retry();
}

bool TrayHost::add_icon(std::uint64_t attempt) {
  const std::string tooltip = meter_and_tooltip();
  platform::Tray& tray = *platform_.tray;
  if (!tray.notify_icon(platform::k_nim_add, icon_data(tooltip))) {
    diagnostics::log_event_fmt(Level::Warn, "tray", "registration-failed", std::nullopt,
                               "reason=", reason_, " attempt=", attempt);
    return false;
  }
  // The icon counts as registered only once version 4 is accepted, because `on_icon_event` decodes
  // that layout. If it is refused, the icon is removed again so that the next attempt starts
  // clean.
  platform::NotifyIconData version = icon_identity();
  version.version = platform::k_notifyicon_version_4;
  if (!tray.notify_icon(platform::k_nim_setversion, version)) {
    diagnostics::log_event_fmt(Level::Warn, "tray", "set-version-failed", std::nullopt,
                               "reason=", reason_, " attempt=", attempt);
    (void)tray.notify_icon(platform::k_nim_delete, icon_identity());
    return false;
  }
  registered_ = true;
  retry_count_ = 0;
  diagnostics::log_event_fmt(Level::Info, "tray", "ready", std::nullopt,
                             "native tray icon registered reason=", reason_, " attempt=", attempt);
  // Replaces the retry timer with the 5 s health check.
  start_maintenance_timer(k_health_check_ms, "health-check");
  return true;
}

void TrayHost::schedule_retry() {
  static constexpr std::array<std::uint32_t, 6> k_fast_delays{250, 500, 1000, 2000, 4000, 8000};
  std::uint32_t delay = 30000;
  // The first failure waits 250 ms, the sixth 8000 ms, about 16 s in total. From the seventh on
  // the count stays at 6 and the wait is 30 s, with the warning logged once per registration; its
  // `fast_attempts` is 7, the immediate try plus six retries.
  if (retry_count_ < k_fast_delays.size()) {
    delay = k_fast_delays[retry_count_];
    ++retry_count_;
  } else if (!recovery_warned_) {
    diagnostics::log_event_fmt(Level::Warn, "tray", "registration-recovery-loop", std::nullopt,
                               "reason=", reason_, " fast_attempts=", k_fast_delays.size() + 1,
                               " retry_ms=", delay);
    recovery_warned_ = true;
  }
  start_maintenance_timer(delay, "registration-retry");
}

void TrayHost::health_check() {
  if (registered_) {
    update_icon("health-check");
    return;
  }
  // Both outcomes arm the timer again, `add_icon` for health checks and `schedule_retry` for the
  // next wait. As the count stops at 6, slow attempts are all logged as attempt 7.
  stop_maintenance_timer();
  if (!add_icon(retry_count_ + 1)) schedule_retry();
}

void TrayHost::update_icon(const char* reason) {
  // Without this test a status change during the retry phase would fail to modify the missing
  // icon, and the new registration that follows would reset the growing delays.
  if (!registered_) return;
  const std::string tooltip = meter_and_tooltip();
  if (!platform_.tray->notify_icon(platform::k_nim_modify, icon_data(tooltip))) {
    diagnostics::log_event_fmt(Level::Warn, "tray", "icon-update-failed", std::nullopt,
                               "reason=", reason,
                               "; tray icon is unavailable; registering it again");
    register_icon(reason);
  }
}

void TrayHost::show_menu(std::int32_t x, std::int32_t y) {
  platform::WindowManager& windows = *platform_.window_manager;
  platform::Tray& tray = *platform_.tray;
  (void)windows.set_foreground_window(window_.get());
  const std::uint32_t command = tray.track_popup_menu(
      menu_.get(),
      platform::k_tpm_returncmd | platform::k_tpm_bottomalign | platform::k_tpm_rightbutton, x, y,
      window_.get());
  (void)tray.notify_icon(platform::k_nim_setfocus, icon_identity());
  (void)windows.post_message(window_.get(), platform::k_wm_null, 0, 0);
  // The sink is called last, after focus has gone back to the notification area.
  if (command == k_menu_open) {
    diagnostics::log_event(Level::Debug, "tray", "menu", std::nullopt, "open");
    hand_to_sink(TrayAction::Open);
  } else if (command == k_menu_exit) {
    diagnostics::log_event(Level::Info, "tray", "menu", std::nullopt, "exit");
    hand_to_sink(TrayAction::Quit);
  }
}

WindowHandle tray_host_window(platform::WindowManager& windows) {
  // An atomic read, so callers on other threads need neither the host mutex nor the host itself.
  return registrations(windows).running.load();
}

std::uint32_t taskbar_created_message_id(platform::WindowManager& windows) {
  return registrations(windows).taskbar_created.load();
}

std::uint32_t tray_open_message_id(platform::WindowManager& windows) {
  return registrations(windows).open_request.load();
}

Result<std::uint32_t, platform::Win32Error> register_tray_open_message(
    platform::WindowManager& windows) {
  // Whichever caller comes first registers the name; later ones get the stored identifier. A
  // failure stores nothing, so the next call tries again.
  return registered_message(windows, registrations(windows).open_request, k_tray_open_message);
}

}  // namespace zavo::win32_flyout
