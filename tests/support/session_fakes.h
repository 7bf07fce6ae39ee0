#pragma once
// Stand-ins for the mirror renderer and window migration, scripted per group, writing what is
// done to them into one shared journal ("renderer 1 signal", "windows 2 restore", …).
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/clock.h"
#include "renderer/renderer_host.h"
#include "window_migration/window_migration.h"

namespace zavo::mapping::fakes {

class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard<std::mutex> held(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> held(mutex_);
    return entries_;
  }
  void clear() {
    std::lock_guard<std::mutex> held(mutex_);
    entries_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// How one group's renderer behaves.
struct RendererScript {
  // Reported through the sink before the first frame is presented (and before the start
  // returns): these must wait in the sink until the starter opens it.
  std::vector<renderer::RendererEvent> before_first_frame;
  // The start fails: like the real renderer, it reports its final error through the sink twice.
  std::optional<renderer::RendererStartError> failure;
  std::optional<std::string> stop_failure;  // its stop reports this text
  platform::Duration stop_takes{};          // virtual time its stop takes
  // Runs inside the start, before it returns (another renderer's thread reporting meanwhile).
  std::function<void()> during_start;
  // Runs inside the stop, before it returns.
  std::function<void()> during_stop;
};

class FakeRenderer final : public renderer::RendererHandle {
 public:
  FakeRenderer(std::uint32_t group, RendererScript script, Journal& journal, platform::Clock& clock)
      : group_(group), script_(std::move(script)), journal_(journal), clock_(clock) {}
  void signal_stop() override { journal_.add("renderer " + to_decimal(group_) + " signal"); }
  Status<std::string> stop() override {
    journal_.add("renderer " + to_decimal(group_) + " stop");
    if (script_.during_stop) script_.during_stop();
    if (script_.stop_takes > platform::Duration::zero()) clock_.sleep(script_.stop_takes);
    if (script_.stop_failure) return fail(*script_.stop_failure);
    return {};
  }

 private:
  std::uint32_t group_;
  RendererScript script_;
  Journal& journal_;
  platform::Clock& clock_;
};

// How one start of a lost renderer ends: with its first frame, having lost the desktop again,
// failed, or never, until it is no longer wanted.
struct RecoveryStart {
  enum class Outcome { Success, AccessLost, Failed, Never };
  Outcome outcome = Outcome::Success;
  std::string message = "first frame failed";  // AccessLost, Failed
  std::function<void()> during;                // runs inside the start
};

class FakeRendererHost final : public renderer::RendererHost {
 public:
  FakeRendererHost(Journal& journal, platform::Clock& clock) : journal_(journal), clock_(clock) {}

  std::map<std::uint32_t, RendererScript> scripts;  // by group id; absent: starts cleanly
  // The restarts of each group in turn, by group id; a start beyond them succeeds.
  std::map<std::uint32_t, std::deque<RecoveryStart>> recovery_starts;
  // Every restart: the group and when it began.
  std::vector<std::pair<std::uint32_t, platform::Instant>> restarts;
  // The sinks handed out, by group id, so a test can report as a running renderer would.
  std::map<std::uint32_t, renderer::RendererErrorSink> sinks;

  renderer::RendererStart start_for_session(const display::DisplayInfo& target,
                                            display::DisplayInfo source,
                                            renderer::RendererErrorSink sink,
                                            config::RenderingOptions,
                                            const virtual_display::StartupCancel&) override {
    const std::uint32_t group = source.connector;
    journal_.add("renderer " + to_decimal(group) + " start on " + target.id);
    RendererScript script = scripts[group];
    sinks[group] = sink;
    if (script.during_start) script.during_start();
    for (const auto& event : script.before_first_frame) sink(event);
    if (script.failure) {
      sink(renderer::RendererError{script.failure->message});
      sink(renderer::RendererError{script.failure->message});
      return fail(*script.failure);
    }
    return std::make_shared<FakeRenderer>(group, std::move(script), journal_, clock_);
  }
  renderer::RendererStart start_renderer(const display::DisplayInfo& target,
                                         display::DisplayInfo source,
                                         renderer::RendererErrorSink sink, config::RenderingOptions,
                                         renderer::StillWanted still_wanted) override {
    const std::uint32_t group = source.connector;
    journal_.add("renderer " + to_decimal(group) + " restart on " + target.id);
    restarts.push_back({group, clock_.now()});
    RecoveryStart start;
    if (auto& queued = recovery_starts[group]; !queued.empty()) {
      start = std::move(queued.front());
      queued.pop_front();
    }
    sinks[group] = sink;
    if (start.during) start.during();
    using Kind = renderer::RendererStartError::Kind;
    switch (start.outcome) {
      case RecoveryStart::Outcome::Success:
        return std::make_shared<FakeRenderer>(group, scripts[group], journal_, clock_);
      case RecoveryStart::Outcome::AccessLost:
        return fail(renderer::RendererStartError{Kind::AccessLost, start.message, {}});
      case RecoveryStart::Outcome::Failed:
        return fail(renderer::RendererStartError{Kind::Failed, start.message, {}});
      case RecoveryStart::Outcome::Never:
        break;
    }
    while (still_wanted()) clock_.sleep(std::chrono::milliseconds(50));
    return fail(renderer::RendererStartError{Kind::Cancelled, {}, {}});
  }

 private:
  Journal& journal_;
  platform::Clock& clock_;
};

// How one group's window migration behaves.
struct MigrationScript {
  std::function<void()> during_begin;
  std::optional<std::string> begin_failure;
  std::optional<std::string> restore_failure;
  std::optional<std::string> reconcile_failure;
};

// Moves one window per group: the windows' places are "target id" or "source id" texts.
class FakeWindowMigration final : public window_migration::WindowMigration {
 public:
  explicit FakeWindowMigration(Journal& journal) : journal_(journal) {}

  std::map<std::uint32_t, MigrationScript> scripts;
  std::map<std::uint32_t, std::string> windows;  // group id -> where its window is
  // The next re-aim of a group's migration fails with this text, once.
  std::map<std::uint32_t, std::string> retarget_failures;

  Result<std::shared_ptr<window_migration::MigrationGuard>, window_migration::MigrationStartError>
  begin(const display::DisplayInfo& target, const display::DisplayInfo& source) override {
    const std::uint32_t group = source.connector;
    journal_.add("windows " + to_decimal(group) + " begin");
    const MigrationScript script = scripts[group];
    if (script.during_begin) script.during_begin();
    if (script.begin_failure) {
      return fail(window_migration::MigrationStartError{*script.begin_failure, nullptr});
    }
    windows[group] = source.id;
    return std::make_shared<Guard>(*this, group, target.id, script);
  }

 private:
  class Guard final : public window_migration::MigrationGuard {
   public:
    Guard(FakeWindowMigration& owner, std::uint32_t group, std::string home, MigrationScript script)
        : owner_(owner), group_(group), home_(std::move(home)), script_(std::move(script)) {}
    ~Guard() override { note("release"); }
    void finish_window_scanner() override { note("finish scanner"); }
    void drop_window_scanner() override { note("drop scanner"); }
    Status<std::string> park_windows(std::span<const display::DisplayInfo> shown) override {
      std::string where = "park on";
      for (const auto& display : shown) where += " " + display.id;
      note(where);
      owner_.windows[group_] = "parked";
      parked_ = true;
      return {};
    }
    Status<std::string> return_parked_windows() override {
      if (!std::exchange(parked_, false)) return {};
      note("return");
      owner_.windows[group_] = home_;
      return {};
    }
    Status<std::string> restore_windows() override {
      note("restore");
      if (script_.restore_failure) return fail(*script_.restore_failure);
      owner_.windows[group_] = home_;
      return {};
    }
    Status<std::string> reconcile_windows(const display::DisplayInfo* target) override {
      note(target ? "reconcile on " + target->id : std::string("reconcile without target"));
      if (script_.reconcile_failure) return fail(*script_.reconcile_failure);
      owner_.windows[group_] = home_;
      return {};
    }
    Status<std::string> update_migration_target(const display::DisplayInfo& target,
                                                const display::DisplayInfo& source) override {
      note("retarget on " + target.id + " from " + source.id);
      if (auto failure = owner_.retarget_failures.find(group_);
          failure != owner_.retarget_failures.end()) {
        std::string text = std::move(failure->second);
        owner_.retarget_failures.erase(failure);
        return fail(std::move(text));
      }
      home_ = target.id;
      return {};
    }

   private:
    void note(const std::string& what) {
      owner_.journal_.add("windows " + to_decimal(group_) + " " + what);
    }
    FakeWindowMigration& owner_;
    std::uint32_t group_;
    std::string home_;
    MigrationScript script_;
    bool parked_ = false;
  };

  Journal& journal_;
};

}  // namespace zavo::mapping::fakes
