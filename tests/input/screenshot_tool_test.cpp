// Recognising a screen capture tool on the simulated machine: the overlay windows of the two
// system tools, the other windows that look like them, a switched input desktop, and the reads
// that fail.
#include "input/screenshot/screenshot_tool.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/machine.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_window_manager.h"

namespace zavo::input {
namespace {

using platform::sim::SimForeignWindow;

// The process ids are arbitrary labels: what matters is the image path the fixture ties to each.
// An id without a path, such as the 9999 in the table below, stands for a process whose image
// cannot be read.
constexpr std::uint32_t k_snipping = 5100;
constexpr std::uint32_t k_clipping_host = 5200;
constexpr std::uint32_t k_other = 5300;

class ScreenshotToolTest : public ::testing::Test {
 protected:
  // The clipping host's path has a forward slash before the file name and an upper-case extension.
  // The match therefore has to work on the last path component, split at either kind of slash and
  // without regard to case.
  ScreenshotToolTest() {
    windows.set_process_image(k_snipping, u"C:\\Windows\\System32\\SnippingTool.exe");
    windows.set_process_image(
        k_clipping_host, u"C:\\Windows\\SystemApps\\ShellExperienceHost/ScreenClippingHost.EXE");
    windows.set_process_image(k_other, u"C:\\Program Files\\Notes\\notes.exe");
  }

  // A parent of 0 makes a top-level window; a handle puts the new window inside that one, where
  // the search finds it only by descending.
  platform::WindowHandle add(std::u16string class_name, std::uint32_t process,
                             platform::WindowHandle parent = 0) {
    SimForeignWindow window;
    window.class_name = std::move(class_name);
    window.process_id = process;
    window.parent = parent;
    window.normal = {0, 0, 800, 600};
    return windows.add_foreign_window(window);
  }
  // Asks about the whole desktop, while is_screenshot_tool_window judges a single handle.
  ToolState state() { return screenshot_tool_state(machine.platform()); }

  // Declared first because the two references below are initialised by attaching to it.
  platform::sim::Machine machine;
  platform::sim::SimWindowManager& windows = platform::sim::attach_window_manager(machine);
  platform::sim::SimInput& input = platform::sim::attach_input(machine);
};

TEST_F(ScreenshotToolTest, OnlyTheTwoToolsOverlaysCount) {
  struct Case {
    const char* what;
    std::u16string class_name;
    std::uint32_t process;
    // The starting window for the case. The loop copies it and then sets class and process on the
    // copy, so only visibility and cloaking carry over from here.
    SimForeignWindow changes;
    ToolState expected;
  };
  SimForeignWindow plain;
  SimForeignWindow hidden;
  hidden.visible = false;
  SimForeignWindow cloaked;
  cloaked.cloaked = platform::k_dwm_cloaked_shell;
  const Case cases[] = {
      {"snipping overlay, name in another case", u"SnipOverlayRootWindow", k_snipping, plain,
       ToolState::Active},
      {"clipping host's core window, forward slash", u"Windows.UI.Core.CoreWindow", k_clipping_host,
       plain, ToolState::Active},
      {"another program's core window", u"Windows.UI.Core.CoreWindow", k_other, plain,
       ToolState::None},
      {"the overlay class in another program", u"SnipOverlayRootWindow", k_other, plain,
       ToolState::None},
      {"the snipping tool's other windows", u"SnipDocument", k_snipping, plain, ToolState::None},
      {"a class that only starts alike", u"SnipOverlayRootWindowX", k_snipping, plain,
       ToolState::None},
      {"cloaked clipping host", u"Windows.UI.Core.CoreWindow", k_clipping_host, cloaked,
       ToolState::None},
      {"hidden overlay", u"SnipOverlayRootWindow", k_snipping, hidden, ToolState::None},
      {"process without a readable image", u"SnipOverlayRootWindow", 9999, plain,
       ToolState::Undetermined},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimForeignWindow window = c.changes;
    window.class_name = c.class_name;
    window.process_id = c.process;
    const auto handle = windows.add_foreign_window(window);
    EXPECT_EQ(is_screenshot_tool_window(windows, handle), c.expected);
    // Each case removes its window, so later cases run on a desktop without leftovers.
    windows.vanish(handle);
  }
}

// A failed read must not be taken for "no tool", or a release could end while the tool is still
// open. Each read is made to fail in turn on a window that otherwise counts as the tool.
TEST_F(ScreenshotToolTest, FailedReadsOfAToolCandidateAreUndetermined) {
  const auto overlay = add(u"SnipOverlayRootWindow", k_snipping);
  machine.faults().fail(platform::sim::k_fault_get_class_name, 1, 5);
  EXPECT_EQ(is_screenshot_tool_window(windows, overlay), ToolState::Undetermined);
  machine.faults().fail(platform::sim::k_fault_open_process, 1, 5);
  EXPECT_EQ(is_screenshot_tool_window(windows, overlay), ToolState::Undetermined);
  machine.faults().fail(platform::sim::k_fault_query_image_name, 1, 31);
  EXPECT_EQ(is_screenshot_tool_window(windows, overlay), ToolState::Undetermined);
  // D800 is a high surrogate with no low one after it, so the path is not valid UTF-16. The escape
  // ends at the "s", which is no hex digit; a letter from a to f there would become part of it.
  windows.set_process_image(k_snipping, u"C:\\Windows\\\xD800snippingtool.exe");
  EXPECT_EQ(is_screenshot_tool_window(windows, overlay), ToolState::Undetermined);
  // A bare file name without a directory is enough to match, here in lower case.
  windows.set_process_image(k_snipping, u"snippingtool.exe");
  EXPECT_EQ(is_screenshot_tool_window(windows, overlay), ToolState::Active);
  const auto clipping = add(u"Windows.UI.Core.CoreWindow", k_clipping_host);
  // The fault hits only one query: the same window is undetermined on the first call and active on
  // the second.
  machine.faults().fail(platform::sim::k_fault_dwm_get_window_attribute, 1, 0x80070005);
  EXPECT_EQ(is_screenshot_tool_window(windows, clipping), ToolState::Undetermined);
  EXPECT_EQ(is_screenshot_tool_window(windows, clipping), ToolState::Active);
  // A handle whose window went is no tool, not a failed read.
  windows.vanish(overlay);
  EXPECT_EQ(is_screenshot_tool_window(windows, overlay), ToolState::None);
}

TEST_F(ScreenshotToolTest, TheOverlaySearchLooksIntoVisibleWindowsAndRemembersTheTool) {
  // The frame belongs to another program and is no tool itself, so Active further down can only
  // come from its child.
  const auto frame = add(u"ApplicationFrameWindow", k_other);
  EXPECT_EQ(state(), ToolState::None);
  const auto overlay = add(u"Windows.UI.Core.CoreWindow", k_clipping_host, frame);
  // The children of a hidden window are not searched.
  windows.show_window_async(frame, platform::k_sw_hide);
  EXPECT_EQ(state(), ToolState::None);
  windows.show_window_async(frame, platform::k_sw_show);
  EXPECT_EQ(state(), ToolState::Active);
  // Once found, the overlay is asked first: a failing enumeration does not hide it.
  machine.faults().fail(platform::sim::k_fault_enum_windows, 1, 8);
  EXPECT_EQ(state(), ToolState::Active);
  windows.vanish(overlay);
  // With the overlay gone, the answer depends on the enumeration again. Its failure gives
  // Undetermined once, and the next search, which completes, gives None.
  machine.faults().fail(platform::sim::k_fault_enum_windows, 1, 8);
  EXPECT_EQ(state(), ToolState::Undetermined);
  EXPECT_EQ(state(), ToolState::None);
  // An undetermined window anywhere leaves the answer open.
  add(u"Windows.UI.Core.CoreWindow", k_clipping_host);
  machine.faults().fail(platform::sim::k_fault_dwm_get_window_attribute, 1, 0x80004005);
  EXPECT_EQ(state(), ToolState::Undetermined);
}

TEST_F(ScreenshotToolTest, AnotherDesktopWithTheInputIsATool) {
  EXPECT_EQ(state(), ToolState::None);
  input.switch_input_desktop(platform::sim::k_sim_secure_desktop);
  EXPECT_EQ(state(), ToolState::Active);
  // The probe opens the input desktop to read its name. The count of 0 checks that it closed the
  // handle, and the same check further down covers the paths where a read fails.
  EXPECT_EQ(input.open_desktops(), 0u);

  // A name that cannot be read leaves the answer open.
  machine.faults().fail(platform::sim::k_input_thread_desktop, 1, 5);
  EXPECT_EQ(state(), ToolState::Undetermined);
  machine.faults().fail(platform::sim::k_input_open_input_desktop, 1, 5);
  EXPECT_EQ(state(), ToolState::Undetermined);
  machine.faults().fail(platform::sim::k_input_desktop_name, 2, 5);
  EXPECT_EQ(state(), ToolState::Undetermined);
  EXPECT_EQ(input.open_desktops(), 0u);
  input.switch_input_desktop(u"");
  EXPECT_EQ(state(), ToolState::Undetermined);
  // These two names mark the length limit: 256 characters leave the answer open, while 255 are
  // still read whole and count as another desktop.
  input.switch_input_desktop(std::u16string(256, u'D'));
  EXPECT_EQ(state(), ToolState::Undetermined);
  input.switch_input_desktop(std::u16string(255, u'D'));
  EXPECT_EQ(state(), ToolState::Active);
}

TEST(DecideRelease, ReturnsAfterTheToolWentAndGivesUpWithoutOne) {
  using namespace std::chrono_literals;
  using platform::Instant;
  // Without a release there is nothing to decide, even while a tool is showing.
  std::optional<ScreenshotRelease> none;
  EXPECT_EQ(decide_release(none, ToolState::Active, Instant{}), ReleaseDecision::NoRelease);

  struct Step {
    // Time since Instant{}, which is also where a default ScreenshotRelease starts counting: the 5
    // second cases wait at 4999 ms and give up at 5000 ms.
    std::chrono::milliseconds at;
    ToolState probe;
    ReleaseDecision expected;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const auto N = ToolState::None;
  const auto A = ToolState::Active;
  const auto U = ToolState::Undetermined;
  const auto wait = ReleaseDecision::Wait;
  // In "back after 80 ms" the tool seen at 180 ms cancels the absence begun at 100 ms; a new one
  // starts at 250 ms and is complete at 350 ms. An undetermined probe cancels it too, so the third
  // case counts from 200 ms to 300 ms. In the 30 second case the tool seen at 20000 ms ends the
  // first undetermined stretch, and the second runs from 21000 ms to 51000 ms. Return and GiveUp
  // are final: a tool seen afterwards does not change them.
  const Case cases[] = {
      {"gone for 100 ms",
       {{50ms, A, wait},
        {100ms, N, wait},
        {150ms, N, wait},
        {200ms, N, ReleaseDecision::Return},
        {250ms, A, ReleaseDecision::Return}}},
      {"back after 80 ms",
       {{50ms, A, wait},
        {100ms, N, wait},
        {180ms, A, wait},
        {250ms, N, wait},
        {300ms, N, wait},
        {350ms, N, ReleaseDecision::Return}}},
      {"undetermined between",
       {{50ms, A, wait},
        {100ms, N, wait},
        {150ms, U, wait},
        {200ms, N, wait},
        {300ms, N, ReleaseDecision::Return}}},
      {"undetermined after a tool gives up after 30 s of it, never returns",
       {{50ms, A, wait},
        {1000ms, U, wait},
        {20000ms, A, wait},
        {21000ms, U, wait},
        {50999ms, U, wait},
        {51000ms, U, ReleaseDecision::GiveUp}}},
      {"no tool in 5 whole seconds",
       {{4999ms, N, wait},
        {5000ms, N, ReleaseDecision::GiveUp},
        {5050ms, A, ReleaseDecision::GiveUp}}},
      {"undetermined all along counts as no tool",
       {{4999ms, U, wait}, {5000ms, U, ReleaseDecision::GiveUp}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One release serves all steps of a case, because decide_release keeps in it what earlier
    // probes saw. The order of the steps is therefore part of the case.
    std::optional<ScreenshotRelease> release = ScreenshotRelease{};
    for (const auto& step : c.steps) {
      SCOPED_TRACE(step.at.count());
      EXPECT_EQ(decide_release(release, step.probe, Instant{step.at}), step.expected);
    }
  }
}

// Capture outranks Cursor, and Cursor outranks Nothing. A second key press finds the cursor
// already released, so its fresh mode may be Nothing and must not erase what the first press has
// to give back.
TEST(ReleaseMode, ARestartKeepsTheStrongerClaim) {
  constexpr auto c = ReleaseMode::Cursor, k = ReleaseMode::Capture, n = ReleaseMode::Nothing;
  struct Case {
    ReleaseMode kept, fresh, merged;
  };
  const Case cases[] = {{k, n, k}, {n, k, k}, {c, k, k}, {n, n, n},
                        {n, c, c}, {c, n, c}, {c, c, c}};
  for (const auto& m : cases) EXPECT_EQ(merge_release_mode(m.kept, m.fresh), m.merged);
}

}  // namespace
}  // namespace zavo::input
