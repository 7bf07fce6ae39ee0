/*
 * Saves a snapshot of the simulated desktop, disturbs the desktop, and checks that
 * restore_topology puts it back. The restore reads the current state and takes one of three
 * branches: nothing to do, positions alone through the display configuration (CCD), or staged GDI
 * changes when a mode, refresh rate or rotation differs. It then reads the desktop again and logs
 * the result. The tests follow this path through the log as well as the model, so the snapshot
 * must be taken before the disturbance and the log mark set before the restore under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "display/enumerate.h"
#include "display/topology.h"
#include "support/log_capture.h"
#include "support/sim/sim_displays.h"

namespace zavo::display {
namespace {

using platform::sim::SimMode;
using testing::SimDisplays;

constexpr std::string_view k_pid_prefix = "pid=1000 ";  // the tests' simulated process

class Restore : public SimDisplays {
 protected:
  // The mark is set last, so that records from the setup itself stay out of what a test sees.
  void SetUp() override {
    displays.load_default();
    config::testing::start_logging();
    clear_logged();
  }
  // Moves the starting point for later reads of the log; the records themselves are not deleted.
  void clear_logged() { mark_ = config::testing::mark_logged(); }
  // What the restore logged since the last clear, without the process id each line begins with.
  std::vector<std::string> logged() const {
    std::vector<std::string> out;
    for (auto& record : config::testing::logged("display", "topology-restore", mark_)) {
      std::string_view message = record.message;
      // A message without the prefix is kept whole, so an unexpected line still shows up in the
      // comparisons.
      if (message.starts_with(k_pid_prefix)) message.remove_prefix(k_pid_prefix.size());
      // Copied into a string because the view points into a record that is gone after the loop.
      out.emplace_back(message);
    }
    return out;
  }
  // Takes a fresh snapshot of the machine as it stands now. A failed read fails the test and gives
  // an empty snapshot.
  TopologySnapshot read() {
    auto displays_now = enumerate_displays(platform, true);
    EXPECT_TRUE(displays_now) << displays_now.error();
    return displays_now ? *displays_now : TopologySnapshot{};
  }
  // The lines logged that start with `prefix`.
  std::vector<std::string> lines(std::string_view prefix) {
    std::vector<std::string> out;
    for (auto& line : logged())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  // Matches a complete line; use lines() where just the beginning is known.
  bool has_line(std::string_view line) {
    auto all = logged();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // The index is the output's present place in the model, so it shifts once an earlier output is
  // removed.
  std::string id(std::size_t index) { return displays.output(index).monitor_path; }

 private:
  std::string mark_;
};

TEST_F(Restore, LogTopologyListsEveryDisplay) {
  auto snapshot = read();
  snapshot[1].is_virtual = true;
  snapshot[1].rotation = Rotation::Deg270;
  // Only the snapshot changes, not the machine. The right edge stays at 4480, which shows that the
  // edges are logged as stored and not recalculated from a width.
  snapshot[1].left = -5;
  log_topology(platform, "saved-at-start", snapshot);
  EXPECT_EQ(logged(),
            (std::vector<std::string>{
                "saved-at-start: count=2",
                "saved-at-start: device=\\\\.\\DISPLAY1 id=" + id(0) +
                    " rect=RECT { left: 0, top: 0, right: 2560, bottom: 1440 } primary=true "
                    "refresh=60/1 rotation=Deg0 virtual=false",
                "saved-at-start: device=\\\\.\\DISPLAY2 id=" + id(1) +
                    " rect=RECT { left: -5, top: 0, right: 4480, bottom: 1080 } primary=false "
                    "refresh=60/1 rotation=Deg270 virtual=true",
            }));
}

TEST_F(Restore, NothingToDoWhenEverythingStandsAsSaved) {
  // Virtual displays of a snapshot are ignored, wherever they stood.
  auto only_virtual = read();
  for (auto& d : only_virtual) {
    d.is_virtual = true;
    d.left += 100;
  }
  // Covers an empty snapshot, an exact one, and one whose displays are all virtual and out of
  // place. None leaves a physical display to move, so neither API that changes the desktop may be
  // called, though the final read still takes place.
  for (const TopologySnapshot& snapshot : {TopologySnapshot{}, read(), only_virtual}) {
    clear_logged();
    displays.clear_calls();
    ASSERT_TRUE(restore_topology(platform, snapshot));
    EXPECT_TRUE(has_line("branch=no-op matched physical displays already restored"));
    EXPECT_TRUE(has_line("restore result=Ok(())"));
    EXPECT_TRUE(has_line("restore final readback: count=2"));
    EXPECT_EQ(displays.count_calls("ChangeDisplaySettingsExW"), 0u);
    EXPECT_EQ(displays.count_calls("SetDisplayConfig"), 0u);
  }
}

TEST_F(Restore, LogsTheWholeRestoreInOrder) {
  const auto saved = read();
  ASSERT_TRUE(restore_topology(platform, saved));
  std::vector<std::string> expected;
  // The null entry stands for the branch and result lines, which fall between the listing of the
  // current state and the final one. The comparison below is of the whole log, so an extra or
  // misplaced line fails too.
  for (const char* label : std::initializer_list<const char*>{"restore saved", "restore current",
                                                              nullptr, "restore final readback"}) {
    if (label == nullptr) {
      expected.push_back("branch=no-op matched physical displays already restored");
      expected.push_back("restore result=Ok(())");
      continue;
    }
    expected.push_back(std::string(label) + ": count=2");
    expected.push_back(
        std::string(label) + ": device=\\\\.\\DISPLAY1 id=" + id(0) +
        " rect=RECT { left: 0, top: 0, right: 2560, bottom: 1440 } primary=true refresh=60/1 "
        "rotation=Deg0 virtual=false");
    expected.push_back(std::string(label) + ": device=\\\\.\\DISPLAY2 id=" + id(1) +
                       " rect=RECT { left: 2560, top: 0, right: 4480, bottom: 1080 } primary=false "
                       "refresh=60/1 rotation=Deg0 virtual=false");
  }
  EXPECT_EQ(logged(), expected);
}

TEST_F(Restore, PositionsOnlyThroughTheDisplayConfiguration) {
  const auto saved = read();
  // Added after the snapshot was taken, so the restore has no saved place for it.
  displays.add_physical({"Third", "", 4480, 0});
  // The small display moved to the left and became the primary one.
  displays.output(1).position = {0, 0};
  displays.output(0).position = {1920, 0};
  ASSERT_TRUE(restore_topology(platform, saved));
  EXPECT_TRUE(has_line("branch=CCD position-only"));
  // Three paths bring six modes, a source and a target mode for each. Positions belong to source
  // modes, which is why the second display is edited at index 2.
  EXPECT_TRUE(has_line("GetDisplayConfigBufferSizes flags=0x2 status=0 paths=3 modes=6"));
  EXPECT_TRUE(has_line("QueryDisplayConfig flags=0x2 status=0 paths=3 modes=6"));
  EXPECT_EQ(lines("CCD source"), (std::vector<std::string>{
                                     "CCD source device=\\\\.\\DISPLAY1 id=" + id(0) +
                                         " source_index=0 position=(1920, 0) -> (0, 0)",
                                     "CCD source device=\\\\.\\DISPLAY2 id=" + id(1) +
                                         " source_index=2 position=(0, 0) -> (2560, 0)",
                                 }));
  // The configuration goes in as a whole, with all three paths, although just two positions were
  // edited.
  EXPECT_TRUE(has_line("SetDisplayConfig flags=0x2a0 status=0 paths=3 modes=6"));
  EXPECT_TRUE(has_line("restore result=Ok(())"));
  EXPECT_EQ(displays.output(0).position, (platform::Point32{0, 0}));
  EXPECT_EQ(displays.output(1).position, (platform::Point32{2560, 0}));
  EXPECT_EQ(displays.output(2).position, (platform::Point32{4480, 0}));  // submitted as read
}

TEST_F(Restore, PositionOnlyFailures) {
  const auto saved = read();
  // The call numbers skip the restore's first read: that takes one size call, one query and one
  // target name for each of the two displays. Size or query call 2 and name call 3 are thus the
  // first ones made by the position branch itself.
  struct Case {
    platform::sim::FaultOperation operation;
    std::uint64_t call;  // counted from the restore's first read
    std::uint32_t code;
    std::string message;
  } cases[] = {
      {platform::sim::k_display_config_get_buffer_sizes, 2, 31,
       "GetDisplayConfigBufferSizes(restore) failed with Win32 error 31"},
      {platform::sim::k_display_config_query, 2, 122,
       "QueryDisplayConfig(restore) failed with Win32 error 122"},
      {platform::sim::k_display_config_target_name, 3, 87,
       "DisplayConfigGetDeviceInfo(target) failed with Win32 error 87"},
      {platform::sim::k_display_config_set, 1, 87,
       "could not restore complete desktop positions: status 87; "
       "requested=[(\"\\\\\\\\.\\\\DISPLAY1\", RECT { "
       "left: 0, top: 0, right: 2560, bottom: 1440 }, true), (\"\\\\\\\\.\\\\DISPLAY2\", RECT { "
       "left: 2560, "
       "top: 0, right: 4480, bottom: 1080 }, false)]"},
  };
  for (const auto& c : cases) {
    // Off its saved 2560 with its mode unchanged, which leads to the position branch.
    displays.output(1).position = {2600, 0};
    // Cleared before arming, so that calls from the snapshot and from earlier cases do not count
    // towards the number in the case.
    machine.faults().clear();
    machine.faults().fail(c.operation, c.call, c.code);
    clear_logged();
    auto result = restore_topology(platform, saved);
    ASSERT_FALSE(result) << c.operation.name();
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_TRUE(has_line("branch=CCD position-only"));
    // The logged form is quoted and escaped, while the returned message is plain. The last case
    // already contains quotes and doubled backslashes, which are escaped once more here.
    EXPECT_TRUE(has_line("restore result=Err(" + quoted_text(c.message) + ")"));
    EXPECT_TRUE(has_line("restore final readback: count=2"));
  }
}

TEST_F(Restore, PositionOnlyVerifiesWhatItReadsBack) {
  const auto saved = read();
  displays.output(1).position = {2600, 0};
  // Moves the display after the configuration was accepted. The call reports success, so the
  // 10-pixel difference can be found only by comparing what is read back.
  displays.set_after_apply_hook([](platform::sim::DisplayModel& model) {
    model.output(1).position = {2570, 0};
  });
  auto result = restore_topology(platform, saved);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "desktop restore verification failed for \\\\.\\DISPLAY2: saved=RECT { left: 2560, "
            "top: 0, right: "
            "4480, bottom: 1080 } primary=false @60/1; actual=RECT { left: 2570, top: 0, right: "
            "4490, bottom: "
            "1080 } primary=false @60/1");
}

// The first display's 59.94 Hz rounds to 60 yet still counts as different from the saved 60/1, so
// the comparison uses the exact fraction. One changed mode sends the whole restore through GDI,
// including the display that just moved.
TEST_F(Restore, ModeChangeThroughGdiStagesAndAppliesOnce) {
  auto saved = read();
  displays.add_physical({"Third", "", 4480, 0});
  // Appended before the disturbance, so the third display matches its saved state and gets no
  // stage line.
  saved.push_back(read()[2]);
  // Display 1 runs at 59.94 Hz now, display 2 moved, display 3 stands as saved.
  displays.output(0).refresh = {59940, 1000};
  displays.output(1).position = {2600, 0};
  displays.clear_calls();
  ASSERT_TRUE(restore_topology(platform, saved));
  EXPECT_TRUE(has_line("branch=GDI mode-change"));
  // The first display is staged with its mode and position, the second with its position alone;
  // fields=0x20 is also the part by which 0x5c00a0 exceeds the 0x5c0080 of a plain mode change.
  EXPECT_EQ(lines("GDI stage"), (std::vector<std::string>{
                                    "GDI stage device=\\\\.\\DISPLAY1 id=" + id(0) +
                                        " flags=0x10000001 fields=0x5c00a0 position=(0, 0) "
                                        "mode=2560x1440@60 bpp=32 position_only=false",
                                    "GDI stage device=\\\\.\\DISPLAY2 id=" + id(1) +
                                        " flags=0x10000001 fields=0x20 position=(2560, 0) "
                                        "mode=1920x1080@60 bpp=32 position_only=true",
                                }));
  EXPECT_TRUE(
      has_line("ChangeDisplaySettingsExW stage device=\\\\.\\DISPLAY1 flags=0x10000001 status=0"));
  EXPECT_TRUE(has_line("ChangeDisplaySettingsExW apply flags=0x0 status=0"));
  // Two stages and one final apply. Staging alone does not put the layout into effect, so the
  // apply must come after the last stage.
  EXPECT_EQ(displays.count_calls("ChangeDisplaySettingsExW"), 3u);
  EXPECT_EQ(displays.output(0).refresh, (platform::Rational{60, 1}));
  EXPECT_EQ(displays.output(1).position, (platform::Point32{2560, 0}));
}

TEST_F(Restore, RotationIsPutBack) {
  const auto saved = read();
  // The large display was turned and moved to the right of the small one.
  auto& turned = displays.output(0);
  turned.orientation = 1;
  // The model stores the size apart from the orientation, so the test swaps the sides itself:
  // 2560x1440 becomes 1440x2560.
  turned.pels_width = 1440;
  turned.pels_height = 2560;
  turned.position = {1920, 0};
  displays.output(1).position = {0, 0};
  ASSERT_TRUE(restore_topology(platform, saved));
  const auto now = read();
  EXPECT_EQ(now[0].rotation, Rotation::Deg0);
  EXPECT_EQ((std::array{now[0].left, now[0].right, now[0].bottom}), (std::array{0, 2560, 1440}));
  EXPECT_EQ(now[1].left, 2560);
  // The flags differ from the 0x10000001 of an ordinary stage by 0x10, which appears when the
  // saved primary display has lost its role.
  EXPECT_NE(lines("GDI stage device=\\\\.\\DISPLAY1")[0].find(
                "flags=0x10000011 fields=0x5c00a0 position=(0, 0) mode=2560x1440@60"),
            std::string::npos);
}

TEST_F(Restore, SavedPrimaryTakesThePrimaryRoleBack) {
  const auto saved = read();
  displays.output(0).position = {1920, 0};
  displays.output(1).position = {0, 0};
  // Without this refresh change the two displays would differ by position alone and take the
  // display configuration branch.
  displays.output(1).refresh = {50, 1};
  ASSERT_TRUE(restore_topology(platform, saved));
  const auto stages = lines("GDI stage");
  ASSERT_EQ(stages.size(), 2u);
  // The first display kept its mode, so it is staged by position, with the flag for regaining the
  // primary role. The second needs its refresh rate back and gets the full set of fields.
  EXPECT_NE(stages[0].find("flags=0x10000011 fields=0x20 "), std::string::npos);
  EXPECT_NE(stages[1].find("flags=0x10000001 fields=0x5c00a0 "), std::string::npos);
  EXPECT_TRUE(read()[0].primary);
}

TEST_F(Restore, GdiFailures) {
  using Setup =
      std::function<void(TopologySnapshot&, platform::sim::DisplayModel&, platform::sim::Faults&)>;
  // Lowers the second display to 50 Hz, so that the first one needs no stage and the GDI branch is
  // still taken.
  const auto slower = [](platform::sim::DisplayModel& m) { m.output(1).refresh = {50, 1}; };
  struct Case {
    Setup setup;
    std::string message;
  } cases[] = {
      {[](auto& s, auto&, auto&) { s[1].refresh_denominator = 0; },
       "saved display refresh rate is invalid"},
      {[](auto& s, auto&, auto&) { s[1].right = s[1].left - 1; }, "saved display width is invalid"},
      {[](auto& s, auto&, auto&) { s[1].bottom = -1; }, "saved display height is invalid"},
      {[&](auto&, auto& m, auto&) {
         slower(m);
         // Removes the listed modes of the saved size, so the search fails before a change is
         // staged.
         std::erase_if(m.output(1).modes, [](const SimMode& mode) {
           return mode.width == 1920 && mode.height == 1080;
         });
       },
       "\\\\.\\DISPLAY2 no longer exposes saved mode 1920x1080@60"},
      {[&](auto&, auto& m, auto& f) {
         slower(m);
         // Call 1 is the stage of the second display, the only one that differs. The case after
         // this fails call 2, which is the final apply.
         f.fail(platform::sim::k_display_config_change_settings, 1, static_cast<std::uint32_t>(-1));
       },
       "could not stage saved topology for \\\\.\\DISPLAY2: status -1; saved=RECT { left: 2560, "
       "top: 0, "
       "right: 4480, bottom: 1080 } Deg0 @60/1 primary=false; current=RECT { left: 2560, top: 0, "
       "right: 4480, "
       "bottom: 1080 } Deg0 @50/1 primary=false; submitted=1920x1080@60 bpp=32 fields=0x5c00a0 "
       "position_only=false"},
      {[&](auto&, auto& m, auto& f) {
         slower(m);
         f.fail(platform::sim::k_display_config_change_settings, 2, static_cast<std::uint32_t>(-1));
       },
       "could not apply saved physical topology: status -1"},
  };
  for (auto& c : cases) {
    // A machine for each case, because the setups remove modes and arm faults that would spill
    // into the next one. The fixture's own displays and read() refer to another machine and are
    // not used here.
    platform::sim::Machine fresh;
    auto& model = platform::sim::attach_displays(fresh);
    model.load_default();
    auto saved = enumerate_displays(fresh.platform(), true).value();
    // Runs after the snapshot was read, so a setup can spoil either the saved values or the
    // present state without touching the other.
    c.setup(saved, model, fresh.faults());
    clear_logged();
    auto result = restore_topology(fresh.platform(), saved);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_TRUE(has_line("branch=GDI mode-change"));
    EXPECT_TRUE(has_line("restore result=Err(" + quoted_text(c.message) + ")"));
  }
}

// An absent display is no error: the restore handles those that remain, reports success and names
// the missing one twice, before the branch and after the final read.
TEST_F(Restore, AbsentDisplaysAreLoggedAndSkipped) {
  auto saved = read();
  displays.remove_output(1);
  // Ids are matched ignoring ASCII case.
  std::transform(saved[0].id.begin(), saved[0].id.end(), saved[0].id.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  ASSERT_TRUE(restore_topology(platform, saved));
  const std::string device = "\\\\.\\DISPLAY2";
  EXPECT_TRUE(has_line("missing saved physical display: device=" + device + " id=" + saved[1].id +
                       "; existing restore policy skips absent displays"));
  EXPECT_TRUE(has_line("branch=no-op matched physical displays already restored"));
  EXPECT_TRUE(has_line("final readback missing saved physical display: device=" + device +
                       " id=" + saved[1].id));
}

TEST_F(Restore, AbsentSavedPrimaryLeavesTheDisplayThatTookItsPlaceAtTheOrigin) {
  displays.add_physical({"Third", "", 4480, 0});
  const auto saved = read();
  // The primary unplugged; Windows lays the other two out from the origin, one place apart.
  displays.remove_output(0);
  displays.output(0).position = {0, 0};
  // With the first output removed, index 1 is now the third display. Its saved place was 4480.
  displays.output(1).position = {3000, 0};
  ASSERT_TRUE(restore_topology(platform, saved));
  const auto now = read();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].left, 0);
  EXPECT_TRUE(now[0].primary);
  // The saved layout is shifted as a whole so that the second display's 2560 lands on the origin:
  // 4480 - 2560 = 1920. Using the saved positions unshifted would leave no display at the origin.
  EXPECT_EQ(now[1].left, 1920);  // where it stood beside the second display
  EXPECT_TRUE(has_line("saved primary display is absent: the layout keeps device=" + now[0].device +
                       " id=" + now[0].id +
                       " at RECT { left: 0, top: 0, right: 1920, bottom: 1080 } as primary"));
}

TEST_F(Restore, FailedReads) {
  const auto saved = read();
  // Fails from the first size call on, so the restore cannot learn the current state. It gives up
  // there, with neither a result line nor a final listing.
  machine.faults().fail_from(platform::sim::k_display_config_get_buffer_sizes, 1, 5);
  auto result = restore_topology(platform, saved);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "GetDisplayConfigBufferSizes failed with Win32 error 5");
  EXPECT_TRUE(
      has_line("initial read failed: GetDisplayConfigBufferSizes failed with Win32 error 5"));
  EXPECT_TRUE(lines("restore result").empty());
  EXPECT_TRUE(lines("restore final").empty());

  // Only the final read-back fails: its failure is logged and the result stands.
  machine.faults().clear();
  clear_logged();
  // The desktop still stands as saved, so the no-op branch makes no size call of its own and the
  // second one belongs to the final read.
  machine.faults().fail_from(platform::sim::k_display_config_get_buffer_sizes, 2, 6);
  ASSERT_TRUE(restore_topology(platform, saved));
  EXPECT_TRUE(
      has_line("final readback failed: GetDisplayConfigBufferSizes failed with Win32 error 6"));
}

}  // namespace
}  // namespace zavo::display
