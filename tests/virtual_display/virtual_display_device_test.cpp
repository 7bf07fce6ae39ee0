/*
 * Runs create_virtual_display against simulated displays and checks its result, the virtual time
 * it took and the platform calls recorded on the way. A test scripts how and when the creation is
 * reported, makes the call with a StartupCancel that may already be raised, and then looks at
 * whether a device exists and how often one was closed. The clock moves by itself while the call
 * waits, unless a test turns that off and steps it while a second thread waits. The returned
 * handle owns the device, so scopes and resets in the tests decide when it closes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/errors.h"
#include "support/sim/sim_displays.h"
#include "virtual_display/virtual_display_device.h"

namespace zavo::virtual_display {
namespace {

using platform::sim::DeviceCreationScript;
using Report = DeviceCreationScript::Report;
using std::chrono::milliseconds;

class DeviceCreation : public display::testing::SimDisplays {
 protected:
  void script(Report report, platform::Duration delay = {},
              platform::HResult failure = 0x80004005) {
    DeviceCreationScript s;
    s.report = report;
    s.delay = delay;
    s.failure = failure;
    displays.set_device_creation(s);
  }
  // Raises the flag once virtual time reaches `at`.
  void cancel_at(milliseconds at) {
    // The condition is tested again on later advances, so cancel() may run more than once. The
    // callback holds `this`, which ties it to the fixture's lifetime.
    machine.clock().on_advance([this, at] {
      if (machine.clock().now() >= at) cancel.cancel();
    });
  }
  StartupCancel cancel;
};

TEST_F(DeviceCreation, ReturnsTheDeviceOnceWindowsReportsIt) {
  script(Report::Created, milliseconds(120));
  {
    // The inner block ends the handle's life before the last two checks, which need the device
    // gone.
    auto device = create_virtual_display(platform, cancel);
    ASSERT_TRUE(device) << device.error().message();
    EXPECT_TRUE(displays.device_exists());
    EXPECT_GE(elapsed(), milliseconds(120));
    EXPECT_LE(elapsed(), milliseconds(150));
    const auto calls = displays.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().call, "SwDeviceCreate");
    EXPECT_EQ(
        calls.front().detail,
        "enumerator=ZAVO parent=HTREE\\ROOT\\0 instance=VirtualDisplay-01 "
        "hardware_ids=ZAVO\\IndirectDisplay|| capabilities=0xb description=ZAVO Virtual Display "
        "location=Software device size=72");
    EXPECT_EQ(displays.count_calls("SwDeviceClose"), 0u);
  }
  // Dropping the handle closes the device, once.
  EXPECT_FALSE(displays.device_exists());
  EXPECT_EQ(displays.count_calls("SwDeviceClose"), 1u);
}

TEST_F(DeviceCreation, ReportFromAnotherThreadWakesTheWaiter) {
  // Time moves only when this thread moves it; the report is made on this thread too.
  machine.clock().set_auto_advance(false);
  script(Report::Created, milliseconds(120));
  std::atomic<bool> done{false};
  std::optional<Result<VirtualDisplayDevice, WindowsError>> result;
  std::thread waiter([&] {
    result.emplace(create_virtual_display(platform, cancel));
    // Set after the result is stored, so the stepping loop keeps time moving until the call has
    // returned. The number of steps depends on scheduling, which is why no elapsed time is checked
    // here.
    done = true;
  });
  while (!done) {
    machine.clock().advance(milliseconds(10));
    std::this_thread::yield();
  }
  waiter.join();
  ASSERT_TRUE(result && *result);
  EXPECT_TRUE(displays.device_exists());
}

// The report and a cancellation arrive at the same virtual instant, on two threads: whichever
// wins, the report writes into a live record and the device is gone afterwards.
TEST_F(DeviceCreation, AReportRacingACancellationWritesIntoALiveRecord) {
  machine.clock().set_auto_advance(false);
  script(Report::Created, milliseconds(100));
  // Which thread wins is up to the scheduler, so one round proves little; repeating gives either
  // order a chance to occur.
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    StartupCancel racing;
    std::atomic<bool> done{false};
    std::optional<Result<VirtualDisplayDevice, WindowsError>> result;
    const auto start = elapsed();
    std::thread waiter([&] {
      result.emplace(create_virtual_display(platform, racing));
      done = true;
    });
    while (!done) {
      // If the waiter starts at once, the flag goes up at 90 ms and the next step brings the clock
      // to 100 ms, just when the report is due.
      if (elapsed() - start >= milliseconds(90)) racing.cancel();
      machine.clock().advance(milliseconds(10));
      std::this_thread::yield();
    }
    waiter.join();
    ASSERT_TRUE(result);
    if (!*result) {
      EXPECT_EQ(result->error().code(), 0x800704C7u);
    }
    // Destroys the device if the report won, so that either outcome must end with no device and
    // the next round starts without one.
    result.reset();
    EXPECT_FALSE(displays.device_exists());
  }
}

TEST_F(DeviceCreation, AReportThatCameFirstWinsWithoutWaiting) {
  // With no delay the report is in before the wait begins, so it beats even a flag raised before
  // the call.
  script(Report::Created);
  cancel.cancel();
  auto device = create_virtual_display(platform, cancel);
  ASSERT_TRUE(device);
  EXPECT_EQ(elapsed(), milliseconds(0));
}

TEST_F(DeviceCreation, CancellationIsSeenWithinOneSlice) {
  script(Report::Never);
  cancel_at(milliseconds(120));
  auto device = create_virtual_display(platform, cancel);
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().code(), 0x800704C7u);
  // The 120 ms of the cancellation plus 50 ms for the waiter to notice it.
  EXPECT_LE(elapsed(), milliseconds(170));
  EXPECT_FALSE(displays.device_exists());
  EXPECT_EQ(displays.count_calls("SwDeviceClose"), 1u);
}

TEST_F(DeviceCreation, TimesOutAfterTenSeconds) {
  script(Report::Created, std::chrono::seconds(12));
  auto device = create_virtual_display(platform, cancel);
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().code(), 0x800705B4u);
  EXPECT_EQ(elapsed(), milliseconds(10000));
  EXPECT_FALSE(displays.device_exists());
  // The closed device reports nothing later.
  machine.clock().advance(std::chrono::seconds(5));
  // The clock now stands at 15 s, past the 12 s at which the report was due, and the close count
  // is still one.
  EXPECT_EQ(displays.count_calls("SwDeviceClose"), 1u);
}

TEST_F(DeviceCreation, FailuresReportedByWindows) {
  struct Case {
    Report report;
    platform::HResult failure;
    platform::HResult expected;
  } cases[] = {
      {Report::Failed, 0x80070005, 0x80070005},
      {Report::Failed, 0x8007000E, 0x8007000E},
      {Report::InvalidInstanceId, 0, 0x80070057},
  };
  for (const auto& c : cases) {
    // The call log carries over between cases; clearing it lets the close count of one apply to a
    // single case.
    displays.clear_calls();
    script(c.report, milliseconds(60), c.failure);
    auto device = create_virtual_display(platform, cancel);
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().code(), c.expected);
    EXPECT_EQ(displays.count_calls("SwDeviceClose"), 1u);
    EXPECT_FALSE(displays.device_exists());
  }
}

TEST_F(DeviceCreation, QueuedScriptsApplyToTheNextCreationsInTurn) {
  DeviceCreationScript failing;
  failing.report = Report::Failed;
  failing.failure = 0x80070015;
  displays.queue_device_creation(failing);
  EXPECT_EQ(create_virtual_display(platform, cancel), fail(WindowsError(0x80070015u)));
  EXPECT_TRUE(create_virtual_display(platform, cancel));
  // A creation whose failure is reported later still counts as created, unlike the immediate
  // failure in the next test.
  EXPECT_EQ(displays.devices_created(), 2u);
}

TEST_F(DeviceCreation, ImmediateFailureClosesNothing) {
  // The create call itself fails here, so there is no handle to close and the error is returned
  // without a wait.
  machine.faults().fail(platform::sim::k_software_devices_create, 1, 0x8007007F);
  auto device = create_virtual_display(platform, cancel);
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().code(), 0x8007007Fu);
  EXPECT_EQ(device.error().message(), platform::hresult_text(0x8007007F));
  EXPECT_EQ(displays.count_calls("SwDeviceClose"), 0u);
  EXPECT_EQ(displays.devices_created(), 0u);
}

}  // namespace
}  // namespace zavo::virtual_display
