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

class SimSoftwareDevices final : public SoftwareDevices {
 public:
  explicit SimSoftwareDevices(State& state) : s_(state) {}

  Result<SwDeviceHandle, HResult> create(std::string_view enumerator, std::string_view parent,
                                         const SwDeviceCreateInfo& info,
                                         SwDeviceCreateCallback callback, void* context) override {
    std::function<std::vector<VirtualConnector>()> source;
    {
      Lock held(s_.mutex);
      s_.record("SwDeviceCreate", "enumerator=" + std::string(enumerator) +
                                      " parent=" + std::string(parent) + " " + describe(info));
      if (auto code = s_.faults.check(k_software_devices_create)) return fail(*code);
      source = s_.connector_source;
    }
    // The session gate reader may take locks of its own: it runs outside the model's lock.
    std::vector<VirtualConnector> connectors;
    if (source) connectors = source();
    std::vector<Delivery> now;
    SwDeviceHandle handle = 0;
    {
      Lock held(s_.mutex);
      if (!source) connectors = s_.driver_connectors;
      handle = s_.next_handle++;
      s_.devices.push_back(handle);
      s_.callbacks[handle] =
          State::CreationCallback{State::CreationCallback::Phase::Pending, callback, context};
      ++s_.devices_created;
      for (const VirtualConnector& connector : connectors) {
        SimOutput o = s_.make_virtual(connector, handle);
        o.visible_from_poll = s_.polls + 1 + connector.appear_after_polls;
        s_.outputs.push_back(std::move(o));
      }
      DeviceCreationScript script = s_.creation;
      if (!s_.queued_creations.empty()) {
        script = s_.queued_creations.front();
        s_.queued_creations.erase(s_.queued_creations.begin());
      }
      s_.removal_after_polls[handle] = script.removal_after_polls;
      if (script.physical_shift) {
        for (SimOutput& o : s_.outputs) {
          if (o.is_virtual) continue;
          o.position.x += script.physical_shift->x;
          o.position.y += script.physical_shift->y;
        }
      }
      Delivery delivery{s_.time.clock().now() + script.delay,
                        handle,
                        callback,
                        context,
                        script.report,
                        script.failure};
      if (delivery.report != DeviceCreationScript::Report::Never) {
        if (script.delay <= Duration::zero()) {
          now.push_back(delivery);
        } else {
          s_.schedule(delivery);
        }
      }
    }
    run_deliveries(s_, now);
    return handle;
  }

  void close(SwDeviceHandle device) override {
    using Phase = State::CreationCallback::Phase;
    std::optional<State::CreationCallback> unreported;
    {
      std::unique_lock<std::recursive_mutex> held(s_.mutex);
      auto it = std::find(s_.devices.begin(), s_.devices.end(), device);
      s_.record("SwDeviceClose", it == s_.devices.end() ? std::string("unknown") : std::string());
      if (it == s_.devices.end()) return;
      s_.devices.erase(it);
      // Windows calls the creation callback no more once the device is closed, and the close
      // waits for a callback that is running.
      std::erase_if(s_.deliveries, [&](const Delivery& d) { return d.handle == device; });
      s_.callback_finished.wait(held, [&] {
        auto found = s_.callbacks.find(device);
        return found == s_.callbacks.end() || found->second.phase != Phase::Running;
      });
      if (auto found = s_.callbacks.find(device); found != s_.callbacks.end()) {
        if (found->second.phase == Phase::Pending) unreported = found->second;
        s_.callbacks.erase(found);
      }
      const std::optional<std::uint32_t> removal = s_.removal_after_polls[device];
      s_.removal_after_polls.erase(device);
      for (SimOutput& o : s_.outputs) {
        if (o.owner != device) continue;
        if (removal) o.gone_from_poll = s_.polls + 1 + *removal;
      }
    }
    if (unreported) {
      unreported->callback(device, k_sw_device_closed_unreported, unreported->context, nullptr);
    }
  }

 private:
  State& s_;
};

}  // namespace

std::unique_ptr<SoftwareDevices> make_sim_software_devices(State& state) {
  return std::make_unique<SimSoftwareDevices>(state);
}
}  // namespace zavo::platform::sim
