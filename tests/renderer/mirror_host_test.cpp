// Starting and stopping a renderer as a session does: the first-frame wait with its 10-second
// limit and cancellation, failures before the first frame, and stops that are late, repeated or
// left to the drop.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "renderer_fixture.h"

namespace zavo::renderer::testing {
namespace {

// Adds to the fixture a promise that is fulfilled when the draw function is entered, and a check
// that a finished renderer left nothing behind.
class RendererHostTest : public ::testing::Test, public RendererFixture {
 protected:
  // The stand-in, telling the test once the draw worker runs it.
  void signal_entry() {
    RenderMirror inner = stand_in_render_mirror(machine.clock(), script);
    mirror = [this, inner](const DrawRequest& request, const std::atomic<bool>& stop,
                           FrameAccounting& accounting) {
      // A promise can be fulfilled only once and a second set_value throws, so each renderer
      // started this way needs a fresh one.
      entered.set_value();
      return inner(request, stop, accounting);
    };
  }
  // The window and its class are released by separate calls, and either can be left over without
  // the other, so both lists are checked.
  void expect_gone() {
    EXPECT_TRUE(windows.windows().empty());
    EXPECT_TRUE(windows.class_names().empty());
  }
  std::promise<void> entered;
};

// Two runs lie on either side of the limit: a frame due at 9.9 s gives a handle, while a frame due
// at 20 s, with the clock moved by 10 s, gives the timeout error.
TEST_F(RendererHostTest, FirstFrameJustBeforeTheLimitIsAcceptedAndNoneByThenFails) {
  // Starts on a thread of its own and returns once the host waits for the first frame, so its
  // 10 seconds run from the virtual instant the test moves on from.
  auto start_waiting = [&](MirrorRendererHost& host) {
    auto started = std::async(std::launch::async, [&] {
      // Called on the new thread because it records the caller's own id, and before the start so
      // that the host's first wait is counted.
      clock.watch_this_thread();
      return host.start_for_session(target, source, sink.sink(), {}, cancel);
    });
    // Both signals must arrive before the clock moves: the first says that the worker has entered
    // the mirror, the second that the host has begun its timed wait. If time moved earlier, the
    // host could count its 10 seconds from a later instant and the advance below would miss the
    // limit.
    entered.get_future().wait();
    EXPECT_TRUE(clock.wait_for_watched_wait());
    return started;
  };
  script.first_frame_delay = 9900ms;
  signal_entry();
  {
    auto host = this->host();
    auto started = start_waiting(host);
    machine.advance(9900ms);  // no further time passes until the start returns
    auto handle = started.get();
    ASSERT_TRUE(handle) << handle.error().message;
    EXPECT_TRUE(drive([&] { return (*handle)->stop(); }));
  }
  expect_gone();
  // The first frame closes the rate window begun with the worker: 1 frame in 9.9 s.
  EXPECT_EQ(sink.events(), (std::vector<RendererEvent>{RendererFrameRate{0}}));

  // The first promise is used up: its future has been taken and its value set. The lambda reaches
  // the member through this, so the replacement is what the next renderer fulfils.
  entered = {};
  script.first_frame_delay = 20s;
  signal_entry();
  auto host = this->host();
  auto started = start_waiting(host);
  // Moves exactly to the limit, half way to the frame due at 20 s. Any time the renderer still
  // needs to shut down is supplied by finish.
  machine.advance(10s);
  auto failed = finish(started);
  // A renderer that started after all is stopped here, or its drop would wait for time to move.
  if (failed) {
    EXPECT_TRUE(drive([&] { return (*failed)->stop(); }));
  }
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, RendererStartError::Kind::Failed);
  EXPECT_EQ(failed.error().message,
            "renderer did not receive and draw a first frame within 10 seconds");
  EXPECT_EQ(sink.events(), (std::vector<RendererEvent>{RendererFrameRate{0}}));  // no more
  expect_gone();
}

TEST_F(RendererHostTest, CancelledWhileWaitingStopsTheRendererWithoutText) {
  script.first_frame_delay = 5s;
  signal_entry();
  auto host = this->host();
  auto started = std::async(std::launch::async, [&] {
    return host.start_for_session(target, source, sink.sink(), {}, cancel);
  });
  // Once the worker is in the mirror, the cancel hits a running renderer. The clock has not moved
  // yet, so the frame due after 5 s cannot have come first.
  entered.get_future().wait();
  cancel.cancel();
  auto cancelled = finish(started);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, RendererStartError::Kind::Cancelled);
  // The renderer stopped without an error of its own, so the cancellation carries no cleanup text.
  EXPECT_EQ(cancelled.error().cleanup_failure, std::nullopt);
  EXPECT_TRUE(sink.events().empty());
  expect_gone();
}

TEST_F(RendererHostTest, AFirstFrameAfterTheStartStoppedBeingWantedGivesNoHandle) {
  std::atomic<bool> wanted = true;
  mirror = [&](const DrawRequest&, const std::atomic<bool>& stop, FrameAccounting& accounting) {
    // Withdrawn before the frame is counted, so the report of the first frame can only reach a
    // start that is no longer wanted. The start must then give up the running renderer instead of
    // returning a handle.
    wanted = false;
    (void)count_presented_frame(accounting);
    while (!stop) std::this_thread::sleep_for(1ms);
    return Status<GpuError>{};
  };
  auto host = this->host();
  auto cancelled = drive([&] {
    // The predicate is asked by the host while the worker changes the flag on another thread,
    // hence the atomic.
    return host.start_renderer(target, source, sink.sink(), {}, [&] { return wanted.load(); });
  });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, RendererStartError::Kind::Cancelled);
  expect_gone();
}

TEST_F(RendererHostTest, AFrameAfterTheStartGaveUpEndsTheRendererAsCancelled) {
  mirror = [&](const DrawRequest&, const std::atomic<bool>& stop, FrameAccounting& accounting) {
    // Cancels from inside the worker and then holds the frame back until the stop flag is set, so
    // the frame is counted only after the start has given up.
    cancel.cancel();
    while (!stop) std::this_thread::sleep_for(1ms);
    // Counting fails because nobody receives the first-frame report any more. The text travels on
    // as a GpuError of kind Other, and so ends up both in the start's cleanup_failure and in the
    // sink.
    auto counted = count_presented_frame(accounting);
    return counted ? Status<GpuError>{}
                   : Status<GpuError>(fail(GpuError{GpuError::Kind::Other, counted.error()}));
  };
  auto host = this->host();
  auto cancelled = start(host);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, RendererStartError::Kind::Cancelled);
  EXPECT_EQ(cancelled.error().cleanup_failure, "mapping start was cancelled");
  EXPECT_EQ(sink.events(),
            (std::vector<RendererEvent>{RendererError{"mapping start was cancelled"}}));
}

TEST_F(RendererHostTest, FailuresBeforeTheFirstFrameReachTheStartAndTheSink) {
  // The same error code is injected in each case, so the texts differ only in the name of the call
  // that failed.
  const std::string no_memory = platform::win32_error_text(platform::k_error_not_enough_memory);
  const struct {
    const char* name;
    platform::sim::FaultOperation fault;
    std::string text;
    bool renderer_ran;  // the sink hears of it
  } cases[] = {
      {"event", platform::sim::k_kernel_create_event,
       "CreateEventW(renderer wake) failed: " + no_memory, false},
      {"module", platform::sim::k_fault_get_module_handle, "GetModuleHandleW failed: " + no_memory,
       true},
      {"class", platform::sim::k_fault_register_class, "RegisterClassW failed: " + no_memory, true},
      {"window", platform::sim::k_fault_create_window, "CreateWindowExW failed: " + no_memory,
       true},
      {"wake wait", platform::sim::k_fault_wait, "MsgWaitForMultipleObjectsEx failed: " + no_memory,
       true},
  };
  // Keeps the first frame 1 s away, so that the injected failure is what ends the start.
  script.first_frame_delay = 1s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink heard;
    machine.faults().fail(c.fault, 1, platform::k_error_not_enough_memory);
    auto host = this->host();
    auto failed =
        drive([&] { return host.start_for_session(target, source, heard.sink(), {}, cancel); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, RendererStartError::Kind::Failed);
    EXPECT_EQ(failed.error().message, c.text);
    // Only the event failure leaves the sink empty, since no renderer ran. In the other cases the
    // start error and the sink carry the same text.
    EXPECT_EQ(heard.events(), c.renderer_ran ? std::vector<RendererEvent>{RendererError{c.text}}
                                             : std::vector<RendererEvent>{});
    expect_gone();
  }

  // The input mapper's refusal destroys the window and unregisters its class.
  input.install_failure = "low-level mouse hook failed";
  auto host = this->host();
  auto failed = start(host);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "low-level mouse hook failed");
  expect_gone();
}

TEST_F(RendererHostTest, GpuErrorsBeforeAndAfterTheFirstFrame) {
  using Kind = GpuError::Kind;
  const std::string lost = k_device_lost_text;
  // Before the first frame, lost and denied access both become the AccessLost start error and the
  // sink stays silent; other errors become Failed and are also sent to the sink. After it, lost
  // access sends a topology event and the stop succeeds, while other errors are the stop's
  // failure. A DeviceLost error with no text is reported with the fixed device-lost text.
  const struct {
    const char* name;
    GpuError error;
    // The frame at which the script fails: with 1 no first frame is reported and the start fails,
    // with 3 the handle already exists.
    std::uint64_t frame;
    std::optional<RendererStartError::Kind> start_error;  // none: a handle
    std::string text;                                     // of the start error or of the stop
    std::vector<RendererEvent> heard;
  } cases[] = {
      {"lost before",
       {Kind::AccessLost, "access lost"},
       1,
       RendererStartError::Kind::AccessLost,
       "access lost",
       {}},
      {"denied before",
       {Kind::AccessDenied, "denied"},
       1,
       RendererStartError::Kind::AccessLost,
       "denied",
       {}},
      {"device before",
       {Kind::DeviceLost, ""},
       1,
       RendererStartError::Kind::Failed,
       lost,
       {RendererError{lost}}},
      {"other before",
       {Kind::Other, "E_FAIL"},
       1,
       RendererStartError::Kind::Failed,
       "E_FAIL",
       {RendererError{"E_FAIL"}}},
      {"lost after",
       {Kind::AccessLost, "access lost"},
       3,
       std::nullopt,
       "",
       {RendererTopologyLost{}}},
      {"device after", {Kind::DeviceLost, ""}, 3, std::nullopt, lost, {RendererError{lost}}},
      {"other after",
       {Kind::Other, "E_FAIL"},
       3,
       std::nullopt,
       "E_FAIL",
       {RendererError{"E_FAIL"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink heard;
    script = {0s, 60, c.frame, c.error};
    auto host = this->host();
    auto started =
        drive([&] { return host.start_for_session(target, source, heard.sink(), {}, cancel); });
    if (c.start_error) {
      ASSERT_FALSE(started);
      EXPECT_EQ(started.error().kind, *c.start_error);
      EXPECT_EQ(started.error().message, c.text);
    } else {
      ASSERT_TRUE(started);
      // The renderer ends on its own; its stop tells how.
      advance_until([&] { return windows.windows().empty(); });
      auto stopped = drive([&] { return (*started)->stop(); });
      // Success is turned into an empty string, so one comparison covers both outcomes.
      EXPECT_EQ(stopped ? std::string() : stopped.error(), c.text);
    }
    EXPECT_EQ(heard.events(), c.heard);
    expect_gone();
  }
}

TEST_F(RendererHostTest, StopsThatAreLateRepeatedOrLeftToTheDrop) {
  using Kind = GpuError::Kind;
  // A mirror that takes 1 s stays within the stop's 2-second limit and one that takes 3 s overruns
  // it. When the renderer fails as well, one text carries both, the overrun first.
  const struct {
    platform::Duration takes;
    std::optional<GpuError> error;  // how the mirror ends once stopped
    std::string text;               // of the stop; empty: success
  } cases[] = {
      {1s, std::nullopt, ""},
      {3s, std::nullopt, "renderer needed more than 2 seconds to stop"},
      {1s, GpuError{Kind::DeviceLost, ""}, k_device_lost_text},
      {3s, GpuError{Kind::Other, "E_FAIL"},
       "renderer needed more than 2 seconds to stop; renderer failed: E_FAIL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::atomic<bool> returned = false;
    mirror = [&](const DrawRequest&, const std::atomic<bool>& stop, FrameAccounting& accounting) {
      (void)count_presented_frame(accounting);
      while (!stop) std::this_thread::sleep_for(1ms);
      // This is virtual time, so the sleep ends only because drive keeps moving the clock during
      // the stop below.
      machine.clock().sleep(c.takes);
      returned = true;
      return c.error ? Status<GpuError>(fail(*c.error)) : Status<GpuError>{};
    };
    auto host = this->host();
    auto handle = start(host);
    ASSERT_TRUE(handle);
    auto stopped = drive([&] { return (*handle)->stop(); });
    EXPECT_TRUE(returned);  // the stop waited for the renderer thread however long it took
    EXPECT_EQ(stopped ? std::string() : stopped.error(), c.text);
    // Runs without drive, so a stop that waited for virtual time would hang here. It succeeds even
    // where the first stop failed, as that failure has already been handed over.
    EXPECT_TRUE((*handle)->stop());  // at once: nothing is left to stop
    expect_gone();
  }

  // Dropping a running handle stops it; nothing is reported.
  script = {0s, 0, std::nullopt, {}};
  mirror = {};
  RecordingSink heard;
  auto host = this->host();
  auto handle =
      drive([&] { return host.start_for_session(target, source, heard.sink(), {}, cancel); });
  ASSERT_TRUE(handle);
  // Shows that the renderer is still running, so the checks below are about the drop and not about
  // a renderer that had ended earlier.
  ASSERT_FALSE(windows.windows().empty());
  // The destructor blocks until the renderer has ended, so it needs the moving clock just as a
  // stop does.
  drive([&] {
    handle->reset();
    return 0;
  });
  expect_gone();
  EXPECT_TRUE(heard.events().empty());
}

TEST_F(RendererHostTest, AWorkerThatThrowsFailsTheStartAtOnce) {
  mirror = [](const DrawRequest&, const std::atomic<bool>&, FrameAccounting&) -> Status<GpuError> {
    // The exception's own text does not appear in the result; the start and the sink both get a
    // fixed message.
    throw std::runtime_error("boom");
  };
  auto host = this->host();
  const platform::Instant begun = machine.clock().now();
  auto failed = start(host);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "renderer draw worker panicked");
  // Measured on the virtual clock, which drive moves by 10 ms per round. Less than 1 s shows that
  // the start did not sit out its 10-second limit.
  EXPECT_LT(machine.clock().now() - begun, 1s);
  EXPECT_EQ(sink.events(),
            (std::vector<RendererEvent>{RendererError{"renderer draw worker panicked"}}));
}

}  // namespace
}  // namespace zavo::renderer::testing
