// The mouse hook's path allocates nothing and injects at most once per event, outside a capture
// and during one. Each event runs once unmeasured first: the sim's fault table makes its entry
// for an operation at the operation's first call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/counting_allocator.h"
#include "support/input_hook_fixture.h"

namespace zavo::input {
namespace {

using platform::HookAnswer;
using test_support::allocations_on_this_thread;

// The event runs twice, so it must give the same answer and the same number of sends both times;
// answer and sends are checked on the second run only.
struct Case {
  std::string name;
  std::function<HookAnswer(fakes::HookPath&)> event;
  HookAnswer answer;
  std::uint64_t sends;
};

// The warm-up runs the whole list before anything is measured, so the first measured case starts
// from the state the last case left, not from a fresh fixture. Lists therefore have to undo what
// they change, as the captured moves (3, -2) and (-3, 2) do, and the right button's down and up.
void run_measured(fakes::HookPath& path, const std::vector<Case>& cases) {
  for (const auto& c : cases) (void)c.event(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sends = path.input.sends;
    // Read after the trace and directly before the event, so that what the test itself allocates
    // for the trace is not counted.
    const auto allocations = allocations_on_this_thread();
    const HookAnswer answer = c.event(path);
    EXPECT_EQ(allocations_on_this_thread() - allocations, 0u);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(path.input.sends - sends, c.sends);
  }
}

// Goes straight to the mapper's hook procedure, marked as injected, so the tag is the only thing
// that differs between an own event and a foreign one with the same message.
platform::HookAnswer injected(fakes::HookPath& path, std::uint32_t message, std::uint64_t tag) {
  platform::MouseHookEvent event;
  event.message = message;
  event.point = {3000, 300};
  event.injected = true;
  event.extra_information = tag;
  return path.mapper.input_mouse_hook_proc(event);
}

std::uint64_t own_tag(fakes::HookPath& path) {
  return path.mapper.thread_state()->tag;
}
// Carries k_input_code in the upper 32 bits and 0x1234 in the lower. The cases expect events with
// this tag to pass both outside a capture and during one.
constexpr std::uint64_t k_other_mapper = (std::uint64_t{k_input_code} << 32) | 0x1234;

TEST(HookPath, NoEventAllocatesOrInjectsMoreThanOnce) {
  fakes::HookPath path;
  ASSERT_EQ(path.install(), "");
  path.sim_input.set_cursor({2500, 500});

  run_measured(path,
               {
                   {"move on the desk",
                    [](auto& p) {
                      return p.physical_move({1000, 500});
                    },
                    HookAnswer::Pass, 0},
                   {"move onto a target",
                    [](auto& p) {
                      // Puts the cursor back before each run, since the warm-up has already moved
                      // it.
                      p.sim_input.set_cursor({2500, 500});
                      return p.physical_move({2700, 500});
                    },
                    HookAnswer::Swallow, 0},
                   {"button on the desk",
                    [](auto& p) {
                      return p.hook(platform::k_wm_lbutton_down, {1000, 500});
                    },
                    HookAnswer::Pass, 0},
                   {"own move, no capture",
                    [](auto& p) { return injected(p, platform::k_wm_mouse_move, own_tag(p)); },
                    HookAnswer::Swallow, 0},
                   {"another mapper's move",
                    [](auto& p) { return injected(p, platform::k_wm_mouse_move, k_other_mapper); },
                    HookAnswer::Pass, 0},
               });
  // The swallowed move still took the cursor from x 2500 to 2559, short of the 2700 it aimed at,
  // without a counted send.
  EXPECT_EQ(path.sim_input.cursor(), (Point{2559, 500}));

  // The click begins the capture that every case below relies on.
  ASSERT_TRUE(path.click(100, 200));
  run_measured(
      path,
      {
          {"captured move", [](auto& p) { return p.captured_move(3, -2); }, HookAnswer::Swallow, 1},
          {"captured move back", [](auto& p) { return p.captured_move(-3, 2); },
           HookAnswer::Swallow, 1},
          {"captured move, no raw delta",
           [](auto& p) {
             return p.physical_move({2600, 500});
           },
           HookAnswer::Swallow, 0},
          {"right button down",
           [](auto& p) {
             return p.hook(platform::k_wm_rbutton_down, {2600, 500});
           },
           HookAnswer::Swallow, 1},
          {"right button up",
           [](auto& p) {
             return p.hook(platform::k_wm_rbutton_up, {2600, 500});
           },
           HookAnswer::Swallow, 1},
          {"wheel",
           [](auto& p) {
             return p.hook(platform::k_wm_mouse_wheel, {2600, 500}, 0xFF880000u);  // -120
           },
           HookAnswer::Swallow, 1},
          {"own button, captured",
           [](auto& p) { return injected(p, platform::k_wm_rbutton_down, own_tag(p)); },
           HookAnswer::Pass, 0},
          {"another mapper's button",
           [](auto& p) { return injected(p, platform::k_wm_rbutton_down, k_other_mapper); },
           HookAnswer::Pass, 0},
      });
  // The wheel went out last, its delta signed.
  EXPECT_NE(path.input.last_sent.flags & platform::k_mouseeventf_wheel, 0u);
  // The high word 0xFF88 is -120 as a signed 16-bit value and must arrive widened to 0xFFFFFF88,
  // not 0x0000FF88. The two cases after the wheel send nothing, so last_sent still holds it.
  EXPECT_EQ(path.input.last_sent.mouse_data, static_cast<std::uint32_t>(-120));
  // The capture outlasts both runs: no event in the list, foreign button included, releases it.
  EXPECT_EQ(path.mapper.boundary().capture_owner.load(), fakes::k_hook_window_one);
  EXPECT_EQ(path.machine.main_process().environment().standard_error(), "");
}

}  // namespace
}  // namespace zavo::input
