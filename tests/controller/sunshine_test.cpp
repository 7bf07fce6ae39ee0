// The streaming-host instance manager on the simulated machine: port families, the script's
// reply, its command line and results, time-outs, and the worker's order of work.
#include <gtest/gtest.h>

#include <condition_variable>

#include "controller/sunshine.h"
#include "platform/errors.h"
#include "platform/sim/machine.h"
#include "support/error_of.h"
#include "support/log_capture.h"

namespace zavo::controller {
namespace {

using namespace std::chrono_literals;
using mapping::MappingGroupRequest;
using platform::RunRequest;
using platform::sim::ScriptedRun;

// The simulated program must sit in the parent of this `installer` folder for the lookup to find
// the script.
constexpr const char* k_script = "C:\\Program Files\\ZAVO\\installer\\manage-sunshine-instance.ps1";
constexpr const char* k_powershell =
    "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

MappingGroupRequest group(std::uint32_t id, bool stream_only) {
  MappingGroupRequest request;
  request.id = id;
  // Without a mirror route the group keeps its default route, which the port reservation treats as
  // stream only.
  if (!stream_only) request.route = mapping::MirrorRoute{"target"};
  return request;
}

TEST(SunshinePorts, FamiliesFollowThePlanPositionUntilThePortsRunOut) {
  struct Case {
    std::size_t index;
    Result<std::uint16_t> base;
  };
  // The base is 54321 + 27 × index. Index 414 gives 65499, the last family that fits. Index 415
  // gives 65526, a valid port number with too few ports left above it, and 416 gives 65553, past
  // 65535. At 2428 the product alone, 65556, no longer fits 16 bits, and from 65536 on the index
  // itself does not, which has its own error.
  const Case cases[] = {
      {0, 54321},
      {1, 54348},
      {414, 65499},
      {415, fail("No complete Sunshine port family remains")},
      {416, fail("Sunshine port allocation overflowed")},
      {2428, fail("Sunshine port allocation overflowed")},  // 27 × index beyond 16 bits
      {65535, fail("Sunshine port allocation overflowed")},
      {65536, fail("Too many Sunshine instances for the available port range")},
      {70000, fail("Too many Sunshine instances for the available port range")},
  };
  for (const auto& c : cases) EXPECT_EQ(sunshine_port_base(c.index), c.base) << c.index;
}

TEST(SunshinePorts, ReservationCountsMirrorGroupsAndStopsAtTheFirstError) {
  // Mirror groups get no port but still use up a position. Group 3 is at position 2 and gets 54321
  // + 54 = 54375; group 0 is at position 5 and gets 54321 + 135 = 54456. The result keeps plan
  // order, not ID order, and 0 is an ordinary ID.
  const std::vector<MappingGroupRequest> plan = {group(7, true),  group(1, false), group(3, true),
                                                 group(4, false), group(5, false), group(0, true)};
  EXPECT_EQ(reserve_sunshine_ports(plan), (SunshinePorts{{7, 54321}, {3, 54375}, {0, 54456}}));
  EXPECT_EQ(reserve_sunshine_ports({group(1, false), group(2, false)}), SunshinePorts{});

  // The 415 mirror groups fill positions 0 to 414, so the one stream-only group lands on 415,
  // where no complete family is left.
  std::vector<MappingGroupRequest> long_plan(415, group(1, false));
  long_plan.push_back(group(9, true));
  EXPECT_EQ(error_of(reserve_sunshine_ports(long_plan)),
            "No complete Sunshine port family remains");
}

TEST(ScriptResponse, TheLastNonBlankLineIsTheReply) {
  const std::string invalid = "Sunshine manager returned invalid JSON (";
  struct Case {
    std::string out, err;
    Result<ScriptResponse> reply;
  };
  // Blank lines and carriage returns after the reply are skipped, unknown fields are ignored and a
  // null port counts as absent. Only the last non-blank line is tried: "Done." after a good reply
  // is an error, not a reason to look further up. The error stream matters only when standard
  // output has no such line.
  const Case cases[] = {
      {"Deploying...\r\nstill going\n{\"ok\": true, \"port\": 47990, \"pid\": 812}\r\n\n  \n", "",
       ScriptResponse{true, 47990, 812, std::nullopt}},
      {"{\"ok\":false,\"message\":\"no driver\",\"extra\":[1,{}],\"port\":null}", "noise",
       ScriptResponse{false, std::nullopt, std::nullopt, "no driver"}},
      {"{\"ok\": true}\nDone.\n", "", fail(invalid + "expected value at line 1 column 1): Done.")},
      {"", "  boom \r\n", fail("Sunshine manager returned no result: boom")},
      {" \n\r\n", "", fail("Sunshine manager returned no result")},
      {"{\"port\": 1}", "",
       fail(invalid + "missing field `ok` at line 1 column 11): {\"port\": 1}")},
      {"{\"ok\": true, \"port\": 70000}", "",
       fail(invalid + "invalid value: integer `70000`, expected u16 at line 1 column 26): "
                      "{\"ok\": true, \"port\": 70000}")},
      {"{\"ok\": true, \"ok\": true}", "",
       fail(invalid + "duplicate field `ok` at line 1 column 17): {\"ok\": true, \"ok\": true}")},
      {"{\"ok\": true} {}", "",
       fail(invalid + "trailing characters at line 1 column 14): "
                      "{\"ok\": true} {}")},
      {"{\"ok\":false,\"message\":\"caf\xE9\"}", "",
       ScriptResponse{false, std::nullopt, std::nullopt, "caf\xEF\xBF\xBD"}},
  };
  // Columns in the messages count from 1 within the reply line. In the 70000 case the number ends
  // at column 26, and in the repeated field the second key's closing quote is at column 17. The
  // lone byte E9 is not valid UTF-8 and becomes the replacement character instead of failing the
  // parse.
  for (const auto& c : cases) EXPECT_EQ(parse_script_response(c.out, c.err), c.reply) << c.out;
}

class SunshineManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Logging has to run because the worker tests read their results back from the log.
    config::testing::start_logging();
    machine.files().put_file(k_script, "# manager");
    // This successful reply is the default; a test that needs another calls reply again, which
    // takes the place of this one.
    reply("{\"ok\": true, \"port\": 47990, \"pid\": 812}");
  }
  // The stand-in PowerShell prints `out` and exits with `code` after `duration` of virtual time.
  void reply(std::string out, std::uint32_t code = 0, platform::Duration duration = 2s) {
    // The duration passes on the simulated clock, so a run of two minutes costs the test no real
    // time.
    machine.programs().script(
        k_powershell, ScriptedRun{platform::RunOutput{code, std::move(out), "", false}, duration});
  }
  std::vector<RunRequest> runs() {
    std::vector<RunRequest> out;
    for (auto& run : machine.programs().requests()) out.push_back(std::move(run.request));
    return out;
  }
  Result<SunshineInstance> start(std::string_view display = "\\\\.\\DISPLAY5", bool wgc = false) {
    // Group 3 and port 54375 are fixed, and the command-line test expects exactly these numbers
    // back.
    return start_sunshine_instance(machine.platform(), 3, display, 54375, wgc);
  }

  platform::sim::Machine machine;
};

TEST_F(SunshineManagerTest, StartRunsTheScriptWithItsCommandLine) {
  EXPECT_EQ(start(), (SunshineInstance{812, 47990}));
  ASSERT_TRUE(start("name", true));
  ASSERT_TRUE(stop_all_sunshine_instances(machine.platform()));
  const auto made = runs();
  ASSERT_EQ(made.size(), 3u);
  // These seven arguments open every run; the action and its own parameters follow, which is why
  // other tests find the action's name at index 8.
  const std::vector<std::string> common = {
      "-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File", k_script};
  auto with = [&](std::vector<std::string> tail) {
    auto all = common;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  EXPECT_EQ(made[0].program, k_powershell);
  EXPECT_TRUE(made[0].hide_window);
  EXPECT_EQ(made[0].arguments, with({"-Action", "Start", "-GroupId", "3", "-DisplayId",
                                     "\\\\.\\DISPLAY5", "-Port", "54375", "-Capture", "auto"}));
  // A start may take 120 seconds, while the clean-up further down gets half of that.
  EXPECT_EQ(made[0].timeout, platform::Duration(120s));
  EXPECT_EQ(made[1].arguments.back(), "wgc");
  EXPECT_EQ(made[2].arguments, with({"-Action", "StopAll"}));
  EXPECT_EQ(made[2].timeout, platform::Duration(60s));
  // Both kinds of run ask for the same limit on kept output, 64 KiB.
  for (const auto& run : made) EXPECT_EQ(run.output_limit, std::size_t{64 * 1024});
}

TEST_F(SunshineManagerTest, ExitCodeAndReplyDecideTheResult) {
  struct Case {
    std::uint32_t code;
    std::string out;
    Result<SunshineInstance> start;
    Status<> stop_all;
  };
  // Each output is given to a start and to a clean-up. Success needs both exit code 0 and a true
  // "ok"; code 1 with "ok" true still fails. A message in the reply replaces the status text, but
  // is ignored on success. A missing port or process ID fails only the start, since a clean-up has
  // no use for them.
  const Case cases[] = {
      {0,
       "{\"ok\":true,\"port\":47990,\"pid\":812,\"message\":\"fine\"}",
       SunshineInstance{812, 47990},
       {}},
      {0,
       "{\"ok\":true,\"pid\":812}",
       fail("Sunshine manager did not report its deployed port"),
       {}},
      {0,
       "{\"ok\":true,\"port\":47990}",
       fail("Sunshine manager did not report its process ID"),
       {}},
      {1, "{\"ok\":true,\"port\":1,\"pid\":2,\"message\":\"port busy\"}", fail("port busy"),
       fail("port busy")},
      {1, "{\"ok\":true,\"port\":1,\"pid\":2}", fail("Sunshine manager exited with status 1"),
       fail("Sunshine cleanup exited with status 1")},
      {0, "{\"ok\":false}", fail("Sunshine manager exited with status 0"),
       fail("Sunshine cleanup exited with status 0")},
      {0xC0000005u, "{\"ok\":false}", fail("Sunshine manager exited with status -1073741819"),
       fail("Sunshine cleanup exited with status -1073741819")},
      {0, "", fail("Sunshine manager returned no result"),
       fail("Sunshine manager returned no result")},
      // A crash leaves no reply: its status is all there is to tell.
      {0xC0000005u, "", fail("Sunshine manager returned no result, exit code 0xC0000005"),
       fail("Sunshine manager returned no result, exit code 0xC0000005")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    // The script is set again for each row and answers both calls below.
    reply(c.out, c.code);
    EXPECT_EQ(start(), c.start);
    EXPECT_EQ(stop_all_sunshine_instances(machine.platform()), c.stop_all);
  }
}

TEST_F(SunshineManagerTest, RunsAreBoundedOnTheClock) {
  // The script would need one second more than its bound.
  reply("{\"ok\":true,\"port\":1,\"pid\":2}", 0, 121s);
  const auto before = machine.clock().now();
  EXPECT_EQ(error_of(start()), "Sunshine manager did not finish within 120 seconds");
  // The clock moved by 120 seconds and not 121, so the run was cut off at the bound rather than
  // waited for.
  EXPECT_EQ(machine.clock().now() - before, platform::Duration(120s));
  reply("{\"ok\":true}", 0, 61s);
  EXPECT_EQ(error_of(stop_all_sunshine_instances(machine.platform())),
            "Sunshine cleanup did not finish within 60 seconds");
  // A run that takes exactly its bound still counts as finished.
  reply("{\"ok\":true}", 0, 60s);
  EXPECT_TRUE(stop_all_sunshine_instances(machine.platform()));
}

TEST_F(SunshineManagerTest, LaunchFailuresCarryTheSystemText) {
  // The fault starts with the first launch and stays on, so it hits both the start and the
  // clean-up below.
  machine.faults().fail_from(platform::sim::k_processes_run, 1, platform::k_error_access_denied);
  EXPECT_EQ(error_of(start()), "Couldn\xE2\x80\x99t launch the Sunshine manager: " +
                                   platform::win32_error_text(platform::k_error_access_denied));
  EXPECT_EQ(error_of(stop_all_sunshine_instances(machine.platform())),
            "Couldn\xE2\x80\x99t launch Sunshine cleanup: " +
                platform::win32_error_text(platform::k_error_access_denied));
  // The fault must be lifted first, or the next launch would fail with access denied and never
  // reach the missing program.
  machine.faults().clear();
  machine.programs().forget(k_powershell);
  EXPECT_EQ(error_of(start()), "Couldn\xE2\x80\x99t launch the Sunshine manager: " +
                                   platform::win32_error_text(platform::k_error_file_not_found));
}

TEST_F(SunshineManagerTest, TheScriptIsLookedForOnlyBesideTheProgram) {
  const std::string missing = "The Sunshine instance manager is missing from this installation";
  // The real script goes first, so that each decoy placed next is the only thing a looser search
  // could find.
  ASSERT_TRUE(machine.files().delete_file(k_script));
  // Near misses: a folder of that name, the program's own folder, a source tree.
  machine.files().put_directory(k_script);
  machine.files().put_file("C:\\Program Files\\ZAVO\\manage-sunshine-instance.ps1", "#");
  machine.files().put_file("C:\\src\\zavo\\installer\\manage-sunshine-instance.ps1", "#");
  machine.files().put_file("C:\\Program Files\\installer\\manage-sunshine-instance.ps1", "#");
  EXPECT_EQ(error_of(start()), missing);
  EXPECT_EQ(error_of(stop_all_sunshine_instances(machine.platform())), missing);
  // With no program path there is no folder to look beside, and the caller sees the same message
  // as for a missing script.
  machine.main_process().environment().set_executable_path(std::nullopt);
  EXPECT_EQ(error_of(locate_sunshine_manager(machine.platform())), missing);
  // The script is looked for before anything is launched, so none of these calls left a run
  // behind.
  EXPECT_TRUE(runs().empty());
}

TEST_F(SunshineManagerTest, DisplayIdWithANulStartsNothing) {
  // The length of 9 counts the seven letters, the NUL and the x; without it the string would end
  // at the NUL and the start would go ahead.
  EXPECT_EQ(error_of(start(std::string("DISPLAY\0x", 9))),
            "Sunshine manager argument contains a NUL character");
  EXPECT_TRUE(runs().empty());
}

// The worker on its own channel, reporting to a controller channel the test reads.
class SunshineWorkerTest : public SunshineManagerTest {
 protected:
  std::optional<ControllerMessage::SunshineStarted> next_report() {
    // An empty result means either that nothing came within ten seconds or that the message was of
    // another kind.
    auto message = controller.second.recv_for(10s);
    if (!message) return std::nullopt;
    auto* report = std::get_if<ControllerMessage::SunshineStarted>(&message->value);
    return report ? std::optional(*report) : std::nullopt;
  }
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    // Index 7 holds "-Action" and index 8 its value; at() throws if a command line is ever
    // shorter.
    for (const auto& run : runs()) out.push_back(run.arguments.at(8));
    return out;
  }
  static SunshineRequest start_request(std::uint32_t group, std::string display) {
    // The 9 comes back unchanged in the report, next to the group and the requested port 54321.
    return SunshineRequest{SunshineRequest::Start{std::move(display), 9, group, 54321, false}};
  }

  // The worker gets the sender, and the test reads the receiver. The sender stays with the fixture
  // too, so the channel is still open after the worker ends.
  std::pair<ControllerSender, Receiver<ControllerMessage>> controller =
      make_channel<ControllerMessage>();
};

TEST_F(SunshineWorkerTest, ReportsEveryStartAndLogsWhatFailed) {
  // The worker runs on its own thread, so the test may look at the runs and the log only after
  // joining it; until then, the reports are its way to keep in step.
  SunshineWorker worker = spawn_sunshine_worker(machine.platform(), controller.first).value();
  worker.requests.send(start_request(2, "first"));
  EXPECT_EQ(next_report(),
            (ControllerMessage::SunshineStarted{"first", std::nullopt, 9, 47990, 2, 54321}));
  // The reply may change only once the first report is in; earlier, the first start could have
  // picked up the failure meant for the second.
  reply("{\"ok\":false,\"message\":\"no capture\"}", 1);
  worker.requests.send(start_request(4, "second"));
  EXPECT_EQ(next_report(), (ControllerMessage::SunshineStarted{"second", "no capture", 9,
                                                               std::nullopt, 4, 54321}));
  worker.requests.send(SunshineRequest{SunshineRequest::StopAll{}});
  join_sunshine_worker(std::move(worker));
  // The request accounts for one StopAll; joining the worker adds the other as its last clean-up.
  EXPECT_EQ(actions(), (std::vector<std::string>{"Start", "Start", "StopAll", "StopAll"}));

  auto messages = [](std::string_view stage) {
    std::vector<std::string> out;
    // The log outlives a single test, so this may return records of earlier ones too. That is why
    // the checks below look only at the end of each list.
    for (const auto& record : config::testing::logged("sunshine", stage)) {
      EXPECT_EQ(record.mapping_session_id, "-");
      out.push_back(record.message);
    }
    return out;
  };
  const auto instance = messages("instance");
  ASSERT_GE(instance.size(), 2u);
  EXPECT_EQ(instance[instance.size() - 2], "started group 2 on port 47990 (pid 812, capture=auto)");
  EXPECT_EQ(instance.back(), "starting group 4 with capture=auto failed: no capture");
  ASSERT_FALSE(messages("stop-all").empty());
  // The failing reply is still in place, so the requested clean-up and the final one both fail.
  // Neither is reported to the controller; the log, under two separate stages, is where they show.
  EXPECT_EQ(messages("stop-all").back(), "no capture");
  ASSERT_FALSE(messages("shutdown").empty());
  EXPECT_EQ(messages("shutdown").back(), "no capture");
}

TEST_F(SunshineWorkerTest, ShutdownLetsTheRunningStartFinishAndDropsWhatCameAfter) {
  std::mutex mutex;
  std::condition_variable changed;
  bool running = false, release = false;
  // This runs on the worker's thread and uses the test's locals by reference, so the worker has to
  // be joined before they go. Only a start blocks in it; the final clean-up passes straight
  // through.
  machine.programs().script(k_powershell, [&](const RunRequest& request) {
    std::unique_lock<std::mutex> held(mutex);
    if (request.arguments.at(8) == "Start") {
      running = true;
      changed.notify_all();
      changed.wait(held, [&] { return release; });
    }
    return Result<ScriptedRun, platform::Win32Error>(
        ScriptedRun{{0, "{\"ok\":true,\"port\":47990,\"pid\":812}", "", false}, 1s});
  });
  SunshineWorker worker = spawn_sunshine_worker(machine.platform(), controller.first).value();
  worker.requests.send(start_request(1, "running"));
  {
    std::unique_lock<std::mutex> held(mutex);
    // Waiting for the start to be inside the script makes the order certain: the two requests sent
    // next can only queue up behind it.
    changed.wait(held, [&] { return running; });
  }
  // Shutdown is queued ahead of group 2, so the worker meets it first and never gets to that
  // start.
  worker.requests.send(SunshineRequest{SunshineRequest::Shutdown{}});
  worker.requests.send(start_request(2, "behind"));
  {
    std::lock_guard<std::mutex> held(mutex);
    // The flag changes under the mutex, so the script cannot check it, miss the notification and
    // then sleep for good.
    release = true;
  }
  changed.notify_all();
  join_sunshine_worker(std::move(worker));
  auto report = next_report();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->display_id, "running");
  // The dropped start leaves no report at all, not even a failed one.
  EXPECT_EQ(error_of(controller.second.try_recv()), RecvError::Empty);
  // The running start is finished, not cut short, and the clean-up comes after it.
  EXPECT_EQ(actions(), (std::vector<std::string>{"Start", "StopAll"}));
}

TEST_F(SunshineWorkerTest, StopDropsTheStartsQueuedBeforeItAndQuitsWithinOneScriptsBound) {
  std::mutex mutex;
  std::condition_variable changed;
  bool running = false, release = false;
  // Every start hangs until the script's bound kills it; the clean-ups answer at once.
  machine.programs().script(k_powershell, [&](const RunRequest& request) {
    if (request.arguments.at(8) != "Start") {
      return Result<ScriptedRun, platform::Win32Error>(
          ScriptedRun{{0, "{\"ok\":true}", "", false}, 1s});
    }
    std::unique_lock<std::mutex> held(mutex);
    running = true;
    changed.notify_all();
    changed.wait(held, [&] { return release; });
    // An hour is well over the bound of 120 seconds, so each start that really runs ends in a
    // time-out and moves the clock by exactly that bound.
    return Result<ScriptedRun, platform::Win32Error>(ScriptedRun{{0, "", "", false}, 1h});
  });
  SunshineWorker worker = spawn_sunshine_worker(machine.platform(), controller.first).value();
  // Read before the first request, so the total below covers all the work the worker does.
  const auto before = machine.clock().now();
  worker.requests.send(start_request(1, "first"));
  {
    std::unique_lock<std::mutex> held(mutex);
    changed.wait(held, [&] { return running; });
  }
  // These three wait behind the blocked first start, and the StopAll sent next ends the run they
  // belong to.
  for (std::uint32_t group = 2; group <= 4; ++group) worker.requests.send(start_request(group, ""));
  worker.requests.send(SunshineRequest{SunshineRequest::StopAll{}});
  // Sent after the StopAll, this start belongs to the next run and must survive it.
  worker.requests.send(start_request(5, "next run"));
  {
    std::lock_guard<std::mutex> held(mutex);
    // The flag stays true, so the start of group 5 passes through later without a second release.
    release = true;
  }
  changed.notify_all();
  // The start in progress runs out its bound, the queued ones never run, the next run's does.
  for (const std::uint32_t group : {1u, 5u}) {
    // Reports come for groups 1 and 5 only. A start that timed out is still reported, while one
    // that was dropped is not.
    const auto report = next_report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->group_id, group);
  }
  join_sunshine_worker(std::move(worker));
  EXPECT_EQ(error_of(controller.second.try_recv()), RecvError::Empty);

  // Two timed-out starts and two clean-ups make 242 seconds. Had groups 2 to 4 run as well, they
  // would have added 360 more.
  EXPECT_EQ(machine.clock().now() - before, platform::Duration(120s + 1s + 120s + 1s));
  // The first StopAll is the requested one, the second comes from joining the worker.
  EXPECT_EQ(actions(), (std::vector<std::string>{"Start", "StopAll", "Start", "StopAll"}));
  std::vector<std::string> dropped;
  for (const auto& record : config::testing::logged("sunshine", "instance")) {
    if (record.message.starts_with("dropped")) dropped.push_back(record.message);
  }
  // The process's recent records hold other tests' too: these are the last three.
  ASSERT_GE(dropped.size(), 3u);
  // The size check above keeps end() - 3 within the list; the order shows that the starts are
  // dropped in the order they were queued.
  EXPECT_EQ(
      std::vector<std::string>(dropped.end() - 3, dropped.end()),
      (std::vector<std::string>{"dropped the start of group 2: its run ended before it began",
                                "dropped the start of group 3: its run ended before it began",
                                "dropped the start of group 4: its run ended before it began"}));
}

TEST_F(SunshineWorkerTest, ClosedRequestChannelEndsTheWorkerWithoutARun) {
  // The sender is then moved into a block of its own and destroyed at the closing brace, which
  // closes the request channel with no Shutdown sent.
  SunshineWorker worker = spawn_sunshine_worker(machine.platform(), controller.first).value();
  { auto gone = std::move(worker.requests); }
  // The thread is joined directly, because join_sunshine_worker brings the final clean-up with it,
  // and here the point is that a closed channel runs no script at all.
  EXPECT_TRUE(worker.thread.join());
  EXPECT_TRUE(runs().empty());
}

}  // namespace
}  // namespace zavo::controller
