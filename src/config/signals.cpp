#include "config/signals.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "diagnostics/log.h"
#include "platform/errors.h"
#include "platform/threads.h"

namespace zavo::config {
namespace {

Result<bool> signal_event(platform::KernelObjects& kernel, std::string_view name,
                          std::string_view label) {
  auto opened = kernel.open_event(name);
  if (!opened) {
    if (opened.error() == platform::k_error_file_not_found) return false;
    return fail("OpenEventW(" + std::string(label) +
                ") failed: " + platform::win32_error_text(opened.error()));
  }
  std::unique_ptr<platform::NamedEvent> event = std::move(*opened);
  auto set = event->set();
  // The handle closes when `event` goes out of scope, whatever SetEvent said.
  if (!set) {
    return fail("SetEvent(" + std::string(label) +
                ") failed: " + platform::win32_error_text(set.error()));
  }
  return true;
}

// The system's text for a thread that could not be created: the system had no thread to give.
// A thread that could not start: the system had no thread to give.
std::string thread_start_error_text() {
  return platform::win32_error_text(platform::k_error_not_enough_memory);
}

// The listener threads of this process, never joined by the programs. Kept, with what asks each
// to end, for a caller whose kernel objects go before the process (end_listeners); never freed,
// so the end of the process does not wait for them either.
struct Listener {
  platform::KernelObjects* kernel = nullptr;
  std::shared_ptr<std::atomic<bool>> ending;
  platform::NamedThread thread;
};
struct Listeners {
  std::mutex mutex;
  std::vector<Listener> running;
};
Listeners& listeners() {
  static auto* kept = new Listeners;
  return *kept;
}
void keep_listener(platform::KernelObjects& kernel, std::shared_ptr<std::atomic<bool>> ending,
                   platform::NamedThread thread) {
  Listeners& all = listeners();
  std::lock_guard<std::mutex> held(all.mutex);
  all.running.push_back({&kernel, std::move(ending), std::move(thread)});
}

// Called by a listener whose body ended by itself (the shutdown listener after its signal or a
// failed wait): nobody will join it, so it is let go, as a thread that ends unjoined counts as
// leaked. One that end_listeners took already is joined there instead.
void let_go_of_listener(const std::atomic<bool>* ending) {
  Listeners& all = listeners();
  std::lock_guard<std::mutex> held(all.mutex);
  auto found = std::find_if(all.running.begin(), all.running.end(),
                            [&](const Listener& l) { return l.ending.get() == ending; });
  if (found == all.running.end()) return;
  found->thread.detach();
  all.running.erase(found);
}

// The listeners' thread bodies, each owning its event; `ending` tells a wake by end_listeners
// from a signal.
void serve_shutdown(std::unique_ptr<platform::NamedEvent> event, std::shared_ptr<UiEventLoop> loop,
                    const std::atomic<bool>& ending) {
  platform::WaitResult waited = event->wait(platform::k_wait_forever);
  if (ending.load()) return;
  if (waited != platform::WaitResult::Signaled) {
    // Only a real signal may end the UI: a broken wait is reported and the tray keeps running.
    std::string text =
        "shutdown signal wait failed: " + platform::win32_error_text(event->last_error());
    diagnostics::log_event_string(diagnostics::Level::Error, "tray", "external-shutdown",
                                  std::nullopt, std::move(text));
    event.reset();
    return;
  }
  event.reset();
  diagnostics::log_event(diagnostics::Level::Info, "tray", "external-shutdown", std::nullopt,
                         "shutdown signal received");
  if (loop && loop->is_set_up()) loop->quit();
}

void serve_config_reload(std::unique_ptr<platform::NamedEvent> event,
                         std::shared_ptr<UiEventLoop> loop, ConfigReloadContext context,
                         const std::atomic<bool>& ending) {
  while (event->wait(platform::k_wait_forever) != platform::WaitResult::Failed && !ending.load()) {
    ConfigReloadContext copy = context;
    if (loop && loop->is_set_up()) {
      loop->post([copy = std::move(copy)]() mutable { on_config_reload_signal(std::move(copy)); });
    }
  }
  event.reset();
  context = {};
}

}  // namespace

Result<std::optional<platform::NamedMutexGuard>> claim_tray_host_lock(
    platform::KernelObjects& kernel) {
  auto created = kernel.create_mutex(k_tray_host_lock_name);
  if (!created)
    return fail("CreateMutexW(tray) failed: " + platform::win32_error_text(created.error()));
  if (created->already_existed) {
    return std::optional<platform::NamedMutexGuard>();  // handle closed as `created` goes
  }
  // The creator owns the mutex from its creation on; a wait that cannot block takes it.
  (void)created->object->wait(platform::Duration::zero());
  return std::optional<platform::NamedMutexGuard>(
      platform::NamedMutexGuard(std::move(created->object)));
}

Result<bool> signal_shutdown(platform::KernelObjects& kernel) {
  return signal_event(kernel, k_shutdown_event_name, "shutdown");
}

Result<bool> signal_config_reload(platform::KernelObjects& kernel) {
  return signal_event(kernel, k_config_reload_event_name, "config reload");
}

void on_config_reload_signal(ConfigReloadContext context) {
  if (std::this_thread::get_id() != context.ui_thread) return;
  std::shared_ptr<ConfigReloadTarget> window = context.window.lock();
  if (!window) return;
  if (!window->mapping_active()) {
    window->apply_config_reload();
    return;
  }
  window->mark_reload_pending();
  diagnostics::log_event(diagnostics::Level::Info, "config", "reload-deferred", std::nullopt,
                         "config reload deferred until the active mapping stops");
}

Status<> start_shutdown_listener(platform::KernelObjects& kernel,
                                 std::shared_ptr<UiEventLoop> loop) {
  auto created = kernel.create_event(k_shutdown_event_name, false, false);
  if (!created) {
    return fail("CreateEventW(shutdown) failed: " + platform::win32_error_text(created.error()));
  }
  // Shared by the lambda and this frame so a failed start still closes the event here.
  auto event = std::make_shared<std::unique_ptr<platform::NamedEvent>>(std::move(created->object));
  auto ending = std::make_shared<std::atomic<bool>>(false);
  auto thread = platform::NamedThread::spawn(
      std::string(k_shutdown_listener_thread), [event, loop = std::move(loop), ending]() mutable {
        serve_shutdown(std::move(*event), std::move(loop), *ending);
        let_go_of_listener(ending.get());
      });
  if (!thread) {
    event->reset();
    return fail("failed to start shutdown listener: " + thread_start_error_text());
  }
  // The program never joins it: it waits on a named event for the whole life of the tray, and
  // the process ends without waking it, or it lets itself go once its signal came.
  keep_listener(kernel, std::move(ending), std::move(*thread));
  return {};
}

Status<> start_config_reload_listener(platform::KernelObjects& kernel,
                                      std::shared_ptr<UiEventLoop> loop,
                                      ConfigReloadContext context) {
  auto created = kernel.create_event(k_config_reload_event_name, false, false);
  if (!created) {
    context = {};
    return fail("CreateEventW(config reload) failed: " +
                platform::win32_error_text(created.error()));
  }
  struct Owned {
    std::unique_ptr<platform::NamedEvent> event;
    std::shared_ptr<UiEventLoop> loop;
    ConfigReloadContext context;
  };
  auto owned = std::make_shared<Owned>(
      Owned{std::move(created->object), std::move(loop), std::move(context)});
  auto ending = std::make_shared<std::atomic<bool>>(false);
  auto thread = platform::NamedThread::spawn(
      std::string(k_config_reload_listener_thread), [owned, ending]() mutable {
        Owned taken = std::move(*owned);
        owned.reset();
        serve_config_reload(std::move(taken.event), std::move(taken.loop), std::move(taken.context),
                            *ending);
      });
  if (!thread) {
    owned->event.reset();
    owned->context = {};
    return fail("failed to start config reload listener: " + thread_start_error_text());
  }
  // The program never joins it: it serves every signal until a wait on its event fails, for
  // the whole life of the tray.
  keep_listener(kernel, std::move(ending), std::move(*thread));
  return {};
}

void end_listeners(platform::KernelObjects& kernel) {
  std::vector<Listener> ending;
  {
    Listeners& all = listeners();
    std::lock_guard<std::mutex> held(all.mutex);
    auto ours = std::stable_partition(all.running.begin(), all.running.end(),
                                      [&](const Listener& l) { return l.kernel != &kernel; });
    std::move(ours, all.running.end(), std::back_inserter(ending));
    all.running.erase(ours, all.running.end());
  }
  for (Listener& listener : ending) listener.ending->store(true);
  // Each signal wakes the listener that waits for it, which then sees that it is to end. One
  // that already ended, the shutdown listener after its signal, closed its event: nothing to set.
  if (!ending.empty()) {
    (void)signal_shutdown(kernel);
    (void)signal_config_reload(kernel);
  }
  for (Listener& listener : ending) (void)listener.thread.join();
}

}  // namespace zavo::config
