/*
 * Creates the software device for the virtual displays and turns the asynchronous completion
 * callback into a blocking call. The creating thread and the callback share one DeviceCreation
 * record: the callback stores its report under the mutex and signals, while the creator loops over
 * report, cancellation and deadline. The new handle goes straight into a VirtualDisplayDevice, so
 * each later exit either hands it to the caller or closes it.
 */
#include "virtual_display/virtual_display_device.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <variant>

#include "base/fatal.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace zavo::virtual_display {
namespace {

using platform::HResult;

constexpr std::string_view k_enumerator = "ZAVO";
constexpr std::string_view k_parent = "HTREE\\ROOT\\0";
constexpr std::u16string_view k_instance_id = u"VirtualDisplay-01";
constexpr std::u16string_view k_hardware_id = u"ZAVO\\IndirectDisplay";
constexpr platform::Guid k_container_id{
    0x71D2C4B2, 0x0E4E, 0x4A65, {0x93, 0xC5, 0x80, 0xC9, 0xC6, 0x16, 0xF4, 0x2C}};
constexpr auto k_deadline = std::chrono::seconds(10);
// Bounds how long a cancellation can go unnoticed, since cancelling does not signal the condition
// variable.
constexpr auto k_slice = std::chrono::milliseconds(50);

// In a Report, monostate means nothing has arrived yet, an HResult is a failure and Created is a
// success.
struct Created {
  std::string instance_id;
};
using Report = std::variant<std::monostate, HResult, Created>;

// Shared by the waiting caller and the callback, each holding its own share from the start;
// whichever lets go last frees it. Only the callback lets go of the callback's share: a report
// that comes after the caller gave up still writes into a live record.
struct DeviceCreation {
  std::mutex mutex;
  std::condition_variable reported;
  // Read and written only with the mutex held.
  bool poisoned = false;
  Report slot;
};

// Holds the record's lock; a holder that fails while holding it poisons the record.
class CreationLock {
 public:
  // The lock is taken before the poison flag is read. The count of exceptions in flight is kept so
  // that the destructor reacts only to one thrown during this hold.
  explicit CreationLock(DeviceCreation& record)
      : record_(record), lock_(record.mutex), exceptions_(std::uncaught_exceptions()) {
    if (record_.poisoned) fatal("creation mutex poisoned");
  }
  // The body runs before lock_ is destroyed, so the flag is still written under the mutex.
  ~CreationLock() {
    if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) record_.poisoned = true;
  }
  std::unique_lock<std::mutex>& lock() { return lock_; }

 private:
  DeviceCreation& record_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

// The top bit of an HRESULT marks failure: 0x800705B4 is negative as a signed number, while 0 and
// 1 both count as success.
bool is_failure(HResult code) {
  return static_cast<std::int32_t>(code) < 0;
}

// Refuses null and unpaired surrogates before converting. D83D DE00 passes as one pair; D83D
// alone, or DE00 without a high half before it, gives nothing.
std::optional<std::string> valid_utf16_text(const char16_t* text) {
  if (text == nullptr) return std::nullopt;
  std::u16string_view units(text);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
        return std::nullopt;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return utf16_to_utf8(units);
}

}  // namespace

std::string WindowsError::message() const {
  return platform::hresult_text(code_);
}

// Closes the device held so far before taking over the other one. Clearing other.devices_ leaves
// the source empty, so its destructor does not close the same handle again.
VirtualDisplayDevice& VirtualDisplayDevice::operator=(VirtualDisplayDevice&& other) noexcept {
  if (this != &other) {
    close();
    devices_ = other.devices_;
    handle_ = other.handle_;
    other.devices_ = nullptr;
  }
  return *this;
}

// A null devices_ is the mark of an empty owner; handle_ keeps its old value and is not consulted
// for that.
void VirtualDisplayDevice::close() {
  if (devices_ == nullptr) return;
  devices_->close(handle_);
  devices_ = nullptr;
}

// Takes ownership of `context` and deletes it at the end, so it must run at most once for each
// creation. The result is tested before the instance id, which is therefore not read on failure.
void virtual_display_created_callback(platform::SwDeviceHandle, HResult result, void* context,
                                      const char16_t* instance_id) {
  auto* share = static_cast<std::shared_ptr<DeviceCreation>*>(context);
  Report report;
  if (is_failure(result)) {
    report = result;
  } else if (auto text = valid_utf16_text(instance_id)) {
    report = Created{std::move(*text)};
  } else {
    report = k_hresult_invalid_arg;
  }
  {
    // The inner block releases the mutex before notifying, so the woken creator need not wait for
    // it. The share, deleted last, keeps the condition variable alive even if the creator has
    // already returned.
    CreationLock held(**share);
    (*share)->slot = std::move(report);
  }
  (*share)->reported.notify_one();
  delete share;
}

Result<VirtualDisplayDevice, WindowsError> create_virtual_display(platform::Platform& platform,
                                                                  const StartupCancel& cancel) {
  std::u16string hardware_ids(k_hardware_id);
  hardware_ids.push_back(u'\0');  // ends the entry
  hardware_ids.push_back(u'\0');  // ends the list

  platform::SwDeviceCreateInfo info;
  info.cb_size = 72;
  info.instance_id = std::u16string(k_instance_id);
  info.hardware_ids = std::move(hardware_ids);
  info.container_id = k_container_id;
  info.capability_flags = platform::k_sw_device_removable | platform::k_sw_device_silent_install |
                          platform::k_sw_device_driver_required;
  info.description = u"ZAVO Virtual Display";
  info.location = u"Software device";

  auto record = std::make_shared<DeviceCreation>();
  // A shared_ptr cannot travel through a void pointer, so a heap copy of it does. Once creation
  // succeeds, it belongs to the callback.
  auto* callback_share = new std::shared_ptr<DeviceCreation>(record);
  platform::SoftwareDevices& devices = *platform.software_devices;
  auto created = devices.create(k_enumerator, k_parent, info, &virtual_display_created_callback,
                                callback_share);
  if (!created) {
    delete callback_share;  // the callback never runs
    return fail(WindowsError(created.error()));
  }
  // From here on the destructor closes the device, even if an exception leaves the function.
  VirtualDisplayDevice device(devices, *created);

  platform::Clock& clock = *platform.clock;
  const platform::Instant deadline = clock.now() + k_deadline;
  enum class Outcome { Reported, Cancelled, TimedOut } outcome;
  Report report;
  {
    CreationLock held(*record);
    for (;;) {
      // The report is looked at before cancellation and the deadline, so one that has already
      // arrived wins over both.
      report = std::exchange(record->slot, std::monostate{});
      if (!std::holds_alternative<std::monostate>(report)) {
        outcome = Outcome::Reported;
        break;
      }
      if (cancel.is_cancelled()) {
        outcome = Outcome::Cancelled;
        break;
      }
      const platform::Instant now = clock.now();
      if (now >= deadline) {
        outcome = Outcome::TimedOut;
        break;
      }
      // With 30 ms left the wait lasts at most 30 ms, otherwise at most 50 ms. The wait gives up
      // the lock so the callback can store its report, and an early wake-up merely runs the checks
      // again.
      const platform::Duration remaining = deadline - now;
      clock.wait_for(
          held.lock(), record->reported,
          remaining < platform::Duration(k_slice) ? remaining : platform::Duration(k_slice));
    }
  }

  if (outcome == Outcome::Reported && std::holds_alternative<Created>(report)) return device;
  // The record's lock is already released here, so a late callback can still take it.
  device.close();
  switch (outcome) {
    case Outcome::Reported:
      // Created has returned above and monostate never ends the loop as Reported, so an HResult is
      // what remains.
      return fail(WindowsError(std::get<HResult>(report)));
    case Outcome::Cancelled:
      return fail(WindowsError(k_hresult_cancelled));
    case Outcome::TimedOut:
      break;
  }
  return fail(WindowsError(k_hresult_timeout));
}

}  // namespace zavo::virtual_display
