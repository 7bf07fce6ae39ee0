#pragma once
// What the simulated display families share: the display model's state, the creation callbacks
// waiting for their time, and the families themselves, each made in a file of its own.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/display_model.h"
#include "platform/sim/machine_time.h"
#include "platform/threads.h"

namespace zavo::platform::sim {

// A creation callback of the software device, due at `due`.
struct Delivery {
  Instant due{};
  SwDeviceHandle handle = 0;
  SwDeviceCreateCallback callback = nullptr;
  void* context = nullptr;
  DeviceCreationScript::Report report{};
  HResult failure = 0;
};

struct DisplayModel::State {
  State(MachineTime& t, Faults& f) : time(t), faults(f) {}

  MachineTime& time;
  Faults& faults;
  std::recursive_mutex mutex;
  std::vector<SimOutput> outputs;
  std::vector<DisplayCall> calls;
  std::uint64_t polls = 0;
  // Moves on with every change of the outputs the model knows of; with `polls` it tells whether
  // the geometry worked out last still holds.
  std::uint64_t revision = 0;
  std::shared_ptr<const DesktopGeometry> geometry;
  std::uint64_t geometry_revision = 0;
  std::uint64_t geometry_polls = 0;
  void changed() { ++revision; }
  std::uint32_t next_display_number = 1;
  std::uint32_t next_physical_source = 0;
  std::uint32_t next_virtual_source = 0;
  std::uint32_t next_target = 0;
  std::function<void(std::vector<PathInfo>&, std::vector<ModeInfo>&)> query_hook;
  std::function<void(DisplayModel&)> after_apply_hook;
  std::vector<VirtualConnector> driver_connectors;
  std::function<std::vector<VirtualConnector>()> connector_source;
  DeviceCreationScript creation;
  std::vector<DeviceCreationScript> queued_creations;
  std::vector<SwDeviceHandle> devices;
  std::map<SwDeviceHandle, std::optional<std::uint32_t>> removal_after_polls;
  std::size_t devices_created = 0;
  SwDeviceHandle next_handle = 0x5D000;
  std::vector<Delivery> deliveries;
  // Each creation's callback runs once: from its delivery, or from the close that came first.
  struct CreationCallback {
    enum class Phase { Pending, Running, Done } phase = Phase::Pending;
    SwDeviceCreateCallback callback = nullptr;
    void* context = nullptr;
  };
  std::map<SwDeviceHandle, CreationCallback> callbacks;
  std::condition_variable_any callback_finished;
  struct Staged {
    std::string device;
    DevMode mode;
    std::uint32_t flags = 0;
  };
  std::vector<Staged> staged;

  void record(std::string call, std::string detail = {}) {
    calls.push_back({std::move(call), std::move(detail)});
  }

  bool visible(const SimOutput& o) const { return visible_at(o, polls); }
  static bool visible_at(const SimOutput& o, std::uint64_t poll) {
    return poll >= o.visible_from_poll && !(o.gone_from_poll && poll >= *o.gone_from_poll);
  }

  // Takes in what is due at the current poll: pending mode changes and removed monitors.
  void settle();

  static void apply_listed(SimOutput& o, const SimMode& mode);

  SimOutput* find_gdi(std::string_view device);

  std::vector<SimOutput*> sharing_source(const SimOutput& source);

  // The records a query at `poll` gives.
  void build(std::vector<PathInfo>& paths, std::vector<ModeInfo>& modes, std::uint64_t poll);

  SimOutput* find_target(AdapterId adapter, std::uint32_t id);
  SimOutput* find_source(AdapterId adapter, std::uint32_t id);
  SimOutput* find_monitor(std::string_view path);

  std::int32_t right_edge() const;

  SimOutput make_virtual(const VirtualConnector& connector, SwDeviceHandle owner);

  void deliver_due(std::vector<Delivery>& out);
  // Holds `delivery` back until its time: virtual time delivers it as the clock moves past it,
  // the real clock from a timer thread of its own.
  void schedule(const Delivery& delivery);

  // Declared last so they are joined before the rest of the state goes.
  std::vector<NamedThread> timers;
};

// Calls the creation callbacks, outside the model's lock, each only if no close took it over
// first.
void run_deliveries(DisplayModel::State& state, const std::vector<Delivery>& due);

// The three families over one model's state.
std::unique_ptr<DisplayConfig> make_sim_display_config(DisplayModel::State& state,
                                                       DisplayModel& model);
std::unique_ptr<MonitorDevices> make_sim_monitor_devices(DisplayModel::State& state);
std::unique_ptr<SoftwareDevices> make_sim_software_devices(DisplayModel::State& state);

struct DisplayFamilies {
  std::unique_ptr<DisplayConfig> config;
  std::unique_ptr<MonitorDevices> monitors;
  std::unique_ptr<SoftwareDevices> software;
};

}  // namespace zavo::platform::sim
