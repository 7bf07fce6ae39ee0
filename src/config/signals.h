#pragma once
// The lock and the two signals that the console program and the tray program share through
// session-local named kernel objects:
// - the tray host lock: the process that creates the mutex is the session's one tray host;
// - the shutdown event: set by `zavo shutdown`, the tray's UI quits;
// - the configuration-reload event: set after a command changed the stored active
//   configuration, the tray re-reads it.
//
// Thread safety: every function may be called from any thread. The tray host guard must be
// dropped on the thread that claimed it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"
#include "platform/kernel_objects.h"
#include "platform/named_mutex_guard.h"

namespace zavo::config {

inline constexpr std::string_view k_tray_host_lock_name = "Local\\ZAVOTray-v1";
inline constexpr std::string_view k_shutdown_event_name = "Local\\ZAVOShutdown-v1";
inline constexpr std::string_view k_config_reload_event_name = "Local\\ZAVOConfigReload-v1";
inline constexpr std::string_view k_shutdown_listener_thread = "zavo-shutdown-listener";
inline constexpr std::string_view k_config_reload_listener_thread = "zavo-config-reload-listener";

// The UI toolkit's event loop as the listener threads see it; the UI shell implements it.
// Every member may be called from any thread.
class UiEventLoop {
 public:
  virtual ~UiEventLoop() = default;
  // Whether the event loop has been set up in this process.
  virtual bool is_set_up() = 0;
  // Asks the event loop to quit.
  virtual void quit() = 0;
  // Runs `task` on the UI thread, later.
  virtual void post(std::function<void()> task) = 0;
};

// The quick-access window and its presenter state, as a configuration reload needs them.
// Called on the UI thread only.
class ConfigReloadTarget {
 public:
  virtual ~ConfigReloadTarget() = default;
  // Whether the window's state shows an active mapping.
  virtual bool mapping_active() = 0;
  // Reloads the stored configuration into the UI.
  virtual void apply_config_reload() = 0;
  // Remembers that a reload waits for the active mapping to stop.
  virtual void mark_reload_pending() = 0;
};

// What the reload listener hands to the UI event loop with every signal. Copyable.
struct ConfigReloadContext {
  std::thread::id ui_thread;
  std::weak_ptr<ConfigReloadTarget> window;
  // Shared state of the UI shell that travels with every copy (the presenter's cells).
  std::shared_ptr<void> state;
};

// Nothing when another process holds the lock.
Result<std::optional<platform::NamedMutexGuard>> claim_tray_host_lock(
    platform::KernelObjects& kernel);

// True when the event was set, false when no process listens.
Result<bool> signal_shutdown(platform::KernelObjects& kernel);
Result<bool> signal_config_reload(platform::KernelObjects& kernel);

// Start the listener threads. The programs never join them: the shutdown listener serves one
// signal, the reload listener every signal until a wait on its event fails.
Status<> start_shutdown_listener(platform::KernelObjects& kernel,
                                 std::shared_ptr<UiEventLoop> loop);
Status<> start_config_reload_listener(platform::KernelObjects& kernel,
                                      std::shared_ptr<UiEventLoop> loop,
                                      ConfigReloadContext context);

// Ends the listeners started on `kernel` and waits for their threads, for a caller whose kernel
// objects go before the process does (a test's machine, the picture tool's); a listener must not
// outlive them. The programs' listeners run until the process ends.
void end_listeners(platform::KernelObjects& kernel);

// Runs on the UI event loop for one reload signal.
void on_config_reload_signal(ConfigReloadContext context);

}  // namespace zavo::config
