#pragma once
// What a running mapping session holds and reports: its groups' ready records, the events it
// sends to its reporter, and the state behind each group's renderer sink.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/guarded.h"
#include "mapping/plan.h"
#include "mapping/session_gate.h"
#include "renderer/renderer_host.h"
#include "virtual_display/virtual_display_device.h"
#include "window_migration/window_migration.h"

namespace zavo::mapping {

// One group of a started session, as reported to the user.
struct GroupReady {
  std::string source;                   // display id of the group's virtual display
  std::string device;                   // its GDI device name
  std::optional<std::string> target;    // the mirror target as the plan names it
  std::optional<std::string> sunshine;  // the virtual display's name for the streaming host
  VirtualMode mode;                     // as requested
  std::uint32_t group_id = 0;
  Rotation rotation = Rotation::Deg0;  // as requested
  friend bool operator==(const GroupReady&, const GroupReady&) = default;
};

// A renderer event as the group's sink forwards it.
struct RendererSessionEvent {
  renderer::RendererEvent event;
  std::uint64_t renderer_token = 0;
  std::uint32_t group_id = 0;
  friend bool operator==(const RendererSessionEvent&, const RendererSessionEvent&) = default;
};

// A progress line of the virtual display bring-up; receivers log it and do nothing else.
struct TopologyProgress {
  std::string text;
  friend bool operator==(const TopologyProgress&, const TopologyProgress&) = default;
};

using SessionEvent = std::variant<GroupReady, RendererSessionEvent, TopologyProgress>;

// A shared callable receiving the session's events. Copies share one callable, and calls from
// any number of threads are serialised, so the callable never runs twice at once.
class SessionReporter {
 public:
  using Callback = std::function<void(const SessionEvent&)>;

  SessionReporter() = default;
  explicit SessionReporter(Callback callback)
      : shared_(std::make_shared<Shared>(std::move(callback))) {}

  void operator()(const SessionEvent& event) const {
    if (!shared_) return;
    std::lock_guard<std::mutex> held(shared_->mutex);
    if (shared_->callback) shared_->callback(event);
  }
  explicit operator bool() const { return shared_ != nullptr; }

 private:
  struct Shared {
    explicit Shared(Callback c) : callback(std::move(c)) {}
    std::mutex mutex;
    Callback callback;
  };
  std::shared_ptr<Shared> shared_;
};

// The sink's mode: holding events back while the renderer starts, passing them on, or dropping
// them once the renderer was taken out.
struct SinkBuffering {
  std::vector<renderer::RendererEvent> events;
};
struct SinkForwarding {};
struct SinkClosed {};
using SinkMode = std::variant<SinkBuffering, SinkForwarding, SinkClosed>;

// The state behind one group's renderer sink. Each one made draws a fresh renderer token from a
// process-wide counter starting at 1.
struct GroupSinkState {
  GroupSinkState(SessionReporter reporter, std::uint32_t group_id);
  GroupSinkState(const GroupSinkState&) = delete;
  GroupSinkState& operator=(const GroupSinkState&) = delete;

  SessionReporter reporter;
  std::uint64_t renderer_token;
  Guarded<SinkMode> mode;
  std::uint32_t group_id;
};

// One group of a running session.
struct RunningGroup {
  RunningGroup() = default;
  RunningGroup(RunningGroup&&) = default;
  RunningGroup& operator=(RunningGroup&&) = default;
  RunningGroup(const RunningGroup&) = delete;
  RunningGroup& operator=(const RunningGroup&) = delete;

  // The renderer and migration layers define these handles; the group is their only owner.
  // Absent for a stream-only group, before the renderer started and after it was stopped.
  std::shared_ptr<renderer::RendererHandle> renderer;
  GroupReady ready;
  MappingRoute route;
  // Absent for a stream-only group and before the group's migration began.
  std::shared_ptr<window_migration::MigrationGuard> migration;
  // Shared with the renderer's sink.
  std::shared_ptr<GroupSinkState> sink;
  RenderingOptions rendering;  // a restarted renderer gets the same switches
};

// A started session: moved from its start to its stop, never copied. Releasing a session that
// was not stopped stops it (stop.cpp); a failed stop then is logged, since nobody else sees it.
struct MappingSession {
  MappingSession() = default;
  MappingSession(MappingSession&& other) noexcept;
  MappingSession& operator=(MappingSession&& other) noexcept;  // stops this one first
  MappingSession(const MappingSession&) = delete;
  MappingSession& operator=(const MappingSession&) = delete;
  ~MappingSession();

  platform::Platform* platform = nullptr;  // the machine the session runs on
  std::optional<virtual_display::VirtualDisplayDevice> device;
  SessionGate gate;  // null once closed
  std::vector<RunningGroup> groups;
  std::vector<std::uint32_t> connectors;  // the plan's group ids, in plan order
  display::TopologySnapshot topology;     // the physical displays read at start

  // Nothing left to stop: both handles closed and no group holds a renderer or a migration.
  bool already_stopped() const {
    if (device || gate) return false;
    for (const auto& group : groups) {
      if (group.renderer || group.migration) return false;
    }
    return true;
  }

 private:
  void stop_on_release() noexcept;
};

}  // namespace zavo::mapping
