// The input calls on Windows: both low-level hooks installed and removed on a thread that pumps
// its messages, one injected absolute move seen by the mouse hook, a clip set and lifted, and
// 8 random bytes. Prints one "<check>=<result>" line per check and "smoke=ok" at the end; a
// difference of the system from Windows (Wine) is reported in the line, not failed.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/entry.h"
#include "platform/environment.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/window_manager.h"

namespace {

using namespace zavo;
using namespace zavo::platform;
using namespace std::chrono_literals;

// Marks the injected move, so the hook can tell it from other mouse motion during the check.
constexpr std::uint64_t k_tag = 0x5A564F31C0DE5EEDull;

Platform& p() {
  return default_platform();
}

void say(std::string_view line) {
  (void)p().environment->write_stdout(std::string(line) + "\n");
}

std::string code_text(Win32Error code) {
  return "error " + to_decimal(code);
}

// What the hook thread saw of the injected move.
struct Seen {
  // Guards `event` alone, which the hook callback writes while the main thread polls it.
  std::mutex mutex;
  std::optional<MouseHookEvent> event;
  std::atomic<bool> installed{false};
  std::atomic<bool> failed{false};
  std::atomic<bool> stop{false};
  // Has no lock: the hook thread writes it, and the main thread reads it only after joining that
  // thread.
  std::string hooks = "hooks=not-run";
};

// Low-level hooks are called through the message loop of the thread that installed them, so one
// thread installs them, pumps messages and removes them.
void hook_thread(Seen& seen) {
  Input& input = *p().input;
  WindowManager& windows = *p().window_manager;
  const ModuleHandle module = windows.module_handle().value_or(0);
  auto mouse = input.install_mouse_hook(
      [&seen](const MouseHookEvent& event) {
        // A negative code means that the hook must pass the event on without processing it.
        if (event.code >= 0 && event.message == k_wm_mouse_move &&
            event.extra_information == k_tag) {
          std::lock_guard<std::mutex> held(seen.mutex);
          // Only the first matching move is kept, so a repeat can't replace the one being judged.
          if (!seen.event) seen.event = event;
        }
        return HookAnswer::Pass;
      },
      module);
  auto keyboard = input.install_keyboard_hook(
      [](const KeyboardHookEvent&) { return HookAnswer::Pass; }, module);
  if (!mouse || !keyboard) {
    seen.hooks = "hooks=install failed: " + code_text(!mouse ? mouse.error() : keyboard.error());
    // One hook may have been installed although the other failed; it is removed before the thread
    // ends.
    if (mouse) (void)input.remove_hook(*mouse);
    if (keyboard) (void)input.remove_hook(*keyboard);
    seen.failed = true;
    return;
  }
  seen.installed = true;
  // The wait below lasts at most 20 ms, so a stop request is noticed soon even when no message
  // arrives.
  while (!seen.stop) {
    (void)windows.wait_for_events_or_input({}, 20ms, k_qs_allinput, k_mwmo_inputavailable);
    while (auto message = windows.peek_message(0, 0, 0, k_pm_remove)) {
      windows.translate_message(*message);
      windows.dispatch_message(*message);
    }
  }
  // Both removals run before either result is looked at, so a failure of the first doesn't leave
  // the second hook in place.
  auto removed_mouse = input.remove_hook(*mouse);
  auto removed_keyboard = input.remove_hook(*keyboard);
  seen.hooks = removed_mouse && removed_keyboard ? "hooks=ok" : "hooks=remove failed";
}

// The result depends on the hooks alone. What became of the injected move is only printed, since
// systems may differ there.
bool inject_check() {
  Input& input = *p().input;
  Clock& clock = *p().clock;
  Seen seen;
  std::thread thread(hook_thread, std::ref(seen));
  // Bounds the wait for the hook thread. If it runs out, nothing is sent and the line stays
  // "not-sent", but the thread is still stopped and joined.
  const Instant give_up = clock.now() + 10s;
  while (!seen.installed && !seen.failed && clock.now() < give_up) clock.sleep(10ms);
  std::string inject = "inject=not-sent";
  if (seen.installed) {
    const VirtualScreen screen = input.virtual_screen();
    const ScreenPoint target{screen.left + screen.width / 2, screen.top + screen.height / 2};
    const auto coordinate = [](std::int32_t offset, std::int32_t extent) {
      // The last pixel maps to 65535, hence extent - 1; an extent below 2 would otherwise divide
      // by 0. With a width of 1920, offset 960 gives 960 * 65535 / 1919 = 32784. The product is
      // formed in 64 bits so that it can't overflow.
      const std::int64_t span = extent < 2 ? 1 : extent - 1;
      return static_cast<std::int32_t>(std::int64_t{offset} * 65535 / span);
    };
    MouseInput move;
    move.dx = coordinate(target.x - screen.left, screen.width);
    move.dy = coordinate(target.y - screen.top, screen.height);
    // With the virtual desk flag the range 0..65535 spans all displays and not just the primary
    // one, matching the coordinates computed above.
    move.flags = k_mouseeventf_move | k_mouseeventf_absolute | k_mouseeventf_virtualdesk;
    move.extra_information = k_tag;
    if (auto sent = input.send_mouse_input(move); !sent) {
      inject = "inject=SendInput failed: " + code_text(sent.error());
    } else {
      const Instant until = clock.now() + 3s;
      std::optional<MouseHookEvent> event;
      while (clock.now() < until) {
        {
          // Held only for the copy, so the hook callback isn't blocked while this loop sleeps.
          std::lock_guard<std::mutex> held(seen.mutex);
          event = seen.event;
        }
        if (event) break;
        clock.sleep(10ms);
      }
      if (!event)
        inject = "inject=not seen by the hook";
      else if (event->injected)
        inject = "inject=flagged";
      else
        inject = "inject=seen without the injected flag";
    }
  }
  // Reached on every path: `seen` is a local that the thread refers to, and destroying a thread
  // that hasn't been joined ends the program.
  seen.stop = true;
  thread.join();
  say(inject);
  say(seen.hooks);
  return seen.hooks == "hooks=ok";
}

bool clip_check() {
  Input& input = *p().input;
  const VirtualScreen screen = input.virtual_screen();
  const ScreenRect whole{screen.left, screen.top, screen.left + screen.width,
                         screen.top + screen.height};
  const ScreenRect small{screen.left + 10, screen.top + 10, screen.left + 110, screen.top + 110};
  if (auto set = input.clip_cursor(small); !set) {
    say("clip=ClipCursor failed: " + code_text(set.error()));
    return false;
  }
  // Both readings are taken while the clip is set but judged only after it has been lifted, so a
  // failed reading can't leave the cursor confined.
  const auto clipped = input.clip_cursor_rect();
  const auto cursor = input.cursor_position();
  if (auto lifted = input.clip_cursor(std::nullopt); !lifted) {
    say("clip=ClipCursor(NULL) failed: " + code_text(lifted.error()));
    return false;
  }
  const auto restored = input.clip_cursor_rect();
  if (!clipped || !restored) {
    say("clip=GetClipCursor failed");
    return false;
  }
  say(std::string("clip set: ") + (*clipped == small ? "as asked" : "differs") +
      (cursor && cursor->x >= small.left && cursor->x < small.right ? ", cursor inside"
                                                                    : ", cursor outside"));
  // With no clip set, the system reports the whole virtual screen, so anything else means the lift
  // had no effect.
  if (*restored != whole) {
    say("clip=not lifted");
    return false;
  }
  say("clip=ok");
  return true;
}

bool random_check() {
  auto bytes = p().input->random_bytes();
  if (!bytes) {
    // The error is a status code, printed in hexadecimal, unlike the decimal codes of the other
    // checks.
    say("random=BCryptGenRandom failed: " + hex_lower(bytes.error()));
    return false;
  }
  say("random=ok");
  return true;
}

}  // namespace

int program_main(zavo::platform::ProgramArguments) {
  // Each check runs in its own statement, so a failed one doesn't keep the later ones from
  // printing their lines.
  const bool random = random_check();
  const bool hooks = inject_check();
  const bool clip = clip_check();
  if (!(random && hooks && clip)) return 1;
  say("smoke=ok");
  return 0;
}
