#pragma once
// What a test of the controller thread puts around it on the simulated machine: the streaming-
// host manager's script and the PowerShell that runs it, and a desktop monitor whose state word
// the test writes.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "controller/controller.h"
#include "platform/sim/machine.h"

namespace zavo::controller::testing {

inline constexpr const char* k_script =
    "C:\\Program Files\\ZAVO\\installer\\manage-sunshine-instance.ps1";
inline constexpr const char* k_powershell =
    "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

// A streaming-host manager that answers every request at once: StopAll with ok, a start with
// the port it was given and process 7.
inline void answer_streaming_host(platform::sim::Machine& machine) {
  using namespace std::chrono_literals;
  machine.files().put_file(k_script, "# manager");
  machine.programs().script(k_powershell, [](const platform::RunRequest& request) {
    using platform::sim::ScriptedRun;
    const std::string& action = request.arguments.at(8);
    if (action == "StopAll") {
      return Result<ScriptedRun, platform::Win32Error>(
          ScriptedRun{{0, "{\"ok\":true}", "", false}, 1s});
    }
    const std::string& port = request.arguments.at(14);
    return Result<ScriptedRun, platform::Win32Error>(
        ScriptedRun{{0, "{\"ok\":true,\"port\":" + port + ",\"pid\":7}", "", false}, 1s});
  });
}

// The calling thread's id, from /proc.
inline std::string thread_self() {
  return std::filesystem::read_symlink("/proc/thread-self").filename().string();
}

// A desktop monitor the test drives: it can refuse to start, write its word and fail later.
class FakeDesktop {
 public:
  std::optional<std::string> start_error;
  std::atomic<std::uint64_t> word{desktop_state_word({true, 0})};
  std::atomic<bool> running{false};
  std::string controller_thread;

  DesktopMonitorStarter starter() {
    return [this](ControllerSender controller) -> Result<std::unique_ptr<DesktopMonitor>> {
      if (start_error) return fail(*start_error);
      controller_thread = thread_self();
      std::lock_guard<std::mutex> held(mutex_);
      sender_.emplace(std::move(controller));
      running = true;
      return std::make_unique<Monitor>(*this);
    };
  }
  // The monitor seeing a new desktop state: the word, then the event that wakes the
  // controller. Safe from any thread, also from inside the clock's listeners.
  void change(DesktopState state, DesktopEventKind kind) {
    word = desktop_state_word(state);
    std::lock_guard<std::mutex> held(mutex_);
    if (sender_) (void)sender_->send(ControllerMessage{ControllerMessage::DesktopEvent{kind}});
  }
  DesktopState state() const { return desktop_state_from_word(word); }
  // What the monitor does when its thread fails after it started.
  void fail_now() {
    word = desktop_state_word({false, desktop_state_from_word(word).revision + 1});
    std::lock_guard<std::mutex> held(mutex_);
    (void)sender_->send(
        ControllerMessage{ControllerMessage::DesktopEvent{DesktopEventKind::MonitorFailed}});
  }

 private:
  class Monitor final : public DesktopMonitor {
   public:
    explicit Monitor(FakeDesktop& owner) : owner_(owner) {}
    ~Monitor() override {
      std::lock_guard<std::mutex> held(owner_.mutex_);
      owner_.sender_.reset();
      owner_.running = false;
    }
    const std::atomic<std::uint64_t>& state_word() const override { return owner_.word; }

   private:
    FakeDesktop& owner_;
  };
  std::mutex mutex_;
  std::optional<ControllerSender> sender_;
};

}  // namespace zavo::controller::testing
