/*
 * Puts a MirrorRendererHost on simulated services and records what comes out of it. A test adjusts
 * script or mirror and the two displays, takes a host from host(), and starts it with start() or
 * under drive. Renderer threads write to the recording input mapper and sink, and the test reads
 * copies under their mutexes. The clock given to the host forwards to the machine's clock and
 * counts the waits of one chosen thread, which lets a test move time only once the host is
 * waiting.
 */
#pragma once
// A mirror renderer host on the simulated machine, in manual time: a call that blocks while
// the renderer needs time to pass runs under `drive`, which moves the clock in small steps until
// it returns. The input mapper records what the renderer thread asks of it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "input/mirror_input.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_window_manager.h"
#include "renderer/mirror_host.h"
#include "renderer/stand_in_mirror.h"
#include "support/posix/thread_stats.h"

namespace zavo::renderer::testing {

using namespace std::chrono_literals;

// Accepts every call unless a failure text is set, and keeps the arguments for the test to
// compare.
class RecordingInput final : public input::MirrorInput {
 public:
  explicit RecordingInput(platform::sim::SimWindowManager& windows) : windows_(windows) {}

  Status<std::string> install_input_hooks(platform::WindowHandle window,
                                          const input::InputRect& target,
                                          const input::InputRect& source,
                                          platform::ModuleHandle module) override {
    std::lock_guard<std::mutex> held(mutex_);
    // Hooks are installed on the renderer's thread, so this id lets a test measure that thread's
    // wake-ups.
    thread_id_ = zavo::testing::current_thread_id();
    window_ = window;
    // The lookup gives nothing for an unknown window, so it is tested before visible is read.
    // Asking at this moment shows whether the window was on screen before the hooks came.
    visible_at_install_ = windows_.window(window) && windows_.window(window)->visible;
    target_ = target;
    source_ = source;
    module_ = module;
    calls_.push_back("install");
    // Comes after the recording, so a refused install still leaves its arguments to inspect.
    if (install_failure) return fail(*install_failure);
    return {};
  }
  Status<std::string> teardown_input() override {
    std::lock_guard<std::mutex> held(mutex_);
    // The wording captures the order: "with window" appears only if the teardown ran while the
    // window still existed.
    calls_.push_back(windows_.window(window_) ? "teardown with window" : "teardown");
    if (teardown_failure) return fail(*teardown_failure);
    return {};
  }
  std::optional<std::intptr_t> handle_input_message(std::uint32_t message, std::uintptr_t,
                                                    std::intptr_t) override {
    std::lock_guard<std::mutex> held(mutex_);
    offered_.push_back(message);
    // No message is claimed, so each is left to the window's own handling.
    return std::nullopt;
  }
  void flush_pending_cursor_move() override {}

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> held(mutex_);
    return calls_;
  }
  std::vector<std::uint32_t> offered() {
    std::lock_guard<std::mutex> held(mutex_);
    return offered_;
  }
  int thread_id() {
    std::lock_guard<std::mutex> held(mutex_);
    return thread_id_;
  }
  platform::WindowHandle window() {
    std::lock_guard<std::mutex> held(mutex_);
    return window_;
  }

  // Set these before the renderer reaches the matching call, which reads them on its own thread;
  // nullopt means success.
  std::optional<std::string> install_failure;
  std::optional<std::string> teardown_failure;
  // These fields are read directly, without the mutex, so look at them when the renderer has
  // stopped.
  bool visible_at_install_ = false;
  input::InputRect target_, source_;
  platform::ModuleHandle module_ = 0;

 private:
  platform::sim::SimWindowManager& windows_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::uint32_t> offered_;
  int thread_id_ = 0;
  platform::WindowHandle window_ = 0;
};

class RecordingSink {
 public:
  RendererErrorSink sink() {
    // The function keeps a pointer to this object, so the recorder must outlive the renderer that
    // reports to it; declare it before the host.
    return [this](const RendererEvent& event) {
      std::lock_guard<std::mutex> held(mutex_);
      events_.push_back(event);
    };
  }
  std::vector<RendererEvent> events() {
    std::lock_guard<std::mutex> held(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<RendererEvent> events_;
};

// Right and bottom are exclusive: 4480 - 1920 gives a width of 2560, and the height is 1440. The
// refresh is 60000 / 1001, about 59.94 Hz.
inline display::DisplayInfo target_display() {
  display::DisplayInfo target;
  target.id = "target";
  target.left = 1920;
  target.top = 0;
  target.right = 4480;
  target.bottom = 1440;
  target.refresh_numerator = 60000;
  target.refresh_denominator = 1001;
  return target;
}

// Begins at x = 4480, where the target ends, and measures 3840 by 2160, so swapped rectangles show
// up in a comparison.
inline display::DisplayInfo source_display() {
  display::DisplayInfo source;
  source.id = "source";
  source.left = 4480;
  source.top = 0;
  source.right = 8320;
  source.bottom = 2160;
  source.is_virtual = true;
  return source;
}

// The machine's clock, telling the test when a watched thread first waits on it: a host that
// waits has read its deadline, so moving time after that moves it past the deadline.
class WatchedClock final : public platform::Clock {
 public:
  explicit WatchedClock(platform::Clock& inner) : inner_(inner) {}
  platform::Instant now() override { return inner_.now(); }
  std::uint64_t system_time() override { return inner_.system_time(); }
  std::optional<platform::CalendarTime> to_local_time(std::uint64_t filetime) override {
    return inner_.to_local_time(filetime);
  }
  void sleep(platform::Duration duration) override { inner_.sleep(duration); }
  void sleep_until(platform::Instant deadline) override { inner_.sleep_until(deadline); }
  void wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                platform::Duration timeout) override {
    inner_.wait_for(lock, condition, timeout);
  }
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                  std::optional<platform::Instant> deadline,
                  const std::function<bool()>& ready) override {
    // Counted before the inner wait, which may block until the test moves the clock, and the test
    // does that only after it has seen the count.
    if (std::this_thread::get_id() == watched_.load()) watched_waits_.fetch_add(1);
    return inner_.wait_until(lock, condition, deadline, ready);
  }

  // Watches the calling thread from now on.
  void watch_this_thread() {
    // Cleared before the id is set, so waits of a previously watched thread are not taken for new
    // ones.
    watched_waits_ = 0;
    watched_ = std::this_thread::get_id();
  }
  // Blocks (in real time) until the watched thread has begun a wait.
  bool wait_for_watched_wait() {
    // Uses the real clock because virtual time stands still here. After 30 s without a wait the
    // result is false instead of a hang.
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (watched_waits_.load() == 0) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(100us);
    }
    return true;
  }

 private:
  platform::Clock& inner_;
  // A default id belongs to no running thread, so nothing is counted until a thread is watched.
  std::atomic<std::thread::id> watched_{};
  std::atomic<std::uint64_t> watched_waits_{0};
};

class RendererFixture {
 public:
  RendererFixture() {
    // Time moves only when a test advances it.
    machine.clock().set_auto_advance(false);
    platform = machine.platform();
    platform.clock = &clock;
  }

  // The host's mirror: the stand-in with `script`, or `mirror` when set.
  MirrorRendererHost host() {
    // Chosen at each call, so mirror or script must be set before the host is made.
    RenderMirror chosen = mirror;
    if (!chosen) chosen = stand_in_render_mirror(machine.clock(), script);
    return MirrorRendererHost(RendererServices{&platform, &input, chosen});
  }

  // Runs `call` on another thread, moving the clock on until it returns.
  template <class Call>
  auto drive(Call call) {
    // The async policy is needed: a deferred call would never become ready and finish would loop
    // forever.
    auto result = std::async(std::launch::async, std::move(call));
    return finish(result);
  }
  // Each round waits up to 1 ms of real time and adds 10 ms of virtual time, so a 10-second limit
  // takes about 1000 rounds. An exception from the call is rethrown here by get().
  template <class T>
  T finish(std::future<T>& result) {
    while (result.wait_for(1ms) != std::future_status::ready) machine.advance(10ms);
    return result.get();
  }

  RendererStart start(MirrorRendererHost& host) {
    return drive([&] { return host.start_for_session(target, source, sink.sink(), {}, cancel); });
  }

  // Moves the clock on until `done()`.
  template <class Done>
  void advance_until(Done done) {
    // Gives up silently after 100000 steps, which is 1000 s of virtual time, so callers check the
    // outcome themselves. The short real sleep lets the renderer's threads react to each step.
    for (int step = 0; step < 100000 && !done(); ++step) {
      machine.advance(10ms);
      std::this_thread::sleep_for(100us);
    }
  }

  // The order matters: clock and windows are built from machine, and input from windows.
  // Destruction runs in reverse, so what they refer to outlives them.
  platform::sim::Machine machine;
  WatchedClock clock{machine.clock()};
  platform::Platform platform;
  platform::sim::SimWindowManager& windows = platform::sim::attach_window_manager(machine);
  RecordingInput input{windows};
  RecordingSink sink;
  StandInScript script{0s, 0, std::nullopt, {}};
  RenderMirror mirror;
  display::DisplayInfo target = target_display();
  display::DisplayInfo source = source_display();
  virtual_display::StartupCancel cancel;
};

}  // namespace zavo::renderer::testing
