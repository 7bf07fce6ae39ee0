/*
 * Creates and closes software devices through entry points looked up at run time. create passes
 * Windows a heap-allocated trampoline that carries the caller's callback, then files it under the
 * new device handle. close shuts the device first and then removes the trampoline, reporting the
 * closure itself if Windows never called back. The mutex guards only the map and is not held
 * during Windows calls or callbacks.
 */
#include <windows.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "base/text.h"
#include "platform/win32/display_families.h"

// The software-device interface is missing from mingw-w64 and from Wine; its record and entry
// points are declared here from their documented layouts and resolved at run time.
namespace zavo::platform::win32 {
namespace {

// Windows reads this by offset, so the order and types of the members must not change.
struct SW_DEVICE_CREATE_INFO_RECORD {
  ULONG cbSize;
  PCWSTR pszInstanceId;
  PCWSTR pszzHardwareIds;
  PCWSTR pszzCompatibleIds;
  const GUID* pContainerId;
  ULONG CapabilityFlags;
  PCWSTR pszDeviceDescription;
  PCWSTR pszDeviceLocation;
  const SECURITY_DESCRIPTOR* pSecurityDescriptor;
};
#ifdef _WIN64
// 4 bytes plus 4 of padding, four pointers (32), 4 plus 4 again, and three pointers (24) make 72.
static_assert(sizeof(SW_DEVICE_CREATE_INFO_RECORD) == 72);
#endif

using HSWDEVICE_HANDLE = HANDLE;
using SwDeviceCreateCallbackFn = void(WINAPI*)(HSWDEVICE_HANDLE, HRESULT, PVOID, PCWSTR);
using SwDeviceCreateFn = HRESULT(WINAPI*)(PCWSTR, PCWSTR, const SW_DEVICE_CREATE_INFO_RECORD*,
                                          ULONG, const void*, SwDeviceCreateCallbackFn, PVOID,
                                          HSWDEVICE_HANDLE*);
using SwDeviceCloseFn = void(WINAPI*)(HSWDEVICE_HANDLE);

struct Entries {
  SwDeviceCreateFn create = nullptr;
  SwDeviceCloseFn close = nullptr;
};

const Entries& entries() {
  // Resolved once, on first use, even with several threads calling. A failed lookup is remembered
  // too, and the library is never unloaded, so the pointers stay valid.
  static const Entries resolved = [] {
    Entries e;
    HMODULE module = LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return e;
    e.create = reinterpret_cast<SwDeviceCreateFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "SwDeviceCreate")));
    e.close = reinterpret_cast<SwDeviceCloseFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "SwDeviceClose")));
    return e;
  }();
  return resolved;
}

// Carries our callback and its context through Windows' callback, which runs at most once.
// It lives as long as the device handle: the close frees it, and makes the call Windows did
// not make.
struct Trampoline {
  SwDeviceCreateCallback callback;
  void* context;
  // Atomic because Windows' callback may set it on another thread than the one that reads it in
  // close.
  std::atomic<bool> called{false};
};

void WINAPI on_created(HSWDEVICE_HANDLE device, HRESULT result, PVOID context, PCWSTR instance_id) {
  auto* trampoline = static_cast<Trampoline*>(context);
  trampoline->called = true;
  trampoline->callback(reinterpret_cast<SwDeviceHandle>(device), static_cast<HResult>(result),
                       trampoline->context, reinterpret_cast<const char16_t*>(instance_id));
}

// The pointer refers into the given string, which must outlive its use; absent text becomes null.
PCWSTR wide(const std::optional<std::u16string>& text) {
  return text ? reinterpret_cast<PCWSTR>(text->c_str()) : nullptr;
}

class Win32SoftwareDevices final : public SoftwareDevices {
 public:
  Result<SwDeviceHandle, HResult> create(std::string_view enumerator,
                                         std::string_view parent_instance,
                                         const SwDeviceCreateInfo& info,
                                         SwDeviceCreateCallback callback, void* context) override {
    const Entries& e = entries();
    // Both are required: without the close call, a created device could not be released.
    if (e.create == nullptr || e.close == nullptr)
      return fail(HResult{0x8007007F});  // ERROR_PROC_NOT_FOUND
    const std::u16string enumerator_w = utf8_to_utf16(enumerator);
    const std::u16string parent_w = utf8_to_utf16(parent_instance);
    GUID container{};
    if (info.container_id) {
      container.Data1 = info.container_id->data1;
      container.Data2 = info.container_id->data2;
      container.Data3 = info.container_id->data3;
      std::memcpy(container.Data4, info.container_id->data4.data(), 8);
    }
    SW_DEVICE_CREATE_INFO_RECORD record;
    std::memset(&record, 0, sizeof record);
    record.cbSize = sizeof record;
    record.pszInstanceId = reinterpret_cast<PCWSTR>(info.instance_id.c_str());
    // These are lists ending in two nulls. c_str supplies just one, so the text itself must
    // contain a null after each id, the last included.
    record.pszzHardwareIds = wide(info.hardware_ids);
    record.pszzCompatibleIds = wide(info.compatible_ids);
    // Null when no id was given, rather than the address of an all-zero GUID.
    record.pContainerId = info.container_id ? &container : nullptr;
    record.CapabilityFlags = info.capability_flags;
    record.pszDeviceDescription = wide(info.description);
    record.pszDeviceLocation = wide(info.location);
    record.pSecurityDescriptor = nullptr;

    // Must exist before the call below, as Windows may call back before it returns. Moving the
    // pointer into the map later leaves the object's address unchanged.
    auto trampoline = std::make_unique<Trampoline>();
    trampoline->callback = callback;
    trampoline->context = context;
    HSWDEVICE_HANDLE device = nullptr;
    const HRESULT result = e.create(reinterpret_cast<PCWSTR>(enumerator_w.c_str()),
                                    reinterpret_cast<PCWSTR>(parent_w.c_str()), &record, 0, nullptr,
                                    &on_created, trampoline.get(), &device);
    // On failure the trampoline is freed on return, and this code does not invoke the callback.
    if (FAILED(result)) return fail(static_cast<HResult>(result));
    const auto handle = reinterpret_cast<SwDeviceHandle>(device);
    std::lock_guard<std::mutex> held(mutex_);
    // close can find the trampoline only from here on, after the creation call has returned.
    trampolines_[handle] = std::move(trampoline);
    return handle;
  }

  void close(SwDeviceHandle device) override {
    const Entries& e = entries();
    // SwDeviceClose waits for a callback that is running; none comes after it.
    if (e.close != nullptr) e.close(reinterpret_cast<HSWDEVICE_HANDLE>(device));
    std::unique_ptr<Trampoline> trampoline;
    {
      std::lock_guard<std::mutex> held(mutex_);
      auto found = trampolines_.find(device);
      // An unknown handle, or one already removed, ends here without a callback.
      if (found == trampolines_.end()) return;
      trampoline = std::move(found->second);
      trampolines_.erase(found);
    }
    if (!trampoline->called) {
      // Runs after the lock is released, so the callback may use this object again. The special
      // result and null instance id mark a device closed before Windows reported on it.
      trampoline->callback(device, k_sw_device_closed_unreported, trampoline->context, nullptr);
    }
  }

 private:
  std::mutex mutex_;
  std::map<SwDeviceHandle, std::unique_ptr<Trampoline>> trampolines_;
};

}  // namespace

SoftwareDevices& software_devices() {
  static Win32SoftwareDevices instance;
  return instance;
}

}  // namespace zavo::platform::win32
