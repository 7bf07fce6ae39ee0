// A physical mouse that reaches a mirror and leaves it, on the simulated machine with real
// renderer threads and the virtual clock: a push from the desk into a target starts its capture
// where the cursor came in, a push back out hands the cursor to the desk, a push from one target
// into the next moves the capture, and a screenshot release lets the cursor cross to the desk.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "input/input_mapper.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_environment.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_window_manager.h"
#include "renderer/mirror_host.h"
#include "renderer/stand_in_mirror.h"
#include "support/display_at.h"
#include "support/eventually.h"
#include "support/geometry_print.h"
#include "support/input_hook_fixture.h"

namespace zavo::input {
namespace {

using zavo::testing::eventually;

using namespace std::chrono_literals;
using platform::sim::PhysicalKey;
using platform::sim::PhysicalMouse;
using platform::sim::RawMouseRecord;
using zavo::fixtures::display_at;

constexpr Rect k_desk{0, 0, 1920, 1080};
constexpr Rect k_target{1920, 0, 3840, 1080};

struct Mirror {
  Rect target;
  Rect source;
};
// A push from `from` by `by` that ends in a gap between the displays: the cursor stops at the
// edge of the display it is on, at `rests`. One that ends on the target instead captures.
struct GapPush {
  Point from;
  Point by;
  std::optional<Point> rests;  // none: it captures
};
struct Layout {
  const char* name;
  std::vector<Rect> displays;
  std::vector<Mirror> mirrors;
  bool desk = true;  // k_desk is a physical display left of the first target
  std::vector<GapPush> gap_pushes = {};
};

const Layout k_right_of_target{"the virtual display right of the target",
                               {k_desk, k_target, {3840, 0, 5760, 1080}},
                               {{k_target, {3840, 0, 5760, 1080}}}};
const Layout k_left_of_desk{"the virtual display left of the desk",
                            {{-1920, 0, 0, 1080}, k_desk, k_target},
                            {{k_target, {-1920, 0, 0, 1080}}}};
const Layout k_only_physical{"the target is the only physical display",
                             {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}},
                             {{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}},
                             false};
const Layout k_side_by_side{
    "two targets side by side",
    {k_desk, k_target, {3840, 0, 5760, 1080}, {5760, 0, 7680, 1080}, {7680, 0, 9600, 1080}},
    {{k_target, {5760, 0, 7680, 1080}}, {{3840, 0, 5760, 1080}, {7680, 0, 9600, 1080}}}};

// An L of three: the desk, the target right of it and a display below the desk.
const Layout k_l_shape{"an L of three",
                       {k_desk, k_target, {0, 1080, 1920, 2160}, {3840, 0, 5760, 1080}},
                       {{k_target, {3840, 0, 5760, 1080}}},
                       true,
                       {{{1915, 1075}, {10, 10}, Point{1919, 1079}},
                        {{1900, 1090}, {100, 0}, Point{1919, 1090}},
                        {{1900, 1085}, {30, 10}, Point{1919, 1095}},
                        {{1915, 500}, {10, 0}, std::nullopt}}};
// The target above the desk, offset by half a display: a gap above the desk's left half.
const Layout k_offset_above{"a target above the desk offset half a display",
                            {k_desk, {960, -1080, 2880, 0}, {1920, 0, 3840, 1080}},
                            {{{960, -1080, 2880, 0}, {1920, 0, 3840, 1080}}}};

// The same target with its virtual display left of the desk: a gap right of the desk, below the
// target's right half.
const Layout k_offset_gap{"a target above the desk offset half a display with a gap beside it",
                          {{-1920, 0, 0, 1080}, k_desk, {960, -1080, 2880, 0}},
                          {{{960, -1080, 2880, 0}, {-1920, 0, 0, 1080}}},
                          true,
                          {{{1915, 2}, {10, 0}, Point{1919, 2}},
                           {{1900, 50}, {100, 0}, Point{1919, 50}},
                           {{1910, 30}, {20, -20}, Point{1919, 10}},
                           {{1500, 5}, {0, -10}, std::nullopt}}};
// A target that touches the desk only at the desk's bottom-right corner.
const Layout k_desk_corner{"a target touching the desk at a corner",
                           {{-1920, 0, 0, 1080}, k_desk, {1920, 1080, 3840, 2160}},
                           {{{1920, 1080, 3840, 2160}, {-1920, 0, 0, 1080}}},
                           true,
                           {{{1915, 500}, {10, 0}, Point{1919, 500}},
                            {{1000, 1075}, {0, 10}, Point{1000, 1079}},
                            {{1915, 1075}, {10, 2}, Point{1919, 1077}},
                            {{1915, 1075}, {10, 10}, std::nullopt}}};

// The second target touches the first only at its bottom-right corner.
const Layout k_corner{
    "two targets touching at a corner",
    {k_desk, k_target, {3840, 1080, 5760, 2160}, {5760, 0, 7680, 1080}, {7680, 0, 9600, 1080}},
    {{k_target, {5760, 0, 7680, 1080}}, {{3840, 1080, 5760, 2160}, {7680, 0, 9600, 1080}}}};

void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.name;
}

class MirrorCrossingTest : public ::testing::TestWithParam<Layout> {
 protected:
  MirrorCrossingTest() { machine.clock().set_auto_advance(false); }
  ~MirrorCrossingTest() override {
    for (auto& handle : renderers) (void)drive([&] { return handle->stop(); });
  }

  // The layout's displays, and a renderer for each of its mirrors.
  void use(const Layout& layout) {
    for (const Rect& rect : layout.displays) fakes::add_physical_displays(displays, {rect});
    for (const Mirror& mirror : layout.mirrors) mirror_windows.push_back(start(mirror));
  }
  template <class Call>
  auto drive(Call call) -> decltype(call()) {
    auto result = std::async(std::launch::async, std::move(call));
    while (result.wait_for(1ms) != std::future_status::ready) machine.advance(10ms);
    return result.get();
  }
  platform::InputWindow start(const Mirror& mirror) {
    auto handle = drive([&] {
      return host.start_for_session(display_at(mirror.target), display_at(mirror.source), {}, {},
                                    cancel);
    });
    EXPECT_TRUE(handle) << handle.error().message;
    if (!handle) return 0;
    renderers.push_back(std::move(*handle));
    std::lock_guard<std::mutex> held(mapper.boundary().lock);
    for (const auto& entry : mapper.boundary().state.mirrors)
      if (entry.target == mirror.target) return entry.window;
    ADD_FAILURE() << "no mirror entry";
    return 0;
  }
  // Until every renderer thread has handled what reached it and waits again.
  void settle() {
    ASSERT_TRUE(windows.settle());
    ASSERT_TRUE(input.settle());
  }
  void run_for(platform::Duration span) {
    for (platform::Duration passed{}; passed < span; passed += 10ms) {
      machine.advance(10ms);
      settle();
    }
  }
  // Until every posted edge entry and every window message before it has been handled.
  void quiet() {
    settle();
    ASSERT_EQ(mapper.boundary().entry_posted.load(), platform::InputWindow{0});
  }
  // A physical push of (dx, dy): the hook sees where it points, the capture its raw delta.
  void push(std::int32_t dx, std::int32_t dy) {
    // Later than the latest jump of the cursor.
    machine.advance(10ms);
    const Point at = input.cursor();
    PhysicalMouse event;
    event.point = {at.x + dx, at.y + dy};
    event.raw = RawMouseRecord{dx, dy};
    input.mouse(event);
    settle();
    quiet();
  }
  std::uint64_t depth() {
    std::lock_guard<std::mutex> held(mapper.boundary().lock);
    return mapper.boundary().state.pause_depth;
  }
  platform::InputWindow owner() { return mapper.boundary().capture_owner.load(); }
  std::string warnings() { return machine.main_process().environment().standard_error(); }
  const Rect& source(std::size_t mirror) { return GetParam().mirrors[mirror].source; }
  const Rect& target(std::size_t mirror) { return GetParam().mirrors[mirror].target; }
  bool on_a_target(Point point) {
    for (const Mirror& mirror : GetParam().mirrors)
      if (contains(mirror.target, point)) return true;
    return false;
  }

  platform::sim::Machine machine;
  platform::sim::DisplayModel& displays = platform::sim::attach_displays(machine);
  platform::sim::SimWindowManager& windows = platform::sim::attach_window_manager(machine);
  platform::sim::SimInput& input = platform::sim::attach_input(machine);
  InputMapper mapper{machine.platform()};
  renderer::MirrorRendererHost host{renderer::RendererServices{
      &machine.platform(), &mapper,
      renderer::stand_in_render_mirror(machine.clock(), {0s, 0, std::nullopt, {}})}};
  virtual_display::StartupCancel cancel;
  std::vector<std::shared_ptr<renderer::RendererHandle>> renderers;
  std::vector<platform::InputWindow> mirror_windows;
};

// Every target here is as large as its virtual display: a point maps to the same offset.
Point on_source(const Rect& source, Point local) {
  return {source.left + local.x, source.top + local.y};
}

TEST_P(MirrorCrossingTest, APushIntoATargetCapturesThereAndAPushBackOutLeavesOntoTheDesk) {
  const Layout& layout = GetParam();
  if (layout.mirrors[0].target != k_target) GTEST_SKIP() << "the target is not right of the desk";
  use(layout);
  if (!layout.desk) {
    // Nothing physical beside the target: the cursor starts on the virtual display and comes
    // in from there; no edge lets it out again.
    input.set_cursor({1925, 400});
    push(-10, 0);
    EXPECT_EQ(owner(), mirror_windows[0]);
    EXPECT_EQ(input.cursor(), on_source(source(0), {1915, 400}));
    push(-5000, 0);
    push(5000, 0);
    EXPECT_EQ(owner(), mirror_windows[0]);
    EXPECT_EQ(input.cursor(), on_source(source(0), {1919, 400}));
    EXPECT_EQ(warnings(), "");
    return;
  }
  input.set_cursor({1900, 400});
  push(30, 0);
  ASSERT_EQ(owner(), mirror_windows[0]);
  // In at x 10 of the target, at the height it came in.
  EXPECT_EQ(input.cursor(), on_source(source(0), {10, 400}));
  EXPECT_EQ(input.clip(), source(0));
  // Inside, the raw motion drives the virtual cursor.
  push(0, 100);
  EXPECT_EQ(input.cursor(), on_source(source(0), {10, 500}));

  push(-40, 0);
  EXPECT_EQ(owner(), 0u);
  EXPECT_EQ(input.cursor(), (Point{1890, 500}));
  EXPECT_NE(input.clip(), source(0));
  // Moving on over the desk is ordinary movement again.
  push(-100, 0);
  EXPECT_EQ(input.cursor(), (Point{1790, 500}));
  EXPECT_EQ(owner(), 0u);
  EXPECT_EQ(warnings(), "");
}

TEST_P(MirrorCrossingTest, AReleaseByAbsoluteInputHandsTheCursorToAPhysicalDisplay) {
  const Layout& layout = GetParam();
  if (!layout.desk) GTEST_SKIP() << "no physical display beside the virtual one";
  if (layout.mirrors[0].target != k_target) GTEST_SKIP() << "the target is not right of the desk";
  use(layout);
  input.set_cursor({1900, 400});
  push(30, 0);
  ASSERT_EQ(owner(), mirror_windows[0]);
  push(1890, 0);  // to x 1910 of 1920: the virtual display (or the next target) is nearer
  // A tablet's record, on an event that moves nothing itself.
  PhysicalMouse absolute;
  absolute.message = platform::k_wm_mouse_wheel;
  absolute.point = input.cursor();
  absolute.raw = RawMouseRecord{0, 0, true};
  input.mouse(absolute);
  settle();
  ASSERT_TRUE(eventually([&] { return owner() == 0; }));
  quiet();
  EXPECT_EQ(input.cursor(), (Point{1919, 400}));
  EXPECT_EQ(warnings(),
            "warning: absolute mouse/touch/pen input is not supported during capture\n");
}

TEST_P(MirrorCrossingTest, PrintScreenInACaptureLetsTheCursorCrossToTheDesk) {
  const Layout& layout = GetParam();
  if (!layout.desk) GTEST_SKIP() << "no desk to cross to";
  if (layout.mirrors[0].target != k_target) GTEST_SKIP() << "the target is not right of the desk";
  use(layout);
  input.set_cursor({1900, 400});
  push(30, 0);
  ASSERT_EQ(owner(), mirror_windows[0]);

  input.key(PhysicalKey{platform::k_wm_key_down, platform::k_vk_snapshot, std::nullopt});
  settle();
  ASSERT_TRUE(eventually([&] { return depth() == layout.mirrors.size(); }));
  EXPECT_EQ(input.cursor(), (Point{1930, 400}));
  EXPECT_EQ(input.clip(), k_target);
  // Over the target's edge onto the desk, where the desk touches the target, and back.
  const auto move_to = [&](Point point) {
    machine.advance(10ms);  // later than the key and the latest jump
    PhysicalMouse move;
    move.point = point;
    input.mouse(move);
    settle();
  };
  move_to({1880, 400});
  EXPECT_EQ(input.cursor(), (Point{1880, 400}));
  EXPECT_EQ(input.clip(), k_desk);
  move_to({1950, 400});
  EXPECT_EQ(input.cursor(), (Point{1950, 400}));
  EXPECT_EQ(input.clip(), k_target);
  move_to({1880, 400});

  // No tool came: the release gives up at 5 s and leaves the cursor on the desk.
  run_for(5200ms);
  ASSERT_TRUE(eventually([&] { return depth() == 0; }));
  run_for(500ms);
  EXPECT_EQ(owner(), 0u);
  EXPECT_TRUE(contains(k_desk, input.cursor())) << input.cursor().x;
  EXPECT_EQ(warnings(), "");
}

TEST_P(MirrorCrossingTest, NoSequenceOfMovesLeavesTheCursorWhereItCannotMoveOff) {
  const Layout& layout = GetParam();
  use(layout);
  input.set_cursor(layout.desk ? Point{1000, 500} : Point{2500, 500});
  std::mt19937 random(36);
  std::uniform_int_distribution<int> step(-2500, 2500);
  for (int i = 0; i < 60; ++i) {
    push(step(random), step(random) / 3);
    const Point at = input.cursor();
    SCOPED_TRACE(::testing::Message() << "move " << i << " at " << at.x << "," << at.y);
    if (const auto captured = owner(); captured != 0) {
      // A capture holds the cursor on its own virtual display.
      std::size_t mirror = 0;
      while (mirror < mirror_windows.size() && mirror_windows[mirror] != captured) ++mirror;
      ASSERT_LT(mirror, mirror_windows.size());
      EXPECT_TRUE(contains(source(mirror), at));
    } else {
      EXPECT_FALSE(on_a_target(at));
    }
  }
  if (!layout.desk || layout.mirrors[0].target != k_target) return;
  // Wherever it ended, pushes to the left bring it out onto the desk or beyond it.
  for (int i = 0; i < 4 && (owner() != 0 || input.cursor().x >= k_target.left); ++i) push(-2500, 0);
  EXPECT_EQ(owner(), 0u);
  EXPECT_LT(input.cursor().x, k_target.left);
  EXPECT_EQ(warnings(), "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, MirrorCrossingTest,
                         ::testing::Values(k_right_of_target, k_left_of_desk, k_only_physical,
                                           k_side_by_side, k_l_shape, k_offset_above, k_offset_gap,
                                           k_desk_corner),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// Two targets side by side: the capture moves across with the push.
class TwoTargetsTest : public MirrorCrossingTest {};

TEST_P(TwoTargetsTest, APushFromOneTargetIntoTheNextMovesTheCapture) {
  use(k_side_by_side);
  input.set_cursor({1900, 400});
  push(30, 0);
  ASSERT_EQ(owner(), mirror_windows[0]);
  push(1915, 0);  // 10 + 1915 = 1925: 5 pixels into the second target
  EXPECT_EQ(owner(), mirror_windows[1]);
  EXPECT_EQ(input.cursor(), on_source(source(1), {5, 400}));
  EXPECT_EQ(input.clip(), source(1));
  push(-10, 0);
  EXPECT_EQ(owner(), mirror_windows[0]);
  EXPECT_EQ(input.cursor(), on_source(source(0), {1915, 400}));
  // Right of the second target is a virtual display: the capture stays.
  push(20, 0);
  push(2000, 0);
  EXPECT_EQ(owner(), mirror_windows[1]);
  EXPECT_EQ(input.cursor(), on_source(source(1), {1919, 400}));
  EXPECT_EQ(warnings(), "");
}

INSTANTIATE_TEST_SUITE_P(SideBySide, TwoTargetsTest, ::testing::Values(k_side_by_side),
                         [](const auto&) { return std::string("TwoTargets"); });

// Windows stops a cursor pushed into a gap between displays at the edge of the one it is on: no
// push into a gap beside a target starts that target's capture.
class GapPushTest : public MirrorCrossingTest {};

TEST_P(GapPushTest, APushIntoAGapBesideATargetStaysOnItsDisplayAndStartsNoCapture) {
  use(GetParam());
  for (const GapPush& gap : GetParam().gap_pushes) {
    SCOPED_TRACE(::testing::Message() << "from " << gap.from.x << "," << gap.from.y << " by "
                                      << gap.by.x << "," << gap.by.y);
    input.set_cursor(gap.from);
    push(gap.by.x, gap.by.y);
    if (gap.rests) {
      EXPECT_EQ(owner(), 0u);
      EXPECT_EQ(input.cursor(), *gap.rests);
    } else {
      // Onto the target beside the gap: captured, the last push of the layout.
      EXPECT_EQ(owner(), mirror_windows[0]);
    }
  }
  EXPECT_EQ(warnings(), "");
}

INSTANTIATE_TEST_SUITE_P(Gaps, GapPushTest,
                         ::testing::Values(k_l_shape, k_offset_gap, k_desk_corner),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

class OffsetAboveTest : public MirrorCrossingTest {};

TEST_P(OffsetAboveTest, APushIntoTheGapAboveTheDeskStaysOnItAndStartsNoCapture) {
  use(k_offset_above);
  input.set_cursor({500, 10});
  push(0, -25);  // into the gap left of the target
  EXPECT_EQ(input.cursor(), (Point{500, 0}));
  EXPECT_EQ(owner(), 0u);
  push(1000, 0);  // along the desk's top edge, under the target
  EXPECT_EQ(input.cursor(), (Point{1500, 0}));
  EXPECT_EQ(owner(), 0u);
  push(0, -5);  // up into the target: captured
  EXPECT_EQ(owner(), mirror_windows[0]);
  EXPECT_EQ(warnings(), "");
}

INSTANTIATE_TEST_SUITE_P(OffsetAbove, OffsetAboveTest, ::testing::Values(k_offset_above),
                         [](const auto&) { return std::string("OffsetAbove"); });

class CornerTargetsTest : public MirrorCrossingTest {};

TEST_P(CornerTargetsTest, APushThroughTheCornerMovesTheCaptureAndOneBackReturnsIt) {
  use(k_corner);
  input.set_cursor({1900, 400});
  push(30, 0);
  ASSERT_EQ(owner(), mirror_windows[0]);
  push(1905, 675);  // to (1915, 1075) on the first target
  push(10, 10);     // 5 pixels past its corner, both ways
  EXPECT_EQ(owner(), mirror_windows[1]);
  EXPECT_EQ(input.cursor(), on_source(source(1), {5, 5}));
  push(-10, -10);
  EXPECT_EQ(owner(), mirror_windows[0]);
  EXPECT_EQ(input.cursor(), on_source(source(0), {1915, 1075}));
  EXPECT_EQ(warnings(), "");
}

INSTANTIATE_TEST_SUITE_P(Corner, CornerTargetsTest, ::testing::Values(k_corner),
                         [](const auto&) { return std::string("CornerTargets"); });

// The virtual display right of the target.
class OneTargetTest : public MirrorCrossingTest {};

TEST_P(OneTargetTest, ButtonsAndWheelsOfAnEdgeCaptureAreReissuedOnTheVirtualDisplay) {
  use(k_right_of_target);
  // A hook of its own, installed last and so asked first, notes what the mapper injects.
  std::mutex lock;
  std::vector<std::uint32_t> injected;
  std::atomic<bool> installed{false}, done{false};
  std::thread recorder([&] {
    auto hook = input.install_mouse_hook(
        [&](const platform::MouseHookEvent& event) {
          if (event.injected && (event.extra_information >> 32) == k_input_code &&
              event.message != platform::k_wm_mouse_move) {
            std::lock_guard<std::mutex> held(lock);
            injected.push_back(event.message);
          }
          return platform::HookAnswer::Pass;
        },
        {});
    installed = hook.has_value();
    while (!done) {
      input.pump();
      std::this_thread::sleep_for(1ms);
    }
    if (hook) (void)input.remove_hook(*hook);
  });
  ASSERT_TRUE(eventually([&] { return installed.load(); }));

  input.set_cursor({1900, 400});
  push(30, 0);
  ASSERT_EQ(owner(), mirror_windows[0]);
  for (const auto& [message, data] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {platform::k_wm_rbutton_down, 0},
           {platform::k_wm_rbutton_up, 0},
           {platform::k_wm_mouse_wheel, 120u << 16},
           {platform::k_wm_xbutton_down, 1u << 16},
           {platform::k_wm_xbutton_up, 1u << 16},
           {platform::k_wm_lbutton_down, 0},
           {platform::k_wm_lbutton_up, 0}}) {
    PhysicalMouse button;
    button.message = message;
    button.point = input.cursor();
    button.mouse_data = data;
    input.mouse(button);
    settle();
  }
  quiet();
  done = true;
  recorder.join();
  EXPECT_EQ(owner(), mirror_windows[0]);
  // The edge entry itself pressed nothing.
  EXPECT_EQ(injected,
            (std::vector<std::uint32_t>{platform::k_wm_rbutton_down, platform::k_wm_rbutton_up,
                                        platform::k_wm_mouse_wheel, platform::k_wm_xbutton_down,
                                        platform::k_wm_xbutton_up, platform::k_wm_lbutton_down,
                                        platform::k_wm_lbutton_up}));
  EXPECT_EQ(warnings(), "");
}

TEST_P(OneTargetTest, AProbeThatCannotTellGivesUpAtFiveSecondsAndTheNextClickCaptures) {
  use(k_right_of_target);
  machine.faults().fail_from(platform::sim::k_input_open_input_desktop, 1, 5);
  input.set_cursor({1000, 500});
  input.key(PhysicalKey{platform::k_wm_key_down, platform::k_vk_snapshot, std::nullopt});
  settle();
  ASSERT_TRUE(eventually([&] { return depth() == 1; }));
  run_for(4900ms);
  EXPECT_EQ(depth(), 1u);
  run_for(300ms);
  ASSERT_TRUE(eventually([&] { return depth() == 0; }));
  EXPECT_EQ(input.cursor(), (Point{1000, 500}));
  run_for(15s);

  const auto before = mapper.boundary().capture_generation.load();
  ASSERT_TRUE(windows.post_message(mirror_windows[0], platform::k_wm_lbutton_down, 0,
                                   fakes::mouse_lparam(100, 200)));
  ASSERT_TRUE(eventually([&] { return mapper.boundary().capture_generation.load() != before; }));
  EXPECT_EQ(owner(), mirror_windows[0]);
  EXPECT_EQ(warnings(), "");
}

INSTANTIATE_TEST_SUITE_P(RightOfTarget, OneTargetTest, ::testing::Values(k_right_of_target),
                         [](const auto&) { return std::string("OneTarget"); });

}  // namespace
}  // namespace zavo::input
