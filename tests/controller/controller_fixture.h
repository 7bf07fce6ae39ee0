/*
 * Starts a controller, sends it commands and turns what the UI was told into strings that tests
 * compare whole. SetUp scripts the PowerShell program so that each manager run leaves a journal
 * entry and gets a canned reply; start() then keeps the controller's handle, which client() clones
 * for sending. Updates gather in a queue: wait_for looks at them in place, while settle and
 * statuses take them out, so tests wait first and take afterwards. start() has to come before
 * client(), settle() or send_start(), which dereference the handle.
 */
#pragma once
// The controller thread on the simulated machine as its tests drive it: the session bench, a
// scripted streaming-host manager, a desktop monitor whose word the test writes, and the UI's
// updates described one per line.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "controller/controller.h"
#include "support/controller_fakes.h"
#include "support/log_capture.h"
#include "support/session_fixture.h"
#include "ui_update_queue.h"

namespace zavo::controller::testing {

using namespace std::chrono_literals;
using namespace mapping::fakes;
using mapping::MappingGroupRequest;
using platform::RunRequest;
using platform::sim::ScriptedRun;

// The digits stand for running, busy and needs_attention in that order: "010" is busy but not yet
// running, "110" a run being stopped, "001" a stop that wants attention.
inline std::string flags(const ControllerStatus& status) {
  return std::string(status.running ? "1" : "0") + (status.busy ? "1" : "0") +
         (status.needs_attention ? "1" : "0");
}

// One line per update: "Starting: Creating virtual display… 010", "ready 3", "rate 3 999",
// "sunshine 3 54321", "displays 2".
inline std::string describe(const ControllerUpdate& update) {
  if (const auto* status = std::get_if<ControllerStatus>(&update.value)) {
    return std::string(headline_text(status->headline)) + ": " + status->detail + " " +
           flags(*status);
  }
  if (const auto* ready = std::get_if<ControllerUpdate::GroupReady>(&update.value)) {
    return "ready " + to_decimal(ready->group_id);
  }
  if (const auto* rate = std::get_if<ControllerUpdate::RendererRate>(&update.value)) {
    return "rate " + to_decimal(rate->group_id) + " " + to_decimal(rate->frames_per_second);
  }
  if (const auto* started = std::get_if<ControllerUpdate::SunshineStarted>(&update.value)) {
    return "sunshine " + to_decimal(started->group_id) + " " +
           (started->error ? *started->error : to_decimal(std::uint32_t{started->shown_port()}));
  }
  // Whatever is left must be a display list; std::get throws if another alternative is added
  // without a branch above.
  return "displays " +
         to_decimal(std::get<ControllerUpdate::Displays>(update.value).entries.size());
}

class ControllerBench : public ::testing::Test, public SessionBench {
 protected:
  void SetUp() override {
    config::testing::start_logging();
    machine.files().put_file(k_script, "# manager");
    machine.programs().script(k_powershell, [this](const RunRequest& request) {
      return Result<ScriptedRun, platform::Win32Error>(script_run(request));
    });
  }
  void TearDown() override {
    // Moving out of *handle leaves the optional engaged, so a test that shuts the controller down
    // itself must also reset handle, or this would shut it down again.
    if (handle) shutdown_controller(std::move(*handle));
  }

  ScriptedRun script_run(const RunRequest& request) {
    // at() throws when the command line is shorter than expected. Place 8 holds the action; place
    // 14, read for actions other than StopAll, holds the port.
    const std::string& action = request.arguments.at(8);
    journal.add("sunshine " + action);
    if (action == "StopAll") {
      std::lock_guard<std::mutex> held(worker_thread_mutex_);
      worker_thread_ = thread_self();
      return ScriptedRun{{0, "{\"ok\":true}", "", false}, std::chrono::seconds(stop_all_seconds)};
    }
    const std::string& port = request.arguments.at(14);
    // The requested port is echoed, so a host reports just the port the controller chose for it
    // unless a test replaces the reply.
    return ScriptedRun{{0, "{\"ok\":true,\"port\":" + port + ",\"pid\":7}", "", false}, 1s};
  }

  void start(std::shared_ptr<RunRecovery> recovery = nullptr) {
    auto started = start_controller(ui, ControllerServices{services, desktop.starter(), recovery});
    ASSERT_TRUE(started) << started.error();
    handle.emplace(std::move(*started));
  }
  ControllerClient client() { return clone_controller_handle(*handle); }
  void send_start(std::vector<MappingGroupRequest> groups, StartReason reason) {
    (void)client().sender.send(ControllerMessage{ControllerCommand{
        ControllerCommand::Start{std::move(groups), register_startup(client()), reason}}});
  }

  // Every update up to a display list the test asked for, described; display lists left out.
  std::vector<std::string> settle() {
    // The display list marks the point where the messages sent before it have been handled. The
    // Sunshine worker reports in its own time, so tests wait for those lines before settling, and
    // a failed discovery sends no list to wait for.
    request_display_discovery(client());
    EXPECT_TRUE(ui->wait_for([](const std::vector<ControllerUpdate>& updates) {
      return std::any_of(updates.begin(), updates.end(), [](const ControllerUpdate& update) {
        return std::holds_alternative<ControllerUpdate::Displays>(update.value);
      });
    }));
    std::vector<std::string> out;
    for (const auto& update : ui->take()) {
      if (!std::holds_alternative<ControllerUpdate::Displays>(update.value)) {
        out.push_back(describe(update));
      }
    }
    return out;
  }
  // Waits until `count` updates of the UI describe as `line`.
  bool wait_for(const std::string& line, std::size_t count = 1) {
    return ui->wait_for([&](const std::vector<ControllerUpdate>& updates) {
      return static_cast<std::size_t>(
                 std::count_if(updates.begin(), updates.end(), [&](const ControllerUpdate& update) {
                   return describe(update) == line;
                 })) >= count;
    });
  }
  std::vector<ControllerStatus> statuses() {
    std::vector<ControllerStatus> out;
    // Empties the queue; updates that are not statuses are lost to later checks.
    for (auto& update : ui->take()) {
      if (auto* status = std::get_if<ControllerStatus>(&update.value)) out.push_back(*status);
    }
    return out;
  }
  std::size_t count(const std::string& entry) {
    const auto entries = journal.entries();
    return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), entry));
  }
  std::vector<std::string> logged_messages(std::string_view module, std::string_view stage) {
    std::vector<std::string> out;
    for (const auto& record : config::testing::logged(module, stage)) out.push_back(record.message);
    return out;
  }

  FakeDesktop desktop;
  std::shared_ptr<UiUpdateQueue> ui = std::make_shared<UiUpdateQueue>();
  std::optional<ControllerHandle> handle;
  // Simulated seconds a StopAll takes; atomic because a test may change it while the worker runs
  // the script.
  std::atomic<int> stop_all_seconds{1};
  // The Sunshine worker's thread, as it last ran the script; empty before.
  std::string worker_thread() {
    std::lock_guard<std::mutex> held(worker_thread_mutex_);
    return worker_thread_;
  }

 private:
  std::mutex worker_thread_mutex_;
  std::string worker_thread_;  // written on the worker thread
};

// These match a whole describe() line, so headline, detail and the three flags() digits all count.
inline const std::string k_starting = "Starting: Creating virtual display\u2026 010";
inline const std::string k_running = "Running: Mapping is active 100";
inline const std::string k_stopping = "Stopping: Restoring windows and display topology\u2026 110";
inline const std::string k_idle = "Stopped: Choose a display to start 000";

}  // namespace zavo::controller::testing
