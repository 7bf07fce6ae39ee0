// The simulated SoftwareDevices family: the software device, whose creation has the driver stand-in
// expose the virtual monitors, and its close, after which they go.
#include <algorithm>
#include <mutex>
#include <optional>

#include "base/text.h"
#include "platform/sim/display_state.h"

namespace zavo::platform::sim {
namespace {

using State = DisplayModel::State;
using Lock = std::lock_guard<std::recursive_mutex>;

// Renders the creation parameters as one line for the call record. Absent optional fields print as
// empty text, and each zero unit in the hardware id list becomes a bar, so the units A, 0, B, 0
// read "A|B|".
std::string describe(const SwDeviceCreateInfo& info) {
  std::string ids;
  if (info.hardware_ids) {
    for (char16_t unit : *info.hardware_ids)
      ids += unit == 0 ? std::string("|") : utf16_to_utf8(std::u16string(1, unit));
  }
  return "instance=" + utf16_to_utf8(info.instance_id) + " hardware_ids=" + ids +
         " capabilities=" + hex_lower(info.capability_flags) +
         " description=" + (info.description ? utf16_to_utf8(*info.description) : std::string()) +
         " location=" + (info.location ? utf16_to_utf8(*info.location) : std::string()) +
         " size=" + to_decimal(info.cb_size);
}

// Pairs a creation, which adds outputs and a pending callback to the shared state, with a close
// that undoes both. Neither calls out to connector sources or creation callbacks while holding the
// model's lock.
class SimSoftwareDevices final : public SoftwareDevices {
 public:
  explicit SimSoftwareDevices(State& state) : state_(state) {}

  Result<SwDeviceHandle, HResult> create(std::string_view enumerator, std::string_view parent,
                                         const SwDeviceCreateInfo& info,
                                         SwDeviceCreateCallback callback, void* context) override {
    std::function<std::vector<VirtualConnector>()> source;
    {
      Lock held(state_.mutex);
      state_.changed();
      // Recorded ahead of the fault check, so a creation that fails still shows in the call
      // record, though it takes no handle.
      state_.record("SwDeviceCreate", "enumerator=" + std::string(enumerator) +
                                          " parent=" + std::string(parent) + " " + describe(info));
      if (auto code = state_.faults.check(k_software_devices_create)) return fail(*code);
      source = state_.connector_source;
    }
    // The session gate reader may take locks of its own: it runs outside the model's lock.
    std::vector<VirtualConnector> connectors;
    if (source) connectors = source();
    std::vector<Delivery> now;
    SwDeviceHandle handle = 0;
    {
      Lock held(state_.mutex);
      state_.changed();
      // The fixed driver connectors serve only when no source is installed; a source that returns
      // an empty list yields no outputs.
      if (!source) connectors = state_.driver_connectors;
      handle = state_.next_handle++;
      state_.devices.push_back(handle);
      // The callback is entered as pending before any delivery runs, so that a close can tell
      // whether it still owes the caller a report.
      state_.callbacks[handle] =
          State::CreationCallback{State::CreationCallback::Phase::Pending, callback, context};
      ++state_.devices_created;
      for (const VirtualConnector& connector : connectors) {
        SimOutput o = state_.make_virtual(connector, handle);
        // Counting starts after the current poll: with 5 polls done, a connector with no wait
        // shows from poll 6, and one waiting 2 polls from poll 8.
        o.visible_from_poll = state_.polls + 1 + connector.appear_after_polls;
        state_.outputs.push_back(std::move(o));
      }
      DeviceCreationScript script = state_.creation;
      // A queued script is used up by one creation and takes precedence over the standing one.
      if (!state_.queued_creations.empty()) {
        script = state_.queued_creations.front();
        state_.queued_creations.erase(state_.queued_creations.begin());
      }
      state_.removal_after_polls[handle] = script.removal_after_polls;
      if (script.physical_shift) {
        for (SimOutput& o : state_.outputs) {
          // Only physical outputs move, and the shift adds to their present position, so repeated
          // creations accumulate it.
          if (o.is_virtual) continue;
          o.position.x += script.physical_shift->x;
          o.position.y += script.physical_shift->y;
        }
      }
      Delivery delivery{state_.time.clock().now() + script.delay,
                        handle,
                        callback,
                        context,
                        script.report,
                        script.failure};
      // With Never nothing is queued, and the callback stays pending until the close reports it.
      if (delivery.report != DeviceCreationScript::Report::Never) {
        // A zero or negative delay delivers before create returns, once the lock is released; a
        // longer one is left to the schedule.
        if (script.delay <= Duration::zero()) {
          now.push_back(delivery);
        } else {
          state_.schedule(delivery);
        }
      }
    }
    run_deliveries(state_, now);
    return handle;
  }

  void close(SwDeviceHandle device) override {
    using Phase = State::CreationCallback::Phase;
    std::optional<State::CreationCallback> unreported;
    {
      std::unique_lock<std::recursive_mutex> held(state_.mutex);
      auto it = std::find(state_.devices.begin(), state_.devices.end(), device);
      state_.record("SwDeviceClose",
                    it == state_.devices.end() ? std::string("unknown") : std::string());
      // An unknown or already closed handle is recorded and otherwise ignored.
      if (it == state_.devices.end()) return;
      state_.devices.erase(it);
      // Windows calls the creation callback no more once the device is closed, and the close
      // waits for a callback that is running.
      std::erase_if(state_.deliveries, [&](const Delivery& d) { return d.handle == device; });
      // The wait gives up one level of the recursive mutex, so close must not be entered with it
      // already held. The entry is looked up afresh on each wake because the map may change
      // meanwhile.
      state_.callback_finished.wait(held, [&] {
        auto found = state_.callbacks.find(device);
        return found == state_.callbacks.end() || found->second.phase != Phase::Running;
      });
      if (auto found = state_.callbacks.find(device); found != state_.callbacks.end()) {
        // Copied out because the entry is erased next, while the callback runs only after the lock
        // is released.
        if (found->second.phase == Phase::Pending) unreported = found->second;
        state_.callbacks.erase(found);
      }
      const std::optional<std::uint32_t> removal = state_.removal_after_polls[device];
      state_.removal_after_polls.erase(device);
      for (SimOutput& o : state_.outputs) {
        if (o.owner != device) continue;
        // With 7 polls done and a removal wait of 0 the output is gone from poll 8. Without a wait
        // value, gone_from_poll stays as it was.
        if (removal) o.gone_from_poll = state_.polls + 1 + *removal;
      }
    }
    if (unreported) {
      unreported->callback(device, k_sw_device_closed_unreported, unreported->context, nullptr);
    }
  }

 private:
  State& state_;
};

}  // namespace

// The family keeps a reference, so the state must outlive it.
std::unique_ptr<SoftwareDevices> make_sim_software_devices(State& state) {
  return std::make_unique<SimSoftwareDevices>(state);
}
}  // namespace zavo::platform::sim
