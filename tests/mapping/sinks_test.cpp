/*
 * Tests the path from a renderer's reports to the session's reporter. A group's sink state holds
 * events back until begin_forwarding, then passes on the held ones in order, followed by new ones
 * directly, with the group id and renderer token added. Stopping a group's renderer silences its
 * sink. The tests feed sinks by hand, from a second thread and after a stop, and compare what the
 * reporter received; the last one covers how a failed renderer restart becomes a MappingError.
 */
#include "mapping/sinks.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/sim/virtual_clock.h"
#include "support/session_fakes.h"

namespace zavo::mapping {
namespace {

// Collects the renderer events and ignores other session events. The reporter captures this, so an
// object must stay where it was made for as long as a sink may report to it.
struct Recorded {
  std::vector<RendererSessionEvent> events;
  SessionReporter reporter{[this](const SessionEvent& event) {
    if (const auto* renderer = std::get_if<RendererSessionEvent>(&event))
      events.push_back(*renderer);
  }};
};

TEST(Sinks, EventsBeforeForwardingAreDeliveredFirstWithTheToken) {
  Recorded recorded;
  auto state = new_group_sink_state(4, recorded.reporter);
  auto sink = make_renderer_error_sink(state);
  sink(renderer::RendererFrameRate{59});
  sink(renderer::RendererTopologyLost{});
  // Nothing may get through yet: both events wait in the sink state.
  EXPECT_TRUE(recorded.events.empty());
  begin_forwarding(*state);
  sink(renderer::RendererError{"late"});
  ASSERT_EQ(recorded.events.size(), 3u);
  // Compares the whole event, so the token and the group id must have been added to a report that
  // carried neither.
  EXPECT_EQ(recorded.events[0],
            (RendererSessionEvent{renderer::RendererFrameRate{59}, state->renderer_token, 4}));
  EXPECT_EQ(recorded.events[1].event, renderer::RendererEvent{renderer::RendererTopologyLost{}});
  EXPECT_EQ(recorded.events[2].event, renderer::RendererEvent{renderer::RendererError{"late"}});
}

TEST(Sinks, StoppedGroupDropsItsRenderersReports) {
  Recorded recorded;
  fakes::Journal journal;
  platform::sim::VirtualClock clock;
  // One group with a renderer whose stop fails with "stuck". Forwarding never begins here, so the
  // first frame rate is still held back when the group is stopped.
  std::vector<RunningGroup> groups(1);
  groups[0].ready.group_id = 2;
  groups[0].sink = new_group_sink_state(2, recorded.reporter);
  groups[0].renderer =
      std::make_shared<fakes::FakeRenderer>(2,
                                            fakes::RendererScript{.before_first_frame = {},
                                                                  .failure = {},
                                                                  .stop_failure = "stuck",
                                                                  .stop_takes = {},
                                                                  .during_start = {},
                                                                  .during_stop = {}},
                                            journal, clock);
  auto sink = make_renderer_error_sink(groups[0].sink);
  sink(renderer::RendererFrameRate{1});

  // Group 7 is not in the list, so the call must fail before it touches the renderer of group 2.
  auto unknown = stop_group_renderer(groups, 7);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().display(), "group 7 recovery: mapping group is no longer active");
  EXPECT_TRUE(groups[0].renderer) << "an unknown group changes nothing";

  auto stopped = stop_group_renderer(groups, 2);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().display(), "group 2 renderer-stop: stuck");
  EXPECT_FALSE(groups[0].renderer) << "out of the group even though its stop failed";
  sink(renderer::RendererError{"late"});
  EXPECT_TRUE(recorded.events.empty());
}

// A second thread reports 2000 numbered events while this one turns forwarding on. The switch can
// fall before, between or after them; in each case the reporter must get 0 to 1999 once and in
// order.
TEST(Sinks, NothingIsLostOrRepeatedWhileForwardingBegins) {
  Recorded recorded;
  auto state = new_group_sink_state(1, recorded.reporter);
  auto sink = make_renderer_error_sink(state);
  constexpr std::uint32_t k_events = 2000;
  std::thread renderer([&] {
    for (std::uint32_t i = 0; i < k_events; ++i) sink(renderer::RendererFrameRate{i});
  });
  begin_forwarding(*state);
  // The events are in a plain vector, so they may be read only after the reporting thread has
  // ended.
  renderer.join();
  ASSERT_EQ(recorded.events.size(), k_events);
  for (std::uint32_t i = 0; i < k_events; ++i) {
    ASSERT_EQ(recorded.events[i].event, renderer::RendererEvent{renderer::RendererFrameRate{i}});
  }
}

TEST(Sinks, PoisonedLockIsStillUsed) {
  Recorded recorded;
  auto state = new_group_sink_state(5, recorded.reporter);
  begin_forwarding(*state);
  // Marks the lock as poisoned and lets go of it at the end of the statement, so the report below
  // can take it again.
  state->mode.lock().poison();
  report_renderer_error(*state, renderer::RendererFrameRate{24});
  ASSERT_EQ(recorded.events.size(), 1u);
  EXPECT_EQ(recorded.events[0].group_id, 5u);
}

// The three states are for the same group, as after restarts. Growing tokens tell a late event of
// an old renderer from one of its successor.
TEST(Sinks, RestartsDrawIncreasingTokens) {
  Recorded recorded;
  auto first = new_group_sink_state(1, recorded.reporter);
  auto second = new_group_sink_state(1, recorded.reporter);
  auto third = new_group_sink_state(1, recorded.reporter);
  EXPECT_LT(first->renderer_token, second->renderer_token);
  EXPECT_LT(second->renderer_token, third->renderer_token);
  EXPECT_GE(first->renderer_token, 1u);
}

// Lost access is the one kind here that may be retried. A cancelled start has its own text
// replaced, and a cleanup failure, the third field, is appended and sets cleanup_incomplete.
TEST(Sinks, RecoveryErrors) {
  using Kind = renderer::RendererStartError::Kind;
  struct Case {
    renderer::RendererStartError error;
    std::string display;
    bool retryable;
    bool incomplete;
  } cases[] = {
      {{Kind::AccessLost, "access lost", {}}, "group 3 first-frame: access lost", true, false},
      {{Kind::Failed, "no adapter", {}}, "group 3 first-frame: no adapter", false, false},
      {{Kind::Cancelled, "", {}},
       "group 3 cancelled: renderer recovery was cancelled",
       false,
       false},
      {{Kind::Cancelled, "", "window kept"},
       "group 3 cancelled: renderer recovery was cancelled; rollback was incomplete: window kept",
       false,
       true},
  };
  for (const auto& c : cases) {
    const MappingError error = recovery_renderer_error(3, c.error);
    EXPECT_EQ(error.display(), c.display);
    EXPECT_EQ(error.retryable, c.retryable) << c.display;
    EXPECT_EQ(error.cleanup_incomplete, c.incomplete) << c.display;
  }
}

}  // namespace
}  // namespace zavo::mapping
