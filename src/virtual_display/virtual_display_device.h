#pragma once
// The software device under which the outside indirect-display driver exposes the session's
// virtual displays. Creating it waits (at most 10 seconds) until Windows reports the device;
// closing the handle removes the device and every virtual monitor under it.
#include <cstdint>
#include <string>

#include "base/result.h"
#include "platform/platform.h"
#include "platform/software_devices.h"
#include "virtual_display/startup_cancel.h"

namespace zavo::virtual_display {

inline constexpr platform::HResult k_hresult_cancelled = 0x800704C7;  // ERROR_CANCELLED
inline constexpr platform::HResult k_hresult_timeout = 0x800705B4;    // ERROR_TIMEOUT
inline constexpr platform::HResult k_hresult_invalid_arg = 0x80070057;

// A failed Windows call: its HRESULT, shown with the system's message.
class WindowsError {
 public:
  explicit WindowsError(platform::HResult code) : code_(code) {}
  platform::HResult code() const { return code_; }
  std::string message() const;
  friend bool operator==(const WindowsError&, const WindowsError&) = default;

 private:
  platform::HResult code_;
};

// The owning handle of the created device; dropping it closes the device once.
class VirtualDisplayDevice {
 public:
  VirtualDisplayDevice(platform::SoftwareDevices& devices, platform::SwDeviceHandle handle)
      : devices_(&devices), handle_(handle) {}
  VirtualDisplayDevice(VirtualDisplayDevice&& other) noexcept
      : devices_(other.devices_), handle_(other.handle_) {
    other.devices_ = nullptr;
  }
  VirtualDisplayDevice& operator=(VirtualDisplayDevice&& other) noexcept;
  VirtualDisplayDevice(const VirtualDisplayDevice&) = delete;
  VirtualDisplayDevice& operator=(const VirtualDisplayDevice&) = delete;
  ~VirtualDisplayDevice() { close(); }

  // Closes the device now; later calls do nothing.
  void close();
  platform::SwDeviceHandle handle() const { return handle_; }

 private:
  platform::SoftwareDevices* devices_;
  platform::SwDeviceHandle handle_;
};

// Creates the device and waits for Windows to report it, watching `cancel` between waits of at
// most 50 ms. Cancelled: 0x800704C7; no report within 10 s: 0x800705B4; the device is closed
// on every failure after it was created.
Result<VirtualDisplayDevice, WindowsError> create_virtual_display(platform::Platform& platform,
                                                                  const StartupCancel& cancel);

// The completion callback handed to SwDeviceCreate; `context` is the creation's shared record.
void virtual_display_created_callback(platform::SwDeviceHandle device, platform::HResult result,
                                      void* context, const char16_t* instance_id);

}  // namespace zavo::virtual_display
