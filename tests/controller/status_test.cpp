// What the controller publishes: every status of the table with its exact texts and flags, the
// rate cap, the port the UI shows, and publication in order.
#include <gtest/gtest.h>

#include "controller/status.h"
#include "controller/ui_update_queue.h"

namespace zavo::controller {
namespace {

// Each row pairs a status built by its own factory with all six values expected of it, so a
// changed wording or flag fails on exactly the row it belongs to.
TEST(ControllerStatus, EveryPublishedStatusHasItsTextsAndFlags) {
  struct Case {
    ControllerStatus status;
    // Views are enough here because every expected text is a string literal, which lives as long
    // as the program.
    std::string_view headline, detail, diagnostic;
    bool running, busy, needs_attention;
  };
  // Only the stopping row is both running and busy: the mapping still counts as running while it
  // is undone. The output rows show how two errors are joined: "lost" with "remove: y" gives
  // "lost; cleanup also failed: remove: y", and without a cleanup error "lost" stands alone. The
  // last row's factory returns a whole update, so its status is taken out with std::get.
  const Case cases[] = {
      {monitor_unavailable_status("no window"), "Stopped", "Desktop monitor unavailable",
       "no window", false, false, false},
      {monitor_refused_start_status("gone"), "Stopped", "Desktop monitor unavailable; restart ZAVO",
       "gone", false, false, false},
      {ports_unavailable_status("overflow"), "Stopped",
       "Couldn\xE2\x80\x99t reserve streaming ports", "overflow", false, false, false},
      {manual_restart_failed_status("bad"), "Stopped", "Manual restart failed", "bad", false, false,
       true},
      {starting_status(), "Starting", "Creating virtual display\xE2\x80\xA6", "", false, true,
       false},
      {restarting_status(), "Starting", "Restarting mapping\xE2\x80\xA6", "", false, true, false},
      {reconnecting_status(1), "Reconnecting", "Reconnect attempt 1 of 2", "", false, true, false},
      {running_status(), "Running", "Mapping is active", "", true, false, false},
      {start_failed_status("group 3 device: x"), "Stopped", "Couldn\xE2\x80\x99t start mapping",
       "group 3 device: x", false, false, false},
      {idle_status(), "Stopped", "Choose a display to start", "", false, false, false},
      {stopping_status(), "Stopping", "Restoring windows and display topology\xE2\x80\xA6", "",
       true, true, false},
      {cleanup_failed_status("remove: y"), "Stopped", "Cleanup completed with errors", "remove: y",
       false, false, false},
      {output_stopped_status(2, "lost", std::nullopt), "Stopped", "Output 2 stopped unexpectedly",
       "lost", false, false, false},
      {output_stopped_status(12, "lost", "remove: y"), "Stopped", "Output 12 stopped unexpectedly",
       "lost; cleanup also failed: remove: y", false, false, false},
      {reconnect_timed_out_status("tried"), "Stopped", "Automatic reconnect timed out", "tried",
       false, false, true},
      {discovery_failed_status("read"), "Stopped", "Display discovery failed", "read", false, false,
       false},
      {std::get<ControllerStatus>(stopped_attention_status("Manual restart failed", "why").value),
       "Stopped", "Manual restart failed", "why", false, false, true},
  };
  for (const auto& c : cases) {
    // Two rows share the detail "Manual restart failed"; their diagnostics, "bad" and "why", tell
    // them apart in a failure.
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(headline_text(c.status.headline), c.headline);
    EXPECT_EQ(c.status.detail, c.detail);
    EXPECT_EQ(c.status.diagnostic, c.diagnostic);
    EXPECT_EQ(c.status.running, c.running);
    EXPECT_EQ(c.status.busy, c.busy);
    EXPECT_EQ(c.status.needs_attention, c.needs_attention);
  }
}

TEST(ControllerUpdate, RatesAreCappedAndTheShownPortFallsBackToTheRequestedOne) {
  using Rate = ControllerUpdate::RendererRate;
  // The three calls sit above, on and below the cap: 1500 becomes 999, 999 stays, and 60 passes
  // unchanged.
  EXPECT_EQ(std::get<Rate>(renderer_rate_update(4, 1500).value), (Rate{4, 999}));
  EXPECT_EQ(std::get<Rate>(renderer_rate_update(4, 999).value), (Rate{4, 999}));
  EXPECT_EQ(std::get<Rate>(renderer_rate_update(4, 60).value), (Rate{4, 60}));

  using Started = ControllerUpdate::SunshineStarted;
  // A failed start has an error and no reported port, only the requested 54348. The 7 has no
  // counterpart in the update built from it.
  ControllerMessage::SunshineStarted failed{"\\\\.\\DISPLAY9", "boom", 7, std::nullopt, 2, 54348};
  auto update = std::get<Started>(sunshine_started_update(failed).value);
  EXPECT_EQ(update, (Started{"\\\\.\\DISPLAY9", "boom", std::nullopt, 2, 54348}));
  EXPECT_EQ(update.shown_port(), 54348);
  // When both ports are present, the reported 47990 wins over the requested 54348.
  ControllerMessage::SunshineStarted started{"d", std::nullopt, 7, 47990, 2, 54348};
  EXPECT_EQ(std::get<Started>(sunshine_started_update(started).value).shown_port(), 47990);
}

TEST(ControllerUpdate, PublicationHandsEachUpdateToTheSinkInOrder) {
  testing::UiUpdateQueue sink;
  // A rate goes between two statuses to show that both kinds of update share one queue and keep
  // their places in it.
  controller_publish_status(sink, ControllerUpdate{starting_status()});
  controller_publish_status(sink, renderer_rate_update(1, 30));
  controller_publish_status(sink, ControllerUpdate{running_status()});
  const auto updates = sink.take();
  // The size must hold before the elements are indexed, so this check ends the test when it fails.
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[0], ControllerUpdate{starting_status()});
  EXPECT_EQ(updates[1], renderer_rate_update(1, 30));
  EXPECT_EQ(updates[2], ControllerUpdate{running_status()});
}

}  // namespace
}  // namespace zavo::controller
