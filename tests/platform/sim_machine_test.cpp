// What the simulated machine adds to the contract: virtual time, scripted faults, share modes,
// Windows names, and virtual processes whose death abandons mutexes and frees names.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/kernel_objects.h"
#include "platform/posix/posix_clock.h"
#include "platform/processes.h"
#include "platform/sim/display_model.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_security.h"
#include "platform/sim/sim_window_manager.h"
#include "platform/software_devices.h"
#include "support/error_of.h"
#include "support/eventually.h"

namespace zavo::platform::sim {
namespace {

using namespace std::chrono_literals;

// Each test builds its own Machine and works it from two sides: through the platform interfaces
// that programs call, and through the machine's own controls, which move time, script faults,
// place files, or start and kill virtual processes. What is done on one side is checked on the
// other. By default a sleep or timed wait moves the virtual clock by itself, so long waits cost
// almost no real time; with auto-advance off, time stands still until a test calls advance. The
// last test replaces the virtual clock with the real one.
TEST(SimClock, SleepsAndTimedWaitsPassOnVirtualTime) {
  Machine machine;
  Clock& clock = *machine.platform().clock;
  Instant start = clock.now();
  std::uint64_t wall = clock.system_time();
  clock.sleep(10s);
  machine.advance(5s);
  EXPECT_EQ(clock.now() - start, 15s);
  // System time counts in units of 100 ns, so the 10 s slept and the 5 s advanced make 15 x
  // 10,000,000 = 150,000,000.
  EXPECT_EQ(clock.system_time() - wall, 150'000'000u);

  // In manual mode a sleeper waits for another thread to move time.
  machine.clock().set_auto_advance(false);
  std::atomic<bool> woke = false;
  Instant before = clock.now();
  std::thread sleeper([&] {
    clock.sleep(1s);
    woke = true;
  });
  // Time moves in small steps until the sleeper reports back. A single advance of 1 s could come
  // before the thread has entered sleep, and its deadline would then lie ahead of a clock that
  // nobody moves.
  while (!woke) {
    machine.advance(100ms);
    std::this_thread::yield();
  }
  sleeper.join();
  // The steps may run on past the deadline before the sleeper sets its flag, so only a lower bound
  // holds.
  EXPECT_GE(clock.now() - before, 1s);
}

TEST(SimClock, MovingTimeEndsATimedWaitOnAnyCondition) {
  Machine machine;
  machine.clock().set_auto_advance(false);
  Clock& clock = *machine.platform().clock;
  std::mutex mutex;
  std::condition_variable never_notified;
  // The deadline is fixed before the thread starts, so it does not matter whether the waiter is
  // already waiting when time moves.
  const Instant deadline = clock.now() + 10s;
  std::atomic<bool> ended = false;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> held(mutex);
    // Nothing notifies this condition variable and the predicate stays false, so only the clock
    // can end the wait, and the result is the predicate's false.
    EXPECT_FALSE(clock.wait_until(held, never_notified, deadline, [] { return false; }));
    ended = true;
  });
  machine.advance(9s);
  // This is a real pause, giving the waiter a chance to end too early while virtual time stands 1
  // s short of the deadline.
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(ended);
  machine.advance(1s);
  waiter.join();
  EXPECT_EQ(clock.now(), deadline);
}

TEST(SimEnvironment, AnInterruptReachesOnlyAnInstalledWatch) {
  Machine machine;
  SimEnvironment& environment = machine.main_process().environment();
  EXPECT_FALSE(environment.interrupt());
  int calls = 0;
  {
    // The watch lasts as long as the returned object, so leaving this block removes it and
    // interrupt reports false again.
    auto watch = environment.watch_interrupt([&] { ++calls; });
    ASSERT_TRUE(watch);
    EXPECT_FALSE(environment.watch_interrupt([] {}));  // one at a time
    EXPECT_TRUE(environment.interrupt());
    EXPECT_EQ(calls, 1);
    // A read once the interrupt came ends at once.
    environment.push_stdin_line("late");
    // The interrupt takes precedence even over a line that is already queued.
    EXPECT_EQ(error_of(environment.read_stdin_line_checked()), k_error_operation_aborted);
  }
  EXPECT_FALSE(environment.interrupt());
  EXPECT_EQ(calls, 1);
  // The aborted read did not consume the line, so it is still there once the watch is gone.
  EXPECT_EQ(environment.read_stdin_line_checked().value(), std::optional<std::string>("late"));
}

TEST(SimClock, LocalTimeFollowsTheZoneBias) {
  Machine machine;
  // The bias is what is added to local time to get UTC, in minutes, so -60 puts local time an hour
  // ahead: 9:00 UTC reads as 10:00.
  machine.clock().set_time_zone_bias(-60);  // UTC+1
  auto local = machine.clock().to_local_time(k_default_system_time);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->year, 2026);
  EXPECT_EQ(local->month, 1);
  EXPECT_EQ(local->day, 5);
  EXPECT_EQ(local->day_of_week, 1);  // a Monday
  EXPECT_EQ(local->hour, 10);
  EXPECT_EQ(local->bias_minutes, -60);
  // The limit itself is already out of range, since converting exactly that time fails.
  machine.clock().set_conversion_limit(k_default_system_time);
  EXPECT_FALSE(machine.clock().to_local_time(k_default_system_time));
  // These two functions take no machine, so neither the bias nor the limit affects the round trip.
  auto back = calendar_to_filetime(*filetime_to_calendar(k_default_system_time));
  EXPECT_EQ(back, k_default_system_time);
}

TEST(SimFaults, CallKFailsIsDelayedOrWritesShort) {
  Machine machine;
  Files& files = *machine.platform().files;
  // Calls are counted per operation starting from 1, so the first read below succeeds, the second
  // fails and the third succeeds after 2 s.
  machine.faults().fail(platform::sim::k_files_read_file, 2, k_error_access_denied);
  machine.faults().delay(platform::sim::k_files_read_file, 3, 2s);
  machine.files().put_file("C:\\a.txt", "abc");
  Instant start = machine.clock().now();
  EXPECT_TRUE(files.read_file("C:\\a.txt"));
  EXPECT_EQ(error_of(files.read_file("C:\\a.txt")), k_error_access_denied);
  EXPECT_TRUE(files.read_file("C:\\a.txt"));
  EXPECT_EQ(machine.clock().now() - start, 2s);
  // A call that was made to fail still counts.
  EXPECT_EQ(machine.faults().calls(platform::sim::k_files_read_file), 3u);

  auto file = files.open_append("C:\\a.txt", k_share_read);
  ASSERT_TRUE(file);
  // The first write takes only 2 of the 4 bytes of "defg" and the second takes none, so "abc"
  // grows to "abcde", 5 bytes.
  machine.faults().short_write(platform::sim::k_files_write, 1, 2);
  machine.faults().fail(platform::sim::k_files_write, 2, k_error_disk_full);
  EXPECT_EQ((*file)->write("defg").value(), 2u);
  EXPECT_EQ(error_of((*file)->write("fg")), k_error_disk_full);
  EXPECT_EQ((*file)->size(), 5u);
  EXPECT_EQ(machine.files().contents("C:\\a.txt"), "abcde");

  // A rule for an operation no call makes changes nothing.
  machine.faults().fail_from(FaultOperation("files.exists_never"), 1, 1);
  // Unlike fail, which hits one call, this rule holds for the first call and those after it until
  // clear.
  machine.faults().fail_from(platform::sim::k_files_create_directory, 1, k_error_access_denied);
  EXPECT_FALSE(files.create_directory("C:\\d1"));
  EXPECT_FALSE(files.create_directory("C:\\d2"));
  machine.faults().clear();
  EXPECT_TRUE(files.create_directory("C:\\d3"));
}

TEST(SimFiles, NamesIgnoreCaseAndKeepTheirSpelling) {
  Machine machine;
  Files& files = *machine.platform().files;
  machine.files().put_file("C:\\Users\\user\\AppData\\Local\\ZAVO\\Config.json", "{}");
  // Forward slashes and a different case in any part of the path lead to the same file.
  EXPECT_EQ(files.read_file("c:/users/USER/appdata/local/zavo/config.JSON").value_or(""), "{}");
  auto entries = files.list_directory("C:\\USERS\\user\\AppData\\Local\\zavo");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "Config.json");
  // The "." part drops out and ".." removes the "b" before it.
  EXPECT_EQ(files.full_path("C:\\a\\.\\b\\..\\c").value_or(""), "C:\\a\\c");
  EXPECT_EQ(error_of(files.full_path("C:\\bad|name")), k_error_invalid_name);
  EXPECT_EQ(files.parent("C:\\a").value_or(""), "C:\\");
  // A drive's root has no parent.
  EXPECT_FALSE(files.parent("C:\\"));
  EXPECT_EQ(error_of(files.read_file("D:\\x")), k_error_path_not_found);
}

TEST(SimFiles, ShareModesBetweenOpenFiles) {
  Machine machine;
  Files& files = *machine.platform().files;
  auto exclusive = files.create_new("C:\\locked", k_share_none);
  ASSERT_TRUE(exclusive);
  // The open handle shares nothing, so even the process that holds it cannot open the file a
  // second time.
  EXPECT_EQ(error_of(files.read_file("C:\\locked")), k_error_sharing_violation);
  EXPECT_EQ(error_of(files.open_append("C:\\locked", k_share_read)), k_error_sharing_violation);
  EXPECT_EQ(error_of(files.delete_file("C:\\locked")), k_error_sharing_violation);
  machine.files().put_file("C:\\new", "n");
  // Replacing a file that is held open has an error code of its own, not the sharing violation of
  // the calls above.
  EXPECT_EQ(error_of(files.replace_file("C:\\locked", "C:\\new")),
            k_error_unable_to_remove_replaced);
  ASSERT_TRUE((*exclusive)->close());
  EXPECT_EQ(error_of((*exclusive)->write("x")), k_error_invalid_handle);

  // Sharing delete access is what permits the rename below while this handle stays open.
  auto log = files.open_append("C:\\log", k_share_read | k_share_delete);
  ASSERT_TRUE(log);
  EXPECT_TRUE(files.read_file("C:\\log"));
  EXPECT_TRUE(files.move_file("C:\\log", "C:\\log.1", false));  // rotation while open
  // Only the log is still open: the exclusive file was closed, and read_file leaves no handle
  // behind.
  EXPECT_EQ(machine.files().open_file_count(), 1u);
}

TEST(SimKernel, KillingAProcessAbandonsItsMutexAndFreesItsNames) {
  Machine machine;
  VirtualProcess& tray = machine.start_process("C:\\Program Files\\ZAVO\\zavo_tray.exe");
  auto held = tray.kernel().create_mutex("Local\\ZAVOConfig-v1");
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->already_existed);
  ASSERT_EQ(held->object->wait(k_wait_forever), WaitResult::Signaled);
  auto section = tray.kernel().create_section("Local\\ZAVOState", 64);
  ASSERT_TRUE(section);
  section->object->view()[0] = 7;

  KernelObjects& kernel = *machine.platform().kernel;
  auto mine = kernel.create_mutex("ZAVOConfig-v1");  // Local\ is the session's own namespace
  ASSERT_TRUE(mine);
  EXPECT_TRUE(mine->already_existed);
  // The same thread already took this mutex through the tray's kernel. Ownership belongs to the
  // virtual process as well, so this is a foreign wait that times out and not a recursive one that
  // succeeds.
  EXPECT_EQ(mine->object->wait(1s), WaitResult::Timeout);
  auto second = kernel.create_section("Local\\ZAVOState", 64);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->already_existed);
  EXPECT_EQ(second->object->view()[0], 7);
  // With this handle closed, the tray holds the last one to the section. Otherwise the name would
  // outlive the kill.
  second->object.reset();

  tray.kill();
  EXPECT_FALSE(machine.kernel().exists("Local\\ZAVOState"));
  // Abandoned still hands over ownership; it only adds that the previous owner died without
  // releasing.
  EXPECT_EQ(mine->object->wait(k_wait_forever), WaitResult::Abandoned);
  EXPECT_EQ(mine->object->wait(0s), WaitResult::Signaled);  // the owner may wait again
  // The two successful waits, the abandoned one included, each need a release, so the third
  // release finds no owner.
  ASSERT_TRUE(mine->object->release());
  ASSERT_TRUE(mine->object->release());
  EXPECT_EQ(error_of(mine->object->release()), k_error_not_owner);
  // Objects and kernel access obtained through a killed process stay as C++ objects but answer
  // with an invalid handle.
  EXPECT_EQ(error_of(held->object->release()), k_error_invalid_handle);
  EXPECT_EQ(error_of(tray.kernel().create_mutex("x")), k_error_invalid_handle);
}

// The machine-wide families tell the processes apart by the calling thread.
TEST(SimProcesses, AThreadSetToAnotherProcessMakesItsWindowsAndReadsItsToken) {
  Machine machine;
  VirtualProcess& other = machine.start_process();
  auto& security = machine.extension<SimSecurity>();
  security.set_elevated(other.id(), false);
  WindowManager& windows = *machine.platform().window_manager;
  ASSERT_TRUE(windows.register_class(
      {"Probe", 0,
       [](WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return std::intptr_t{0}; },
       k_sim_module}));
  // No process is named in the call, so the window's owner comes from whichever process the
  // calling thread is set to.
  const auto make = [&] {
    return *windows.create_window({0, "Probe", "", k_ws_popup, 0, 0, 0, 0, 0, 0});
  };
  const auto elevation = [&] {
    return *(*machine.platform().security->open_process_token())->elevation();
  };
  // The token is reached here through the current process object, which must follow the thread
  // just as open_process_token does.
  const auto own_elevation = [&] {
    return *(*machine.platform().security->current_process()->open_token())->elevation();
  };
  WindowHandle inside = 0;
  WindowHandle nested = 0;
  {
    const ProcessThread thread(other);
    inside = make();
    EXPECT_EQ(elevation(), 0u);
    EXPECT_EQ(own_elevation(), 0u);
    {
      // The settings nest: when this guard ends, the thread returns to the other process and not
      // to the main one.
      const ProcessThread back(machine.main_process());
      nested = make();
    }
    EXPECT_EQ(calling_process_id(), other.id());
  }
  const WindowHandle outside = make();
  EXPECT_EQ(windows.window_thread_process_id(inside).process_id, other.id());
  EXPECT_EQ(windows.window_thread_process_id(nested).process_id, k_main_process_id);
  EXPECT_EQ(windows.window_thread_process_id(outside).process_id, k_main_process_id);
  // The main process is elevated by default, so 1 shows that the outer guard has been undone.
  EXPECT_EQ(elevation(), 1u);
  EXPECT_EQ(own_elevation(), 1u);
}

TEST(SimKernel, AutoResetEventStaysSetUntilOneWaiterTakesIt) {
  Machine machine;
  KernelObjects& kernel = *machine.platform().kernel;
  VirtualProcess& other = machine.start_process();
  EXPECT_EQ(error_of(other.kernel().open_event("Local\\ZAVOShutdown-v1")), k_error_file_not_found);
  // Both flags are false: the event resets itself after a wait takes it, and it starts unset.
  auto event = kernel.create_event("Local\\ZAVOShutdown-v1", false, false);
  ASSERT_TRUE(event);
  auto opened = other.kernel().open_event("Local\\ZAVOShutdown-v1");
  ASSERT_TRUE(opened);
  ASSERT_TRUE((*opened)->set());
  machine.advance(10s);
  // Ten seconds without a waiter did not lose the signal. This wait consumes it, so the next one
  // times out.
  EXPECT_EQ(event->object->wait(0s), WaitResult::Signaled);
  EXPECT_EQ(event->object->wait(100ms), WaitResult::Timeout);
  // Kernel objects of all kinds share one set of names, so a mutex cannot take the name of a
  // living event.
  EXPECT_EQ(error_of(kernel.create_mutex("Local\\ZAVOShutdown-v1")), k_error_invalid_handle);
  event->object.reset();
  // The other process still holds an open handle to the event, and the name goes only when that
  // one is closed too.
  other.kill();
  EXPECT_FALSE(machine.kernel().exists("Local\\ZAVOShutdown-v1"));

  // A waiter on another thread wakes when the event is set.
  auto shared = kernel.create_event("e", false, false);
  ASSERT_TRUE(shared);
  std::thread waiter(
      [&] { EXPECT_EQ(shared->object->wait(k_wait_forever), WaitResult::Signaled); });
  // The order of the two threads does not matter, because an event set before the wait begins
  // stays set for it.
  ASSERT_TRUE(shared->object->set());
  waiter.join();
}

TEST(SimProcesses, ScriptedRunsAreRecordedAndTimeOut) {
  Machine machine;
  Processes& processes = *machine.platform().processes;
  const std::string powershell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
  // The scripted 5 s fit within the 10 s limit of the first run but exceed the 1 s limit of the
  // second.
  machine.programs().script(powershell, ScriptedRun{.output = {.exit_code = 3,
                                                               .standard_output = "out",
                                                               .standard_error = "err",
                                                               .timed_out = false},
                                                    .duration = 5s});
  auto run = processes.run(
      RunRequest{.program = powershell, .arguments = {"-File", "a b.ps1"}, .timeout = 10s});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_code, 3u);
  EXPECT_EQ(run->standard_output, "out");
  EXPECT_FALSE(run->timed_out);
  auto late = processes.run(RunRequest{.program = powershell, .arguments = {}, .timeout = 1s});
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->timed_out);
  // A program with no script counts as missing.
  EXPECT_EQ(error_of(processes.run(
                RunRequest{.program = "C:\\none.exe", .arguments = {}, .timeout = {}})),
            k_error_file_not_found);
  EXPECT_TRUE(processes.start_detached(powershell, {"x"}));
  auto requests = machine.programs().requests();
  // The run that failed with file not found is recorded too, which puts the detached start at
  // index 3.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].request.arguments[1], "a b.ps1");
  EXPECT_TRUE(requests[3].detached);
}

TEST(SimEnvironment, ProcessesHaveTheirOwnIdsAndVariables) {
  Machine machine;
  Environment& environment = *machine.platform().environment;
  EXPECT_EQ(environment.process_id(), k_main_process_id);
  EXPECT_EQ(environment.variable("localappdata").value_or(""), "C:\\Users\\user\\AppData\\Local");
  EXPECT_EQ(environment.windows_directory().value_or(""), "C:\\Windows");
  EXPECT_EQ(environment.system_directory().value_or(""), "C:\\Windows\\System32");
  machine.set_variable("ZAVO_RENDER_COPY_MODE", "gpu");
  // Passing std::nullopt removes the variable, and the main process, already running, sees that at
  // once.
  machine.set_variable("LOCALAPPDATA", std::nullopt);
  VirtualProcess& other = machine.start_process();
  EXPECT_NE(other.environment().process_id(), k_main_process_id);
  // A process started later gets the variables set on the machine before it.
  EXPECT_EQ(other.environment().variable("ZAVO_RENDER_COPY_MODE").value_or(""), "gpu");
  EXPECT_FALSE(environment.variable("LOCALAPPDATA"));
  environment.write_stderr("oops\n");
  EXPECT_EQ(machine.main_process().environment().standard_error(), "oops\n");
}

// The Linux programs run the machine on the real clock: its timed waits and the driver's late
// callbacks take real time there, with nobody moving a virtual clock.
TEST(SimMachine, OnTheRealClockWaitsAndTimersTakeRealTime) {
  // The clock is declared before the machine that uses it, so it is destroyed after it.
  posix::PosixClock clock;
  Machine machine(clock);
  auto created = machine.platform().kernel->create_event("Local\\RealTime", false, false);
  ASSERT_TRUE(created);
  Instant start = clock.now();
  EXPECT_EQ(created->object->wait(30ms), WaitResult::Timeout);
  EXPECT_GE(clock.now() - start, 30ms);

  DisplayModel& displays = attach_displays(machine);
  DeviceCreationScript late;
  late.delay = 30ms;
  displays.set_device_creation(late);
  // The callback captures nothing, so the counter it adds to has to be static.
  static std::atomic<int> callbacks{0};
  callbacks = 0;  // a repeated run starts again
  const auto callback = [](SwDeviceHandle, HResult result, void*, const char16_t*) {
    if (result == 0) callbacks.fetch_add(1);
  };
  SwDeviceCreateInfo info;
  info.instance_id = u"RealTime";
  start = clock.now();
  ASSERT_TRUE(machine.platform().software_devices->create("ZAVO", "HTREE\\ROOT\\0", info, callback,
                                                          nullptr));
  EXPECT_TRUE(zavo::testing::eventually([&] { return callbacks.load() > 0; }));
  // The poll stops at the first callback; this checks that there was exactly one.
  EXPECT_EQ(callbacks.load(), 1);
  EXPECT_GE(clock.now() - start, 30ms);
}

}  // namespace
}  // namespace zavo::platform::sim
