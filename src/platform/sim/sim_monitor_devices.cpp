// The simulated MonitorDevices family: the monitors' device nodes, their container ids and EDID.
#include <algorithm>

#include "base/text.h"
#include "platform/sim/display_state.h"

namespace zavo::platform::sim {
namespace {

// Answered both when a path names no monitor at opening and when the monitor behind an opened path
// can no longer be found.
constexpr Win32Error k_error_no_such_device_interface = 0xE000020B;

using State = DisplayModel::State;
using Lock = std::lock_guard<std::recursive_mutex>;

// Holds its own copy of the EDID, taken when the key is opened, so a later change to the monitor
// does not show through it. Any value name but EDID, and a monitor without an EDID, both answer as
// a missing value.
class SimRegistryKey final : public RegistryKey {
 public:
  SimRegistryKey(State& state, std::optional<std::vector<std::uint8_t>> edid)
      : state_(state), edid_(std::move(edid)) {}
  Result<RegistryValueInfo, Win32Error> query_value_info(std::string_view name) override {
    Lock held(state_.mutex);
    state_.record("RegQueryValueExW", std::string(name));
    if (auto code = state_.faults.check(k_monitor_devices_query_value)) return fail(*code);
    if (!ascii_iequals(name, "EDID") || !edid_) return fail(k_error_file_not_found);
    return RegistryValueInfo{k_reg_binary, static_cast<std::uint32_t>(edid_->size())};
  }
  Result<std::vector<std::uint8_t>, Win32Error> query_value(std::string_view name,
                                                            std::uint32_t size) override {
    Lock held(state_.mutex);
    // Both queries are recorded under one call name; the size after the value name tells this one,
    // which fetches the data, from the one that asks for the size.
    state_.record("RegQueryValueExW", std::string(name) + " " + to_decimal(size));
    if (auto code = state_.faults.check(k_monitor_devices_query_value)) return fail(*code);
    if (!ascii_iequals(name, "EDID") || !edid_) return fail(k_error_file_not_found);
    // A larger buffer is fine and the result keeps the EDID's own length: for 128 bytes, size 127
    // fails and size 256 returns 128 bytes.
    if (size < edid_->size()) return fail(k_error_more_data);
    return *edid_;
  }

 private:
  State& state_;
  std::optional<std::vector<std::uint8_t>> edid_;
};

// Starts with no device; open_device_interface must succeed before the other queries have anything
// to answer. Only the path is kept, and the property, instance id and registry calls look the
// monitor up again, so one removed in between fails the call instead of leaving a stale pointer.
// The DeviceInfoData arguments are ignored: the set stands for the path opened last.
class SimDeviceInfoSet final : public DeviceInfoSet {
 public:
  explicit SimDeviceInfoSet(State& state) : state_(state) {}
  ~SimDeviceInfoSet() override {
    Lock held(state_.mutex);
    state_.record("SetupDiDestroyDeviceInfoList");
  }

  Status<Win32Error> open_device_interface(std::string_view path) override {
    Lock held(state_.mutex);
    // Recorded before the fault check, here and in the other recorded calls, so a call that is
    // made to fail still shows in the record.
    state_.record("SetupDiOpenDeviceInterfaceW", std::string(path));
    if (auto code = state_.faults.check(k_monitor_devices_open_device_interface))
      return fail(*code);
    if (state_.find_monitor(path) == nullptr) return fail(k_error_no_such_device_interface);
    // Set only once the monitor is found, so a failed open keeps the path opened before it.
    path_ = std::string(path);
    return {};
  }
  std::uint32_t interface_detail_required_size() override {
    Lock held(state_.mutex);
    if (!path_) return 0;
    // Four bytes, then the path in UTF-16 with its terminating null: a path of 10 ASCII characters
    // needs 4 + 2 * 11 = 26 bytes.
    return static_cast<std::uint32_t>(4 + 2 * (utf8_to_utf16(*path_).size() + 1));
  }
  Result<DeviceInfoData, Win32Error> interface_detail(std::uint32_t buffer_size) override {
    Lock held(state_.mutex);
    state_.record("SetupDiGetDeviceInterfaceDetailW", to_decimal(buffer_size));
    if (auto code = state_.faults.check(k_monitor_devices_interface_detail)) return fail(*code);
    if (!path_) return fail(k_error_invalid_parameter);
    // The nested call locks state_.mutex again on the same thread, which works only because that
    // mutex is recursive.
    if (buffer_size < interface_detail_required_size()) return fail(k_error_insufficient_buffer);
    DeviceInfoData data;
    data.class_guid =
        Guid{0x4D36E96E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
    data.dev_inst = 1;
    return data;
  }
  Result<DeviceProperty, Win32Error> device_property(const DeviceInfoData&, const DevPropKey& key,
                                                     std::uint32_t buffer_size) override {
    Lock held(state_.mutex);
    state_.record("SetupDiGetDevicePropertyW");
    if (auto code = state_.faults.check(k_monitor_devices_device_property)) return fail(*code);
    const SimOutput* o = monitor();
    if (o == nullptr) return fail(k_error_no_such_device_interface);
    // The container id is the one property known here; a monitor without it answers the same as an
    // unknown key.
    if (!(key == k_devpkey_device_container_id) || !o->container_id) return fail(k_error_not_found);
    if (o->container_id->data.size() > buffer_size) return fail(k_error_insufficient_buffer);
    return *o->container_id;
  }
  std::uint32_t instance_id_required_length(const DeviceInfoData&) override {
    Lock held(state_.mutex);
    const SimOutput* o = monitor();
    // 0 covers both a missing monitor and an empty id; any other answer counts the terminating
    // null.
    if (o == nullptr || o->instance_id.empty()) return 0;
    return static_cast<std::uint32_t>(utf8_to_utf16(o->instance_id).size() + 1);
  }
  Result<std::u16string, Win32Error> instance_id(const DeviceInfoData&,
                                                 std::uint32_t units) override {
    Lock held(state_.mutex);
    state_.record("SetupDiGetDeviceInstanceIdW", to_decimal(units));
    if (auto code = state_.faults.check(k_monitor_devices_instance_id)) return fail(*code);
    const SimOutput* o = monitor();
    if (o == nullptr) return fail(k_error_no_such_device_interface);
    const std::u16string id = utf8_to_utf16(o->instance_id);
    if (units < id.size() + 1) return fail(k_error_insufficient_buffer);
    // The result is as long as the caller's buffer, not the id: a 20-unit id read with 32 units
    // comes back followed by 12 nulls, which the caller has to cut off.
    std::u16string buffer(units, u'\0');
    std::copy(id.begin(), id.end(), buffer.begin());
    return buffer;
  }
  Result<std::unique_ptr<RegistryKey>, Win32Error> open_dev_reg_key(const DeviceInfoData&,
                                                                    std::uint32_t, std::uint32_t,
                                                                    std::uint32_t,
                                                                    std::uint32_t) override {
    Lock held(state_.mutex);
    state_.record("SetupDiOpenDevRegKey");
    if (auto code = state_.faults.check(k_monitor_devices_open_dev_reg_key)) return fail(*code);
    const SimOutput* o = monitor();
    if (o == nullptr) return fail(k_error_no_such_device_interface);
    // A monitor without an EDID still gets a key; the lack shows only when the value is queried.
    return std::unique_ptr<RegistryKey>(std::make_unique<SimRegistryKey>(state_, o->edid));
  }

 private:
  const SimOutput* monitor() { return path_ ? state_.find_monitor(*path_) : nullptr; }

  State& state_;
  std::optional<std::string> path_;
};

class SimMonitorDevices final : public MonitorDevices {
 public:
  explicit SimMonitorDevices(State& state) : state_(state) {}
  Result<std::unique_ptr<DeviceInfoSet>, Win32Error> get_class_devs(const Guid&,
                                                                    std::uint32_t flags) override {
    Lock held(state_.mutex);
    state_.record("SetupDiGetClassDevsW", hex_lower(flags));
    if (auto code = state_.faults.check(k_monitor_devices_get_class_devs)) return fail(*code);
    return std::unique_ptr<DeviceInfoSet>(std::make_unique<SimDeviceInfoSet>(state_));
  }

 private:
  State& state_;
};

}  // namespace

// The state must outlive the returned object and every set and key obtained through it, since each
// keeps a reference and locks the state's mutex.
std::unique_ptr<MonitorDevices> make_sim_monitor_devices(State& state) {
  return std::make_unique<SimMonitorDevices>(state);
}
}  // namespace zavo::platform::sim
