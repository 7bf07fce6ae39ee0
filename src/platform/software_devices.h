#pragma once
// Software devices (SwDeviceCreate, SwDeviceClose). Creation completes asynchronously: Windows
// calls the callback once, on a thread of its own choosing, after `create` has returned
// success. Systems without the interface answer create with the HRESULT of
// ERROR_PROC_NOT_FOUND.
//
// The callback runs exactly once for every successful `create`, so whatever its context owns
// can be let go there: `close` waits for a callback that is running, and when Windows has not
// called it yet (and now never will), `close` calls it itself, on the closing thread, with
// `k_sw_device_closed_unreported` and no instance id.
//
// Thread safety: every member may be called from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/errors.h"
#include "platform/guid.h"

namespace zavo::platform {

// SWDeviceCapabilities bits.
inline constexpr std::uint32_t k_sw_device_removable = 0x1;
inline constexpr std::uint32_t k_sw_device_silent_install = 0x2;
inline constexpr std::uint32_t k_sw_device_no_display_in_ui = 0x4;
inline constexpr std::uint32_t k_sw_device_driver_required = 0x8;

// SW_DEVICE_CREATE_INFO. Texts are UTF-16 without terminator; `hardware_ids` and
// `compatible_ids` are multi-strings (each entry followed by a NUL, then one more NUL).
struct SwDeviceCreateInfo {
  std::uint32_t cb_size = 72;
  std::u16string instance_id;
  std::optional<std::u16string> hardware_ids;
  std::optional<std::u16string> compatible_ids;
  std::optional<Guid> container_id;
  std::uint32_t capability_flags = 0;
  std::optional<std::u16string> description;
  std::optional<std::u16string> location;
  // pSecurityDescriptor: always none.
};

// The result `close` hands a callback Windows never made: ERROR_CANCELLED as an HRESULT.
inline constexpr HResult k_sw_device_closed_unreported = 0x800704C7;

// HSWDEVICE.
using SwDeviceHandle = std::uintptr_t;

// SW_DEVICE_CREATE_CALLBACK: the device, the creation's HRESULT, the context given to create
// and the device instance id (NUL-terminated UTF-16).
using SwDeviceCreateCallback = void (*)(SwDeviceHandle device, HResult result, void* context,
                                        const char16_t* instance_id);

class SoftwareDevices {
 public:
  virtual ~SoftwareDevices() = default;
  // SwDeviceCreate(enumerator, parent, info, no properties, callback, context, &handle).
  virtual Result<SwDeviceHandle, HResult> create(std::string_view enumerator,
                                                 std::string_view parent_instance,
                                                 const SwDeviceCreateInfo& info,
                                                 SwDeviceCreateCallback callback,
                                                 void* context) = 0;
  // SwDeviceClose.
  virtual void close(SwDeviceHandle device) = 0;
};

}  // namespace zavo::platform
