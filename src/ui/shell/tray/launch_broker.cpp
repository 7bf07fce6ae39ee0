/*
 * Settles whether this process becomes the tray host or hands over to another one. A host window
 * that already exists is tried first; without one, an elevated process competes for the host lock,
 * while a non-elevated one starts the registered task and waits for its window. Both waits poll
 * for a limited time. Each handover goes through the same check that the host is elevated, and the
 * result is either HandedOver or BecomeHost, which carries the claimed lock to the caller.
 */
#include "ui/shell/tray/launch_broker.h"

#include <memory>
#include <optional>

#include "base/text.h"
#include "config/signals.h"
#include "diagnostics/log.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/kernel_objects.h"
#include "platform/processes.h"
#include "win32_flyout/tray_host.h"

namespace zavo::ui::shell {
namespace {

using namespace std::chrono_literals;
using diagnostics::Level;

// The limit is tested between polls, so a slow call inside a round can stretch the wait beyond 10
// s.
constexpr platform::Duration k_host_wait = 10s;
constexpr platform::Duration k_host_poll = 100ms;

constexpr std::string_view k_lock_owner_not_ready =
    "Another elevated ZAVO tray owns the host lock but did not become ready. Repair or reinstall "
    "ZAVO, then try again.";
constexpr std::string_view k_tray_not_ready =
    "The elevated ZAVO tray did not become ready. Repair or reinstall ZAVO, then try again.";
constexpr std::string_view k_non_elevated_tray =
    "A non-elevated ZAVO tray is already running. Exit it from the tray menu, then open ZAVO "
    "again.";

std::string with_error(std::string_view text, platform::Win32Error code) {
  return std::string(text) + platform::win32_error_text(code);
}

// The open request's identifier, registered on first use; the tray host shares it when it
// registered the message first.
Result<std::uint32_t> open_request_message(platform::WindowManager& windows) {
  auto id = win32_flyout::register_tray_open_message(windows);
  if (!id) return fail(with_error("Could not open the running ZAVO tray: ", id.error()));
  return *id;
}

platform::WindowHandle find_host_window(platform::WindowManager& windows) {
  return windows.find_window(win32_flyout::k_tray_host_class);
}

// Runs the registered task that starts the elevated tray, and waits for schtasks to end.
Status<> run_tray_task(platform::Platform& platform) {
  const auto root = platform.environment->variable("SystemRoot");
  if (!root || root->empty()) return fail("Windows did not provide the SystemRoot path.");
  platform::RunRequest request;
  // The full path keeps the program search path from deciding which schtasks runs.
  request.program = *root + "\\System32\\schtasks.exe";
  request.arguments = {"/Run", "/TN", k_tray_task_name};
  request.hide_window = true;
  // Nothing reads what schtasks writes; keep only a little of it.
  request.output_limit = 4096;
  auto ran = platform.processes->run(request);
  if (!ran) {
    return fail(with_error("Could not start the registered ZAVO task at " + request.program + ": ",
                           ran.error()));
  }
  // Zero says only that schtasks accepted the request, not that the tray is up, which is why the
  // caller goes on to wait for the window. The code is printed as a signed number: 0x80070002
  // reads -2147024894.
  if (ran->exit_code != 0) {
    return fail("The registered ZAVO startup task failed with exit code " +
                to_decimal(static_cast<std::int64_t>(static_cast<std::int32_t>(ran->exit_code))) +
                ". Repair or reinstall ZAVO.");
  }
  return {};
}

Result<LaunchOutcome> as_outcome(Result<HandedOver> handed) {
  if (!handed) return fail(std::move(handed.error()));
  return LaunchOutcome{HandedOver{}};
}

// Another process can hold the lock before its window exists, so each round looks for the window
// and then tries the lock. Either that window appears and gets the request, or the owner lets go
// and this process takes over.
Result<LaunchOutcome> become_elevated_host(platform::Platform& platform, bool open) {
  platform::Clock& clock = *platform.clock;
  const platform::Instant deadline = clock.now() + k_host_wait;
  for (;;) {
    if (const auto host = find_host_window(*platform.window_manager); host != 0) {
      return as_outcome(post_open_request(platform, host, open));
    }
    auto claimed = config::claim_tray_host_lock(*platform.kernel);
    if (!claimed) return fail(std::move(claimed.error()));
    // An empty value means that the lock is held elsewhere, which is a reason to wait and not an
    // error.
    if (*claimed) {
      diagnostics::log_event(Level::Debug, "launch", "route", std::nullopt,
                             "elevated tray process claimed the UI host");
      return LaunchOutcome{BecomeHost{std::move(**claimed)}};
    }
    // Tested after both attempts, so the window and the lock are each tried at least once.
    if (clock.now() >= deadline) return fail(std::string(k_lock_owner_not_ready));
    clock.sleep(k_host_poll);
  }
}

Result<LaunchOutcome> hand_to_elevated_task(platform::Platform& platform, bool open) {
  diagnostics::log_event(Level::Info, "launch", "task-handoff", std::nullopt,
                         "starting the registered elevated tray task");
  // Must exist before the task runs: the tray it starts may look for the marker at once, through
  // read_launch_marker.
  auto marker = platform.kernel->create_mutex(k_launch_marker_name);
  if (!marker) {
    return fail(with_error("Could not acquire launch broker marker: ", marker.error()));
  }
  // Held until the broker returns, so the tray the task starts sees a launcher waiting for it.
  const std::unique_ptr<platform::NamedMutex> held = std::move(marker->object);
  if (auto ran = run_tray_task(platform); !ran) return fail(std::move(ran.error()));

  platform::Clock& clock = *platform.clock;
  // Counted from the end of schtasks, so the time it took does not shorten the wait for the tray.
  const platform::Instant deadline = clock.now() + k_host_wait;
  for (;;) {
    // No lock is tried here, since this process is not elevated and must not become the host
    // itself.
    if (const auto host = find_host_window(*platform.window_manager); host != 0) {
      return as_outcome(post_open_request(platform, host, open));
    }
    if (clock.now() >= deadline) return fail(std::string(k_tray_not_ready));
    clock.sleep(k_host_poll);
  }
}

}  // namespace

Result<bool> query_token_elevation(platform::ProcessHandle& process) {
  auto token = process.open_token();
  if (!token) return fail(with_error("Could not inspect the ZAVO process token: ", token.error()));
  auto elevation = (*token)->elevation();
  // The token is released before the result is looked at, so both ways out leave it closed.
  token->reset();
  if (!elevation) {
    return fail(with_error("Could not read the ZAVO elevation state: ", elevation.error()));
  }
  return *elevation != 0;
}

Result<HandedOver> post_open_request(platform::Platform& platform, platform::WindowHandle host,
                                     bool open) {
  platform::WindowManager& windows = *platform.window_manager;
  const std::uint32_t process_id = windows.window_thread_process_id(host).process_id;
  // A window that closed after it was found has no process any more, and its identifier reads 0.
  if (process_id == 0) return fail("Could not identify the running ZAVO tray process.");
  auto process = platform.security->open_process(process_id);
  if (!process) {
    return fail(with_error("Could not inspect the running ZAVO tray: ", process.error()));
  }
  auto elevated = query_token_elevation(**process);
  process->reset();
  if (!elevated) return fail(std::move(elevated.error()));
  // Comes before the test of `open`, so a non-elevated tray is reported even to a launch that asks
  // for no flyout.
  if (!*elevated) return fail(std::string(k_non_elevated_tray));
  if (!open) return HandedOver{};
  auto message = open_request_message(windows);
  if (!message) return fail(std::move(message.error()));
  // Posting only queues the message: HandedOver means that the request was delivered to the host's
  // queue, not that the flyout has appeared.
  if (auto posted = windows.post_message(host, *message, 0, 0); !posted) {
    return fail(with_error("Could not open the running ZAVO tray: ", posted.error()));
  }
  return HandedOver{};
}

Result<LaunchOutcome> launch_broker(platform::Platform& platform, bool open) {
  auto self = platform.security->current_process();
  // Needed before any route is taken: if this process's own elevation cannot be read, the launch
  // fails even when a host is running.
  auto elevated = query_token_elevation(*self);
  if (!elevated) return fail(std::move(elevated.error()));
  if (const auto host = find_host_window(*platform.window_manager); host != 0) {
    return as_outcome(post_open_request(platform, host, open));
  }
  if (*elevated) return become_elevated_host(platform, open);
  return hand_to_elevated_task(platform, open);
}

// True only for a launch without `open` while no marker exists. With a launcher waiting the answer
// is false, as that launcher posts its own request.
Result<bool> read_launch_marker(platform::KernelObjects& kernel, bool open) {
  if (open) return false;
  auto marker = kernel.open_mutex(k_launch_marker_name);
  if (marker) return false;
  // Only a missing name counts as no marker; another failure, such as denied access, leaves the
  // question open and is returned as an error.
  if (marker.error() == platform::k_error_file_not_found) return true;
  return fail(with_error("Could not read launch broker marker: ", marker.error()));
}

}  // namespace zavo::ui::shell
