// The input mapper on the simulated machine, installed by real renderer threads: each mirror
// window pumps its own hooks, clicks and raw input arrive as its window messages.
#include "input/input_mapper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_clock.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_environment.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_window_manager.h"
#include "renderer/mirror_host.h"
#include "renderer/stand_in_mirror.h"
#include "support/display_at.h"
#include "support/error_of.h"
#include "support/eventually.h"
#include "support/geometry_print.h"
#include "support/input_hook_fixture.h"

namespace zavo::input {
namespace {

using namespace std::chrono_literals;
using platform::sim::PhysicalMouse;
using zavo::fixtures::display_at;

// The hook fixture's screens: the desk, two targets and the virtual displays they show.
constexpr Rect k_desk = fakes::k_hook_desk;
constexpr Rect k_target_one = fakes::k_hook_target_one;
constexpr Rect k_target_two = fakes::k_hook_target_two;
constexpr Rect k_source_one = fakes::k_hook_source_one;
constexpr Rect k_source_two = fakes::k_hook_source_two;

using fakes::mouse_lparam;

using zavo::testing::eventually;

// Each test drives the simulated system from outside and then reads the mapper's boundary state,
// the clip, the cursor and the warnings. Since real threads do the work, a check comes after a
// settle call or inside `eventually`.
class InputMapperTest : public ::testing::Test {
 protected:
  // The displays go in once the members exist, because `displays` is a reference obtained from
  // `machine`. `platform` is filled in last.
  InputMapperTest() {
    fakes::add_physical_displays(displays,
                                 {k_desk, k_target_one, k_target_two, k_source_one, k_source_two});
    platform = machine.platform();
  }
  // This body runs before any member is destroyed, so the renderer threads end while `host`,
  // `mapper` and `machine` still exist. Tests that stop a renderer themselves also drop its
  // handle, so that it is not stopped a second time here.
  ~InputMapperTest() override {
    for (auto& handle : renderers) (void)handle->stop();
  }

  // A renderer on `target` showing `source`; its mirror window, once the mapper knows it.
  platform::InputWindow start(const Rect& target, const Rect& source) {
    auto handle = host.start_for_session(display_at(target), display_at(source), {}, {}, cancel);
    EXPECT_TRUE(handle) << handle.error().message;
    // 0 stands for "no window" here and in the wait below, so a failed start can't be mistaken for
    // a registered mirror.
    if (!handle) return 0;
    renderers.push_back(std::move(*handle));
    platform::InputWindow window = 0;
    // The entry is added from the renderer's own thread. The lock is taken afresh on each attempt,
    // which lets that thread register between two looks.
    EXPECT_TRUE(eventually([&] {
      std::lock_guard<std::mutex> held(mapper.boundary().lock);
      for (const auto& entry : mapper.boundary().state.mirrors)
        if (entry.target == target) window = entry.window;
      return window != 0;
    }));
    return window;
  }

  // Returns a copy made under the lock, so callers can compare it while renderer threads go on
  // changing the original.
  std::vector<MirrorEntry> mirrors() {
    std::lock_guard<std::mutex> held(mapper.boundary().lock);
    return mapper.boundary().state.mirrors;
  }
  // The window that holds the capture, or 0 when there is none.
  platform::InputWindow owner() { return mapper.boundary().capture_owner.load(); }

  // A click on the window at client (x, y), as the system delivers it.
  void click(platform::InputWindow window, std::int32_t x, std::int32_t y) {
    // Read before the message is posted: the window's thread may finish the capture at once, and a
    // generation read afterwards would already be the new one, leaving the wait with no change to
    // see.
    const auto before = mapper.boundary().capture_generation.load();
    ASSERT_TRUE(windows.post_message(window, platform::k_wm_lbutton_down, 0, mouse_lparam(x, y)));
    // The outcome is not checked here, and an ASSERT in this helper ends only the helper. Callers
    // therefore check `owner()` themselves before relying on the capture.
    eventually([&] { return mapper.boundary().capture_generation.load() != before; });
    ASSERT_TRUE(input.settle());
  }
  void settle_window(platform::InputWindow window) {
    // A message behind the others: once the window has it, it took those before.
    ASSERT_TRUE(windows.post_message(window, platform::k_wm_null, 0, 0));
    // Windows first, then input: handling a window message can itself move the cursor or send
    // input, which the second wait then covers.
    ASSERT_TRUE(windows.settle());
    ASSERT_TRUE(input.settle());
  }
  // Everything written to standard error since the test began, not just the latest line, so a
  // second warning has to be compared together with the first.
  std::string warnings() { return machine.main_process().environment().standard_error(); }

  // Real time: renderers, hooks and the capture's messages run as they would on a desktop.
  platform::posix::PosixClock clock;
  // The order of these members matters. The machine needs the clock, the attached models need the
  // machine, and the host keeps pointers to the machine's platform and to the mapper. Destruction
  // runs in reverse, so the host goes before what it points to.
  platform::sim::Machine machine{clock};
  platform::sim::DisplayModel& displays = platform::sim::attach_displays(machine);
  platform::sim::SimWindowManager& windows = platform::sim::attach_window_manager(machine);
  platform::sim::SimInput& input = platform::sim::attach_input(machine);
  platform::Platform platform;
  InputMapper mapper{machine.platform()};
  renderer::MirrorRendererHost host{renderer::RendererServices{
      &machine.platform(), &mapper,
      renderer::stand_in_render_mirror(clock, {0s, 30, std::nullopt, {}})}};
  virtual_display::StartupCancel cancel;
  std::vector<std::shared_ptr<renderer::RendererHandle>> renderers;
};

// All four calls are made on the test's own thread and fail at different stages: two on the
// rectangles, one on the random bytes and one on a hook. The checks at the end cover what any of
// them might have left behind.
TEST_F(InputMapperTest, InstallationFailuresLeaveNothingInstalled) {
  EXPECT_EQ(error_of(mapper.install_input_hooks(1, {5, 0, 5, 10}, k_source_one, 0)),
            "invalid rectangle extent 5..5");
  // The horizontal extent 0..10 is valid here, so the error has to come from the vertical one,
  // 7..3.
  EXPECT_EQ(error_of(mapper.install_input_hooks(1, k_target_one, {0, 7, 10, 3}, 0)),
            "invalid rectangle extent 7..3");
  machine.faults().fail(platform::sim::k_input_random_bytes, 1, 0xC000000D);
  EXPECT_EQ(error_of(mapper.install_input_hooks(1, k_target_one, k_source_one, 0)),
            "BCryptGenRandom failed: 0xc000000d");
  // Only the first keyboard hook installation fails. The count of 0 below also covers a mouse hook
  // that was installed in the same attempt.
  machine.faults().fail(platform::sim::k_input_install_keyboard_hook, 1, 8);
  auto failed = mapper.install_input_hooks(1, k_target_one, k_source_one, 0);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("SetWindowsHookExW(keyboard) failed: ")) << failed.error();
  EXPECT_EQ(input.hooks_installed(), 0u);
  EXPECT_EQ(mapper.thread_state(), nullptr);
  EXPECT_TRUE(mirrors().empty());
}

TEST_F(InputMapperTest, TwoRenderersRegisterOneEntryEachAndTeardownRemovesIt) {
  const auto one = start(k_target_one, k_source_one);
  const auto two = start(k_target_two, k_source_two);
  ASSERT_EQ(mirrors().size(), 2u);
  // Two hooks, mouse and keyboard, for each renderer thread: 4 with two mirrors, 2 after the first
  // stop, 0 after the second.
  EXPECT_EQ(input.hooks_installed(), 4u);
  {
    std::lock_guard<std::mutex> held(mapper.boundary().lock);
    ASSERT_TRUE(mapper.boundary().state.allowed);
    // The targets are missing from the list because a mirror window covers them; the free cursor
    // may use the desk and the two source displays.
    EXPECT_EQ(mapper.boundary().state.allowed->allowed,
              (std::vector<Rect>{k_desk, k_source_one, k_source_two}));
  }
  // Free cursor: the mappers confine it to the allowed displays' bounds.
  EXPECT_EQ(input.clip(), (Rect{0, 0, 7040, 1440}));

  ASSERT_TRUE(renderers[1]->stop());
  renderers.pop_back();
  // The surviving entry must still carry the first window, which shows that teardown removed the
  // entry of the stopped renderer and not simply any one.
  EXPECT_EQ(mirrors(), (std::vector<MirrorEntry>{{one, k_target_one, k_source_one}}));
  EXPECT_EQ(input.hooks_installed(), 2u);
  (void)two;
  ASSERT_TRUE(renderers[0]->stop());
  renderers.pop_back();
  EXPECT_TRUE(mirrors().empty());
  EXPECT_EQ(input.hooks_installed(), 0u);
  // Nothing to confine any more: the clip found at first (none) is back.
  EXPECT_EQ(input.clip(), std::nullopt);
  EXPECT_EQ(warnings(), "");
}

// A tag is 64 bits: the upper 32 hold the code that mappers share, the lower 32 differ from one
// installation to the next.
TEST_F(InputMapperTest, TagsShareTheCodeAndDrawTheirOwnLowHalf) {
  std::uint64_t tags[2] = {};
  for (auto& tag : tags) {
    // The state belongs to the installing thread, so tag and cursor are read, and the teardown is
    // done, on that same thread.
    std::thread installer([&] {
      ASSERT_TRUE(mapper.install_input_hooks(9, k_target_one, k_source_one, 0));
      tag = mapper.thread_state()->tag;
      // The cursor starts in the middle of the target, counted from the target's own corner: 1920
      // / 2 and 1080 / 2.
      EXPECT_EQ(mapper.thread_state()->cursor, (Point{960, 540}));
      EXPECT_TRUE(mapper.teardown_input());
    });
    installer.join();
  }
  EXPECT_EQ(tags[0] >> 32, k_input_code);
  EXPECT_EQ(tags[1] >> 32, k_input_code);
  // The upper halves were just found equal, so a difference can only lie in the lower ones.
  EXPECT_NE(tags[0], tags[1]);
}

TEST_F(InputMapperTest, AOnePixelWideTargetStartsTheCursorAtZero) {
  std::thread installer([&] {
    // The width is 2561 - 2560 = 1, and 1 / 2 is 0 in whole numbers. The expected x is 0 and not
    // 2560 because the position is relative to the target.
    ASSERT_TRUE(mapper.install_input_hooks(9, {2560, 0, 2561, 1080}, k_source_one, 0));
    EXPECT_EQ(mapper.thread_state()->cursor, (Point{0, 540}));
    EXPECT_TRUE(mapper.teardown_input());
  });
  installer.join();
}

TEST_F(InputMapperTest, AWholeScreenClipFoundIsRestoredByLiftingTheClip) {
  // Set before the renderer starts, so that it is the clip the mapper finds and remembers. It
  // spans the whole virtual screen, which confines nothing, and so counts as no clip at the end.
  input.clip_by_other_program(Rect{0, 0, 7040, 2520});
  start(k_target_one, k_source_one);
  ASSERT_TRUE(renderers[0]->stop());
  renderers.clear();
  EXPECT_EQ(input.clip(), std::nullopt);
}

TEST_F(InputMapperTest, AClipTheTeardownCannotRestoreIsLiftedOrReportedAndLiftedLater) {
  // Mirroring the lower display confines the cursor to the row above it; once the mirror is
  // gone, that clip would keep the user off the display it covered.
  constexpr Rect k_upper_row{0, 0, 7040, 1440};
  const std::string denied = platform::win32_error_text(platform::k_error_access_denied);
  auto pending = [&] {
    std::lock_guard<std::mutex> held(mapper.boundary().lock);
    return mapper.boundary().state.release_pending;
  };

  // The restore fails: the clip is lifted entirely.
  start(k_target_two, k_source_two);
  ASSERT_EQ(input.clip(), k_upper_row);
  // Only the next clip call fails. That is the restore, so the lift that follows it succeeds, and
  // the stop still reports success with nothing more than a warning.
  machine.faults().fail(platform::sim::k_input_clip_cursor, 1, platform::k_error_access_denied);
  EXPECT_TRUE(renderers[0]->stop());
  renderers.clear();
  EXPECT_EQ(input.clip(), std::nullopt);
  EXPECT_EQ(warnings(),
            "warning: cursor boundary release failed: ClipCursor restore failed: " + denied + "\n");

  // The lift fails as well: the stop says so, and the next display refresh lifts it.
  start(k_target_two, k_source_two);
  ASSERT_EQ(input.clip(), k_upper_row);
  // Every clip call fails from here on, so neither the restore nor the lift gets through. The old
  // clip stays in force and `release_pending` records that a release is still owed.
  machine.faults().fail_from(platform::sim::k_input_clip_cursor, 1,
                             platform::k_error_access_denied);
  auto stopped = renderers[0]->stop();
  renderers.clear();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "cursor clip release failed: ClipCursor failed: " + denied);
  EXPECT_EQ(input.clip(), k_upper_row);
  EXPECT_TRUE(pending());
  // The calls must work again before the next start, since the refresh that comes with it makes up
  // for the owed release.
  machine.faults().clear(platform::sim::k_input_clip_cursor);
  start(k_target_one, k_source_one);
  EXPECT_FALSE(pending());
  ASSERT_TRUE(renderers[0]->stop());
  renderers.clear();
  // The second mirror must not have remembered the stale upper row as the clip to restore;
  // otherwise it would come back here.
  EXPECT_EQ(input.clip(), std::nullopt);
}

TEST_F(InputMapperTest, APhysicalMoveOntoATargetStartsItsCaptureInsteadOfGoingThere) {
  const auto window = start(k_target_one, k_source_one);
  // x = 2500 is still on the desk, 60 pixels short of the target's left edge at 2560; the move
  // below to x = 2700 crosses that edge.
  input.set_cursor({2500, 500});
  PhysicalMouse move;
  move.point = {2700, 500};
  input.mouse(move);
  ASSERT_TRUE(input.settle());
  // Held at the desk's edge, then over to the virtual display by the mirror's capture.
  // The capture is taken on the mirror window's thread: its owner, clip and cursor land there.
  EXPECT_TRUE(eventually([&] {
    // Owner, clip and cursor change one after another on the window's thread, so all three are
    // awaited together. The checks after the wait repeat two of them to show which one is off.
    return owner() == window && input.clip() == k_source_one &&
           contains(k_source_one, input.cursor());
  }));
  EXPECT_EQ(input.clip(), k_source_one);
  EXPECT_TRUE(contains(k_source_one, input.cursor()));
  EXPECT_EQ(warnings(), "");
}

TEST_F(InputMapperTest, ACaptureConfinesTheCursorToTheSourceAndRawDeltasDriveIt) {
  const auto window = start(k_target_one, k_source_one);
  click(window, 100, 200);
  ASSERT_EQ(owner(), window);
  EXPECT_EQ(input.clip(), k_source_one);
  // (100, 200) on 1920 x 1080 is (66, 133) on 1280 x 720.
  EXPECT_EQ(input.cursor(), (Point{4480 + 66, 133}));

  // Raw motion past the edges stops the virtual cursor there.
  PhysicalMouse push;
  // The point equals the current position, so any movement can come only from the raw record.
  push.point = input.cursor();
  push.raw = platform::sim::RawMouseRecord{-100000, 100000};
  input.mouse(push);
  settle_window(window);
  // The far corner is the last pixel inside: right and bottom edges are exclusive, so y stops at
  // 719 on a height of 720, while x stops on the left edge itself, 4480.
  EXPECT_EQ(input.cursor(), (Point{4480, 719}));

  // A double click passes unchanged, a right click is re-issued at the virtual cursor.
  PhysicalMouse dblclk;
  dblclk.message = platform::k_wm_lbutton_dblclk;
  input.mouse(dblclk);
  ASSERT_TRUE(input.settle());
  EXPECT_EQ(owner(), window);
  EXPECT_EQ(warnings(), "");
}

TEST_F(InputMapperTest, ClickingAnotherMirrorMovesTheCaptureSilently) {
  const auto one = start(k_target_one, k_source_one);
  const auto two = start(k_target_two, k_source_two);
  click(one, 10, 10);
  ASSERT_EQ(owner(), one);
  click(two, 10, 10);
  // The first window learns of its loss through its own messages. Waiting for them ensures that a
  // warning about it would be printed before the check below.
  settle_window(one);
  EXPECT_EQ(owner(), two);
  EXPECT_EQ(input.clip(), k_source_two);
  EXPECT_EQ(warnings(), "");
}

TEST_F(InputMapperTest, ForeignInjectionReleasesOtherMappersEventsDoNot) {
  const auto window = start(k_target_one, k_source_one);
  click(window, 10, 10);
  ASSERT_EQ(owner(), window);

  // The mapper's code in the upper half with a lower half of another's choosing: the upper half
  // alone decides that the event belongs to a mapper.
  const std::uint64_t other_mapper = (std::uint64_t{k_input_code} << 32) | 0x1234;
  input.inject_foreign({0, 0, 0, platform::k_mouseeventf_rightdown, other_mapper});
  settle_window(window);
  EXPECT_EQ(owner(), window);
  EXPECT_EQ(warnings(), "");

  // 77 leaves the upper half at 0, so this event counts as foreign.
  input.inject_foreign({0, 0, 0, platform::k_mouseeventf_rightdown, 77});
  settle_window(window);
  EXPECT_TRUE(eventually([&] { return owner() == 0; }));
  // The owner is cleared before the release has finished; this second wait lets the warning, the
  // clip and the cursor follow.
  settle_window(window);
  EXPECT_EQ(warnings(), "warning: input capture released after foreign injected mouse input\n");
  // Handed back to the physical side, off the target, under the allowed displays' bounds.
  EXPECT_EQ(input.clip(), (Rect{0, 0, 7040, 2520}));
  // The bounds above are one rectangle around all allowed displays, and the target lies inside it.
  // The clip alone therefore doesn't prove that the cursor left the target.
  EXPECT_FALSE(contains(k_target_one, input.cursor()));
}

TEST_F(InputMapperTest, ReleasesOfARejectedInjectionAbsoluteInputAndAShortRead) {
  struct Case {
    std::function<void(platform::sim::SimInput&, platform::sim::Machine&)> cause;
    std::string printed;
  };
  const Case cases[] = {
      {[](auto& input, auto& machine) {
         // `click` has already waited for the capture's own injections, so the first call to fail
         // is the one that re-issues the right button.
         machine.faults().fail(platform::sim::k_input_send_mouse_input, 1, 5);
         PhysicalMouse press;
         press.message = platform::k_wm_rbutton_down;
         input.mouse(press);
       },
       "warning: input capture released because SendInput was rejected (possibly UIPI)\n"},
      {[](auto& input, auto&) {
         PhysicalMouse pen;
         // The third field marks the record as absolute, the form a pen or touch device reports.
         pen.raw = platform::sim::RawMouseRecord{10, 10, true};
         input.mouse(pen);
       },
       "warning: absolute mouse/touch/pen input is not supported during capture\n"},
      {[](auto& input, auto& machine) {
         // The read succeeds but delivers 40 bytes, so the mapper has to check the size as well as
         // the error.
         machine.faults().short_write(platform::sim::k_input_read_raw_mouse, 1, 40);
         PhysicalMouse moved;
         moved.raw = platform::sim::RawMouseRecord{1, 1};
         input.mouse(moved);
       },
       "warning: raw mouse input failed: GetRawInputData returned 40 bytes\n"},
  };
  const auto window = start(k_target_one, k_source_one);
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    // Each case takes a new capture, which works only because the previous case waited until the
    // owner was 0.
    click(window, 10, 10);
    ASSERT_EQ(owner(), window);
    c.cause(input, machine);
    settle_window(window);
    EXPECT_TRUE(eventually([&] { return owner() == 0; }));
    settle_window(window);
    // The warnings accumulate, so comparing the whole text also proves that each cause printed its
    // line exactly once.
    expected += c.printed;
    EXPECT_EQ(warnings(), expected);
  }
}

TEST_F(InputMapperTest, AnotherProgramsClipIsLeftAloneAndComesBackAfterTheCapture) {
  constexpr Rect theirs{100, 100, 600, 600};
  const auto window = start(k_target_one, k_source_one);
  // Set after the mapper has applied its own clip, so this is a change made behind its back.
  input.clip_by_other_program(theirs);
  settle_window(window);
  // A display change makes the mapper refresh its boundary, the moment at which it could overwrite
  // the other program's clip.
  ASSERT_TRUE(windows.post_message(window, platform::k_wm_displaychange, 0, 0));
  settle_window(window);
  EXPECT_EQ(input.clip(), theirs);

  click(window, 10, 10);
  EXPECT_EQ(input.clip(), k_source_one);
  input.inject_foreign({0, 0, 0, platform::k_mouseeventf_rightdown, 1});
  settle_window(window);
  EXPECT_TRUE(eventually([&] { return owner() == 0; }));
  settle_window(window);
  // The clip to return to is the one in force when the capture began, not the one found at
  // installation.
  EXPECT_EQ(input.clip(), theirs);
}

TEST(Injection, NormalisedCoordinatesCoverTheVirtualScreen) {
  struct Case {
    std::int32_t value, origin, extent, expected;
  };
  // The scale is offset * 65535 / (extent - 1), cut to a whole number: 960 * 65535 / 1920 =
  // 32767.5 gives 32767. Values outside the screen are clamped, and an extent of 1 divides by 1
  // instead of 0. In the last case the offset is 4294967295, and the expected 0 is what a wrap to
  // -1 in 32 bits followed by the clamp gives.
  const Case cases[] = {
      {0, 0, 1920, 0},  {1919, 0, 1920, 65535},  {960, 0, 1921, 32767},
      {-5, 0, 1920, 0}, {5000, 0, 1920, 65535},  {0, 0, 1, 0},
      {1, 0, 1, 65535}, {-1280, -1280, 3200, 0}, {2147483647, -2147483647 - 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(normalised_coordinate(c.value, c.origin, c.extent), c.expected);
  }
}

}  // namespace
}  // namespace zavo::input
