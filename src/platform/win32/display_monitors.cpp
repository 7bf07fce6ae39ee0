/*
 * Reads monitor devices through the Windows device setup calls. get_class_devs yields a device
 * set; opening an interface path in it and asking for the detail gives a DeviceInfoData, which is
 * the key to properties, instance id and registry key. Variable-length data mostly takes two
 * calls, one for the size and one for the content. Sets and registry keys own their handles and
 * release them when destroyed.
 */
#include <windows.h>
// Device setup needs the Windows types first.
#include <devpropdef.h>
#include <setupapi.h>

#include <cstring>

#include "base/text.h"
#include "platform/win32/display_families.h"

namespace zavo::platform::win32 {
namespace {

GUID to_windows(const Guid& g) {
  GUID w;
  w.Data1 = g.data1;
  w.Data2 = g.data2;
  w.Data3 = g.data3;
  std::memcpy(w.Data4, g.data4.data(), 8);
  return w;
}

Guid from_windows(const GUID& w) {
  Guid g;
  g.data1 = w.Data1;
  g.data2 = w.Data2;
  g.data3 = w.Data3;
  std::memcpy(g.data4.data(), w.Data4, 8);
  return g;
}

// The record identifies a device only within the set it came from. Reserved belongs to Windows and
// goes back exactly as received.
SP_DEVINFO_DATA to_windows(const DeviceInfoData& d) {
  SP_DEVINFO_DATA w;
  std::memset(&w, 0, sizeof w);
  w.cbSize = sizeof w;
  w.ClassGuid = to_windows(d.class_guid);
  w.DevInst = d.dev_inst;
  w.Reserved = d.reserved;
  return w;
}

// Must be read directly after the failed call, before another Windows call can replace the value.
Win32Error last_error() {
  return static_cast<Win32Error>(GetLastError());
}

// Owns the key and closes it on destruction, so a handle must be given to one object only.
class Win32RegistryKey final : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { RegCloseKey(key_); }

  Result<RegistryValueInfo, Win32Error> query_value_info(std::string_view name) override {
    const std::u16string wide = utf8_to_utf16(name);
    DWORD type = 0, size = 0;
    // With no data buffer, Windows reports just the type and the size in bytes.
    const LONG status = RegQueryValueExW(key_, reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr,
                                         &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return fail(static_cast<Win32Error>(status));
    return RegistryValueInfo{type, size};
  }

  Result<std::vector<std::uint8_t>, Win32Error> query_value(std::string_view name,
                                                            std::uint32_t size) override {
    const std::u16string wide = utf8_to_utf16(name);
    std::vector<std::uint8_t> buffer(size);
    // Goes in as the capacity and comes back as the number of bytes stored.
    DWORD type = 0, written = size;
    const LONG status = RegQueryValueExW(key_, reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr,
                                         &type, buffer.data(), &written);
    // A value that has grown since its size was asked for ends here with ERROR_MORE_DATA; there is
    // no retry.
    if (status != ERROR_SUCCESS) return fail(static_cast<Win32Error>(status));
    // Trims a value that has shrunk: 40 bytes asked for and 24 stored gives 24. With size 0 the
    // pointer may be null, and Windows then succeeds and reports the full length, so the minimum
    // keeps the result empty.
    buffer.resize(std::min<DWORD>(written, size));
    return buffer;
  }

 private:
  HKEY key_;
};

class Win32DeviceInfoSet final : public DeviceInfoSet {
 public:
  explicit Win32DeviceInfoSet(HDEVINFO set) : set_(set) {
    std::memset(&interface_, 0, sizeof interface_);
  }
  ~Win32DeviceInfoSet() override { SetupDiDestroyDeviceInfoList(set_); }

  Status<Win32Error> open_device_interface(std::string_view path) override {
    const std::u16string wide = utf8_to_utf16(path);
    // Windows rejects the structure unless its size is set before the call.
    interface_.cbSize = sizeof interface_;
    if (!SetupDiOpenDeviceInterfaceW(set_, reinterpret_cast<PCWSTR>(wide.c_str()), 0, &interface_))
      return fail(last_error());
    opened_ = true;
    return {};
  }

  std::uint32_t interface_detail_required_size() override {
    if (!opened_) return 0;
    DWORD required = 0;
    // This call is expected to fail for want of a buffer, so its result is ignored; only the size
    // matters. A size of 0 means no detail can be fetched.
    SetupDiGetDeviceInterfaceDetailW(set_, &interface_, nullptr, 0, &required, nullptr);
    return required;
  }

  Result<DeviceInfoData, Win32Error> interface_detail(std::uint32_t buffer_size) override {
    // The detail buffer is 8-byte aligned; its size field is that of the fixed part.
    std::vector<std::uint64_t> storage((buffer_size + 7) / 8);
    // For 101 bytes the storage is (101 + 7) / 8 = 13 words, or 104 bytes. The size must come from
    // interface_detail_required_size and not be 0, since cbSize is written into the buffer before
    // Windows sees it.
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA data;
    std::memset(&data, 0, sizeof data);
    data.cbSize = sizeof data;
    if (!SetupDiGetDeviceInterfaceDetailW(set_, &interface_, detail, buffer_size, nullptr, &data))
      return fail(last_error());
    // Only the device record is kept; the path in the detail buffer is dropped.
    return DeviceInfoData{from_windows(data.ClassGuid), static_cast<std::uint32_t>(data.DevInst),
                          static_cast<std::uintptr_t>(data.Reserved)};
  }

  Result<DeviceProperty, Win32Error> device_property(const DeviceInfoData& device,
                                                     const DevPropKey& key,
                                                     std::uint32_t buffer_size) override {
    SP_DEVINFO_DATA data = to_windows(device);
    DEVPROPKEY wkey;
    wkey.fmtid = to_windows(key.fmtid);
    wkey.pid = key.pid;
    DEVPROPTYPE type = 0;
    DWORD required = 0;
    std::vector<std::uint8_t> buffer(buffer_size);
    if (!SetupDiGetDevicePropertyW(set_, &data, &wkey, &type, buffer.data(), buffer_size, &required,
                                   0))
      return fail(last_error());
    // Cuts the buffer to the property's real length. A buffer that is too small has already failed
    // above.
    buffer.resize(std::min<DWORD>(required, buffer_size));
    return DeviceProperty{type, std::move(buffer)};
  }

  // Counted in UTF-16 units, terminator included.
  std::uint32_t instance_id_required_length(const DeviceInfoData& device) override {
    SP_DEVINFO_DATA data = to_windows(device);
    DWORD required = 0;
    SetupDiGetDeviceInstanceIdW(set_, &data, nullptr, 0, &required);
    return required;
  }

  Result<std::u16string, Win32Error> instance_id(const DeviceInfoData& device,
                                                 std::uint32_t units) override {
    SP_DEVINFO_DATA data = to_windows(device);
    std::u16string buffer(units, u'\0');
    if (!SetupDiGetDeviceInstanceIdW(set_, &data, reinterpret_cast<PWSTR>(buffer.data()), units,
                                     nullptr))
      return fail(last_error());
    // The string keeps all the units asked for, so with the length reported above it still ends in
    // a null character that the caller has to strip.
    return buffer;
  }

  Result<std::unique_ptr<RegistryKey>, Win32Error> open_dev_reg_key(const DeviceInfoData& device,
                                                                    std::uint32_t scope,
                                                                    std::uint32_t profile,
                                                                    std::uint32_t key_type,
                                                                    std::uint32_t access) override {
    SP_DEVINFO_DATA data = to_windows(device);
    HKEY key = SetupDiOpenDevRegKey(set_, &data, scope, profile, key_type, access);
    // Failure is INVALID_HANDLE_VALUE here, not null, so a null test would miss it.
    if (key == INVALID_HANDLE_VALUE) return fail(last_error());
    return std::unique_ptr<RegistryKey>(std::make_unique<Win32RegistryKey>(key));
  }

 private:
  HDEVINFO set_;
  // Holds one interface at a time: opening another path replaces it for the detail calls.
  SP_DEVICE_INTERFACE_DATA interface_;
  bool opened_ = false;
};

class Win32MonitorDevices final : public MonitorDevices {
 public:
  Result<std::unique_ptr<DeviceInfoSet>, Win32Error> get_class_devs(const Guid& class_guid,
                                                                    std::uint32_t flags) override {
    const GUID guid = to_windows(class_guid);
    // The flags decide whether the GUID is read as a setup class or as an interface class.
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags);
    if (set == INVALID_HANDLE_VALUE) return fail(last_error());
    return std::unique_ptr<DeviceInfoSet>(std::make_unique<Win32DeviceInfoSet>(set));
  }
};

}  // namespace

MonitorDevices& monitor_devices() {
  static Win32MonitorDevices instance;
  return instance;
}

}  // namespace zavo::platform::win32
