#pragma once
// Monitor device nodes through Windows device setup: the device information set of the monitor
// interface class, a monitor opened by its interface path, its device properties, its device
// instance id and its hardware registry key with the "EDID" value. Every call answers with its
// raw Windows code.
//
// Thread safety: the factory may be used from any thread; one set is used by one thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/errors.h"
#include "platform/guid.h"

namespace zavo::platform {

// GUID_DEVINTERFACE_MONITOR.
inline constexpr Guid k_guid_devinterface_monitor{
    0xE6F07B5F, 0xEE97, 0x4A90, {0xB0, 0x76, 0x33, 0xF5, 0x7B, 0xF4, 0xEA, 0xA7}};
// SetupDiGetClassDevsW flags.
inline constexpr std::uint32_t k_digcf_present = 0x2;
inline constexpr std::uint32_t k_digcf_deviceinterface = 0x10;
// SetupDiOpenDevRegKey.
inline constexpr std::uint32_t k_dics_flag_global = 0x1;
inline constexpr std::uint32_t k_direg_dev = 0x1;
inline constexpr std::uint32_t k_key_read = 0x20019;
// Registry value types and device property types.
inline constexpr std::uint32_t k_reg_binary = 3;
inline constexpr std::uint32_t k_devprop_type_guid = 13;

// DEVPROPKEY.
struct DevPropKey {
  Guid fmtid;
  std::uint32_t pid = 0;
  friend bool operator==(const DevPropKey&, const DevPropKey&) = default;
};

// DEVPKEY_Device_ContainerId.
inline constexpr DevPropKey k_devpkey_device_container_id{
    {0x8C7ED206, 0x3F8A, 0x4827, {0xB3, 0xAB, 0xAE, 0x9E, 0x1F, 0xAE, 0xFC, 0x6C}}, 2};

// SP_DEVINFO_DATA: the device node a set names. `dev_inst` is the node's handle.
struct DeviceInfoData {
  Guid class_guid;
  std::uint32_t dev_inst = 0;
  std::uintptr_t reserved = 0;
};

// SetupDiGetDevicePropertyW: the property's type and the bytes written (at most the buffer).
struct DeviceProperty {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

// RegQueryValueExW without a buffer.
struct RegistryValueInfo {
  std::uint32_t type = 0;
  std::uint32_t size = 0;
};

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;  // RegCloseKey, unchecked
  virtual Result<RegistryValueInfo, Win32Error> query_value_info(std::string_view name) = 0;
  // RegQueryValueExW into a buffer of `size` bytes: the bytes written.
  virtual Result<std::vector<std::uint8_t>, Win32Error> query_value(std::string_view name,
                                                                    std::uint32_t size) = 0;
};

class DeviceInfoSet {
 public:
  virtual ~DeviceInfoSet() = default;  // SetupDiDestroyDeviceInfoList, unchecked
  // SetupDiOpenDeviceInterfaceW(set, path, 0, &interface): adds the interface to the set.
  virtual Status<Win32Error> open_device_interface(std::string_view path) = 0;
  // SetupDiGetDeviceInterfaceDetailW without a buffer: the required size in bytes (0 when
  // the call gives none).
  virtual std::uint32_t interface_detail_required_size() = 0;
  // SetupDiGetDeviceInterfaceDetailW into a buffer of `buffer_size` bytes, asking for the
  // device information record.
  virtual Result<DeviceInfoData, Win32Error> interface_detail(std::uint32_t buffer_size) = 0;
  // SetupDiGetDevicePropertyW into a buffer of `buffer_size` bytes.
  virtual Result<DeviceProperty, Win32Error> device_property(const DeviceInfoData& device,
                                                             const DevPropKey& key,
                                                             std::uint32_t buffer_size) = 0;
  // SetupDiGetDeviceInstanceIdW without a buffer: the required length in UTF-16 units
  // (its failure report ignored).
  virtual std::uint32_t instance_id_required_length(const DeviceInfoData& device) = 0;
  // SetupDiGetDeviceInstanceIdW into a zeroed buffer of `units` UTF-16 units: the buffer.
  virtual Result<std::u16string, Win32Error> instance_id(const DeviceInfoData& device,
                                                         std::uint32_t units) = 0;
  // SetupDiOpenDevRegKey(set, device, scope, profile, key_type, access).
  virtual Result<std::unique_ptr<RegistryKey>, Win32Error> open_dev_reg_key(
      const DeviceInfoData& device, std::uint32_t scope, std::uint32_t profile,
      std::uint32_t key_type, std::uint32_t access) = 0;
};

class MonitorDevices {
 public:
  virtual ~MonitorDevices() = default;
  // SetupDiGetClassDevsW(class, no enumerator, no window, flags).
  virtual Result<std::unique_ptr<DeviceInfoSet>, Win32Error> get_class_devs(
      const Guid& class_guid, std::uint32_t flags) = 0;
};

}  // namespace zavo::platform
