#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/signals.h"
#include "platform/sim/machine.h"
#include "support/log_capture.h"

namespace zavo::config {
namespace {

// An event loop that records what the listeners ask of it. `allow_posts(n)` makes every post
// after the n-th wait until more are allowed, to line up signals behind a busy listener.
class RecordingLoop final : public UiEventLoop {
 public:
  explicit RecordingLoop(bool set_up = true) : set_up_(set_up) {}
  bool is_set_up() override { return set_up_; }
  void quit() override {
    std::lock_guard<std::mutex> held(mutex_);
    ++quits_;
    changed_.notify_all();
  }
  void post(std::function<void()> task) override {
    std::unique_lock<std::mutex> held(mutex_);
    tasks_.push_back(std::move(task));
    changed_.notify_all();
    std::size_t number = tasks_.size();
    changed_.wait(held, [&] { return number <= allowed_; });
  }
  void allow_posts(std::size_t count) {
    std::lock_guard<std::mutex> held(mutex_);
    allowed_ = count;
    changed_.notify_all();
  }
  void wait_for_posts(std::size_t count) {
    std::unique_lock<std::mutex> held(mutex_);
    changed_.wait(held, [&] { return tasks_.size() >= count; });
  }
  void wait_for_quit() {
    std::unique_lock<std::mutex> held(mutex_);
    changed_.wait(held, [&] { return quits_ > 0; });
  }
  std::size_t posts() {
    std::lock_guard<std::mutex> held(mutex_);
    return tasks_.size();
  }
  int quits() {
    std::lock_guard<std::mutex> held(mutex_);
    return quits_;
  }
  // Runs the posted tasks on the calling thread.
  void run_posted() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> held(mutex_);
      tasks = tasks_;
    }
    for (auto& task : tasks) task();
  }

 private:
  bool set_up_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::function<void()>> tasks_;
  std::size_t allowed_ = SIZE_MAX;
  int quits_ = 0;
};

class FakeWindow final : public ConfigReloadTarget {
 public:
  bool mapping_active() override { return active; }
  void apply_config_reload() override { ++applied; }
  void mark_reload_pending() override { ++pending; }
  bool active = false;
  int applied = 0;
  int pending = 0;
};

// Fulfils a promise when the last copy of a reload context lets go of its state.
struct ReleaseProbe {
  std::promise<void> released;
  ~ReleaseProbe() { released.set_value(); }
};

class SignalsTest : public ::testing::Test {
 protected:
  SignalsTest() { testing::start_logging(); }
  // The listeners end with the machine.
  ~SignalsTest() override { end_listeners(kernel); }
  platform::sim::Machine machine;
  platform::KernelObjects& kernel = *machine.platform().kernel;
};

TEST_F(SignalsTest, NobodyListens) {
  EXPECT_EQ(signal_shutdown(kernel), Result<bool>(false));
  EXPECT_EQ(signal_config_reload(kernel), Result<bool>(false));
}

TEST_F(SignalsTest, OneTrayHostPerSession) {
  auto& first = machine.start_process();
  auto& second = machine.start_process();
  auto claimed = claim_tray_host_lock(*first.platform().kernel);
  ASSERT_TRUE(claimed) << claimed.error();
  ASSERT_TRUE(claimed->has_value());

  auto refused = claim_tray_host_lock(*second.platform().kernel);
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_FALSE(refused->has_value());
  EXPECT_FALSE(claim_tray_host_lock(*second.platform().kernel)->has_value());

  // The holder's process ends; a new claim succeeds.
  claimed->reset();
  first.kill();
  auto after = claim_tray_host_lock(*second.platform().kernel);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->has_value());
}

TEST_F(SignalsTest, TrayHostLockCreateFailure) {
  machine.faults().fail(platform::sim::k_kernel_create_mutex, 1, platform::k_error_access_denied);
  auto claimed = claim_tray_host_lock(kernel);
  ASSERT_FALSE(claimed);
  EXPECT_TRUE(claimed.error().starts_with("CreateMutexW(tray) failed: ")) << claimed.error();
}

TEST_F(SignalsTest, ShutdownListenerServesOneSignal) {
  auto& tray = machine.start_process();
  auto loop = std::make_shared<RecordingLoop>();
  ASSERT_TRUE(start_shutdown_listener(*tray.platform().kernel, loop));
  EXPECT_EQ(signal_shutdown(kernel), Result<bool>(true));
  loop->wait_for_quit();
  // The listener closed its event after the one signal; wait until it has.
  while (*signal_shutdown(kernel)) std::this_thread::yield();
  EXPECT_EQ(loop->quits(), 1);
  auto records = testing::logged("tray", "external-shutdown");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().level, diagnostics::Level::Info);
  EXPECT_EQ(records.back().message, "shutdown signal received");
  end_listeners(*tray.platform().kernel);
}

TEST_F(SignalsTest, ShutdownListenerWithoutAnEventLoopOnlyEnds) {
  auto loop = std::make_shared<RecordingLoop>(false);
  ASSERT_TRUE(start_shutdown_listener(kernel, loop));
  auto& other = machine.start_process();
  EXPECT_EQ(signal_shutdown(*other.platform().kernel), Result<bool>(true));
  while (*signal_shutdown(*other.platform().kernel)) std::this_thread::yield();
  EXPECT_EQ(loop->quits(), 0);
}

TEST_F(SignalsTest, FailedShutdownWaitDoesNotQuit) {
  machine.faults().fail(platform::sim::k_kernel_event_wait, 1, platform::k_error_invalid_handle);
  auto loop = std::make_shared<RecordingLoop>();
  ASSERT_TRUE(start_shutdown_listener(kernel, loop));
  // The listener ends at once and closes the event: nobody listens any more.
  while (*signal_shutdown(kernel)) std::this_thread::yield();
  EXPECT_EQ(loop->quits(), 0);
  auto records = testing::logged("tray", "external-shutdown");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().level, diagnostics::Level::Error);
  EXPECT_TRUE(records.back().message.starts_with("shutdown signal wait failed: "))
      << records.back().message;
}

TEST_F(SignalsTest, ReloadSignalsWhileBusyCollapseIntoOne) {
  auto loop = std::make_shared<RecordingLoop>();
  loop->allow_posts(0);
  ASSERT_TRUE(start_config_reload_listener(kernel, loop, ConfigReloadContext{}));

  EXPECT_EQ(signal_config_reload(kernel), Result<bool>(true));
  loop->wait_for_posts(1);
  // The listener is still posting; two more signals come before it waits again.
  EXPECT_EQ(signal_config_reload(kernel), Result<bool>(true));
  EXPECT_EQ(signal_config_reload(kernel), Result<bool>(true));
  loop->allow_posts(1);
  loop->wait_for_posts(2);
  // Both were taken by that one wait: nothing is left pending for a third wake-up.
  auto event = kernel.create_event(k_config_reload_event_name, false, false);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->object->wait(platform::Duration::zero()), platform::WaitResult::Timeout);

  // End the listener: its next wait fails, and it closes the event.
  event->object.reset();
  machine.faults().fail(platform::sim::k_kernel_event_wait, 1, platform::k_error_invalid_handle);
  loop->allow_posts(SIZE_MAX);
  while (*signal_config_reload(kernel)) std::this_thread::yield();
  EXPECT_EQ(loop->posts(), 2u);
}

TEST_F(SignalsTest, ReloadListenerCreateFailureReleasesTheContext) {
  auto probe = std::make_shared<ReleaseProbe>();
  std::future<void> released = probe->released.get_future();
  machine.faults().fail(platform::sim::k_kernel_create_event, 1, platform::k_error_access_denied);
  auto started = start_config_reload_listener(kernel, std::make_shared<RecordingLoop>(),
                                              ConfigReloadContext{{}, {}, std::move(probe)});
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("CreateEventW(config reload) failed: "))
      << started.error();
  EXPECT_EQ(released.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST_F(SignalsTest, ReloadOnTheUiThread) {
  auto window = std::make_shared<FakeWindow>();
  ConfigReloadContext context{std::this_thread::get_id(), window, nullptr};

  on_config_reload_signal(context);
  EXPECT_EQ(window->applied, 1);

  window->active = true;
  on_config_reload_signal(context);
  EXPECT_EQ(window->applied, 1);
  EXPECT_EQ(window->pending, 1);
  auto deferred = testing::logged("config", "reload-deferred");
  ASSERT_FALSE(deferred.empty());
  EXPECT_EQ(deferred.back().message, "config reload deferred until the active mapping stops");

  // Another thread, or a window that is gone: nothing happens.
  window->active = false;
  std::thread([&] { on_config_reload_signal(context); }).join();
  EXPECT_EQ(window->applied, 1);
  ConfigReloadContext orphan{std::this_thread::get_id(), {}, nullptr};
  on_config_reload_signal(orphan);

  // Posted by the listener and run on the UI thread, a signal reaches the window.
  auto loop = std::make_shared<RecordingLoop>();
  ASSERT_TRUE(start_config_reload_listener(kernel, loop, context));
  ASSERT_EQ(signal_config_reload(kernel), Result<bool>(true));
  loop->wait_for_posts(1);
  loop->run_posted();
  EXPECT_EQ(window->applied, 2);
  machine.faults().fail(platform::sim::k_kernel_event_wait, 1, platform::k_error_invalid_handle);
  ASSERT_EQ(signal_config_reload(kernel), Result<bool>(true));
  while (*signal_config_reload(kernel)) std::this_thread::yield();
}

}  // namespace
}  // namespace zavo::config
