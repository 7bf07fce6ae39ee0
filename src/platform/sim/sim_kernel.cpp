/*
 * Simulates named mutexes, events and shared sections, which several simulated processes share by
 * name, plus events private to one process. Each create or open call goes through one lookup that
 * finds or makes the object, counts a handle on it and returns a wrapper for the caller. The
 * namespace's single mutex guards objects, handles and the name map, and its one condition
 * variable wakes waiters, who then test their own condition again. A handle core is shared by the
 * wrapper and its process's list, so ending a process closes handles that wrappers still hold.
 * Fault checks come first in the fallible calls, so an injected error wins over the real outcome.
 */
#include "platform/sim/sim_kernel.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/local_event.h"

namespace zavo::platform::sim {
namespace {

constexpr int k_mutex = 0;
constexpr int k_event = 1;
constexpr int k_section = 2;

// How long, in real time, a timed mutex wait on self-moving virtual time lets a running holder
// finish before the virtual wait starts.
constexpr std::chrono::seconds k_running_holder_grace{1};

// The session's own namespace and the unprefixed one are the same for a desktop program.
std::string object_key(std::string_view name) {
  // "Local\" is six characters, so "Local\app" and "app" both give the key "app". A "Global\"
  // prefix stays in the key, which keeps "Global\app" a separate object.
  if (name.starts_with("Local\\")) name.remove_prefix(6);
  return std::string(name);
}

// Strips at most one known prefix, then refuses any backslash that is left: "Global\app" passes,
// while "Global\a\b" and "Other\app" fail.
bool valid_name(std::string_view name) {
  if (name.starts_with("Local\\"))
    name.remove_prefix(6);
  else if (name.starts_with("Global\\"))
    name.remove_prefix(7);
  return name.find('\\') == std::string_view::npos;
}

}  // namespace

// The state behind a name, shared by every handle to it in any process. One struct serves all
// three kinds, and `type` tells which fields have meaning. Read and change it under the namespace
// mutex; only a section's bytes are handed out for use without it.
struct KernelNamespace::Object {
  int type = k_mutex;
  std::string key;  // empty for an unnamed object
  // Counts open handles across processes, not shared pointers. At zero the name is free again,
  // even if a section's view still keeps the object in memory.
  int handles = 0;
  // mutex
  HandleCore* owner = nullptr;
  std::thread::id owner_thread;
  // Waits the owner has not released yet: two successful waits make it 2, and only the second
  // release frees the mutex.
  std::uint32_t recursion = 0;
  bool abandoned = false;
  // event
  bool manual_reset = false;
  bool signaled = false;
  // section
  std::vector<std::uint8_t> bytes;
};

// One open handle. Closing moves `object` out and leaves it null, so code must test `closed` under
// the lock before it follows the pointer.
struct KernelNamespace::HandleCore {
  std::shared_ptr<Object> object;
  std::uint32_t process = 0;
  bool closed = false;
};

KernelNamespace::KernelNamespace(MachineTime& time, Faults& faults) : time_(time), faults_(faults) {
  // Waiters with a virtual deadline must look again when time moves. Taking the mutex first means
  // a waiter cannot miss the notification between testing its condition and going to sleep.
  time_.on_advance([this] {
    std::lock_guard<std::mutex> held(mutex_);
    changed_.notify_all();
  });
}

bool KernelNamespace::exists(std::string_view name) {
  std::lock_guard<std::mutex> held(mutex_);
  return objects_.contains(object_key(name));
}

// Unnamed objects never enter the map, so they are not listed. Names come back as keys, without a
// "Local\" prefix.
std::vector<std::string> KernelNamespace::names() {
  std::lock_guard<std::mutex> held(mutex_);
  std::vector<std::string> out;
  for (const auto& [key, object] : objects_) out.push_back(key);
  return out;
}

// Returns a copy made under the lock, so later writes to the section do not show in it. A name
// held by a mutex or event gives no value, like an unknown name.
std::optional<std::vector<std::uint8_t>> KernelNamespace::section_bytes(std::string_view name) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = objects_.find(object_key(name));
  if (found == objects_.end() || found->second->type != k_section) return std::nullopt;
  return found->second->bytes;
}

// The caller must hold the namespace mutex. A second close does nothing, which lets a wrapper be
// destroyed after its process has already ended.
void KernelNamespace::close(HandleCore& handle) {
  if (handle.closed) return;
  handle.closed = true;
  // Taking the reference over keeps the object alive to the end of this function, even when the
  // map entry erased below was the last other one.
  auto object = std::move(handle.object);
  if (object->owner == &handle) {
    // The holder went away without releasing: the next waiter gets the mutex abandoned.
    object->owner = nullptr;
    object->recursion = 0;
    object->abandoned = true;
    changed_.notify_all();
  }
  // Unnamed objects have no map entry to erase. For a named one, the next create under that name
  // starts with a fresh object.
  if (--object->handles == 0 && !object->key.empty()) {
    auto found = objects_.find(object->key);
    if (found != objects_.end() && found->second == object) objects_.erase(found);
  }
}

class SimMutex final : public NamedMutex {
 public:
  SimMutex(KernelNamespace& names, std::shared_ptr<KernelNamespace::HandleCore> handle)
      : names_(names), handle_(std::move(handle)) {}
  ~SimMutex() override {
    std::lock_guard<std::mutex> held(names_.mutex_);
    names_.close(*handle_);
  }

  WaitResult wait(std::optional<Duration> timeout) override {
    std::optional<Instant> deadline;
    // The deadline is fixed before the lock is taken, so time spent getting the lock counts
    // against the timeout. Without a timeout there is no deadline.
    if (timeout) deadline = names_.time_.clock().now() + *timeout;
    auto injected = names_.faults_.check(k_kernel_mutex_wait);
    std::unique_lock<std::mutex> held(names_.mutex_);
    if (injected) return failed(*injected);
    if (handle_->closed) return failed(k_error_invalid_handle);
    auto me = std::this_thread::get_id();
    auto& object = *handle_->object;
    // While this thread sleeps, ending the process can close the handle and move its pointer out.
    // This copy keeps `object` a valid reference until the wait returns.
    auto object_ref = handle_->object;
    // A mutex belongs to a thread: any handle of the owner's process takes it again at once.
    const auto free_for_me = [&] {
      // A closed handle also ends the wait; the check after it turns that into a failure instead
      // of an acquisition.
      return handle_->closed || object.owner == nullptr || owned_here(object, me);
    };
    // On virtual time that moves by itself, a timed wait would jump to its deadline at once and
    // time out against a holder that is still running its few steps under the lock. The holder
    // gets a real moment to let go first; only a holder that keeps the mutex (stopped, hung)
    // lets the wait's own time run out.
    if (deadline && !free_for_me()) {
      VirtualClock* virtual_clock = names_.time_.virtual_clock();
      if (virtual_clock != nullptr && virtual_clock->auto_advance()) {
        names_.changed_.wait_for(held, k_running_holder_grace, free_for_me);
      }
    }
    // Whatever the grace wait brought, this wait gets the same condition and the original
    // deadline, so the outcome is decided here alone.
    bool ready = names_.time_.wait_until(held, names_.changed_, deadline, free_for_me);
    if (handle_->closed) return failed(k_error_invalid_handle);
    if (!ready) return WaitResult::Timeout;
    // Only a free mutex gets a new owner. A repeated wait by the owning thread, even through
    // another handle of its process, leaves the owner as it is and just raises the count.
    if (object.owner == nullptr) {
      object.owner = handle_.get();
      object.owner_thread = me;
    }
    ++object.recursion;
    // The caller owns the mutex in this case too and must release it. The mark is cleared at once,
    // so one abandonment is reported to one waiter: if A ends while holding, B gets Abandoned with
    // a count of 1, and B's next wait gets Signaled with 2.
    if (object.abandoned) {
      object.abandoned = false;
      return WaitResult::Abandoned;
    }
    return WaitResult::Signaled;
  }

  Status<Win32Error> release() override {
    auto injected = names_.faults_.check(k_kernel_mutex_release);
    std::lock_guard<std::mutex> held(names_.mutex_);
    if (injected) return fail(*injected);
    if (handle_->closed) return fail(k_error_invalid_handle);
    auto& object = *handle_->object;
    if (object.owner == nullptr || !owned_here(object, std::this_thread::get_id())) {
      return fail(k_error_not_owner);
    }
    // Waiters are woken only when the count reaches zero, since an inner release leaves the mutex
    // owned.
    if (--object.recursion == 0) {
      object.owner = nullptr;
      names_.changed_.notify_all();
    }
    return {};
  }

  Win32Error last_error() const override { return last_error_; }

 private:
  // Process and thread must both match: the same real thread using a handle of another simulated
  // process is not the owner and has to wait.
  bool owned_here(const KernelNamespace::Object& object, std::thread::id thread) const {
    return object.owner != nullptr && object.owner->process == handle_->process &&
           object.owner_thread == thread;
  }
  WaitResult failed(Win32Error code) {
    last_error_ = code;
    return WaitResult::Failed;
  }
  KernelNamespace& names_;
  std::shared_ptr<KernelNamespace::HandleCore> handle_;
  Win32Error last_error_ = k_error_success;
};

class SimEvent final : public NamedEvent {
 public:
  SimEvent(KernelNamespace& names, std::shared_ptr<KernelNamespace::HandleCore> handle)
      : names_(names), handle_(std::move(handle)) {}
  ~SimEvent() override {
    std::lock_guard<std::mutex> held(names_.mutex_);
    names_.close(*handle_);
  }

  Status<Win32Error> set() override {
    auto injected = names_.faults_.check(k_kernel_event_set);
    std::lock_guard<std::mutex> held(names_.mutex_);
    if (injected) return fail(*injected);
    if (handle_->closed) return fail(k_error_invalid_handle);
    // The signal is a flag, not a count: two sets with no wait between them let only one wait
    // through on an auto-reset event.
    handle_->object->signaled = true;
    names_.changed_.notify_all();
    return {};
  }

  WaitResult wait(std::optional<Duration> timeout) override {
    std::optional<Instant> deadline;
    if (timeout) deadline = names_.time_.clock().now() + *timeout;
    auto injected = names_.faults_.check(k_kernel_event_wait);
    std::unique_lock<std::mutex> held(names_.mutex_);
    if (injected) return failed(*injected);
    if (handle_->closed) return failed(k_error_invalid_handle);
    // Holds the object across the sleep, because closing the handle meanwhile empties
    // `handle_->object`.
    auto object = handle_->object;
    bool ready = names_.time_.wait_until(held, names_.changed_, deadline,
                                         [&] { return handle_->closed || object->signaled; });
    if (handle_->closed) return failed(k_error_invalid_handle);
    if (!ready) return WaitResult::Timeout;
    // The flag is taken back under the same lock that saw it set, so of several woken waiters one
    // gets an auto-reset event and the others sleep on. A manual-reset event stays set for all of
    // them.
    if (!object->manual_reset) object->signaled = false;
    return WaitResult::Signaled;
  }

  Win32Error last_error() const override { return last_error_; }

 private:
  WaitResult failed(Win32Error code) {
    last_error_ = code;
    return WaitResult::Failed;
  }
  KernelNamespace& names_;
  std::shared_ptr<KernelNamespace::HandleCore> handle_;
  Win32Error last_error_ = k_error_success;
};

class SimSection final : public SharedSection {
 public:
  SimSection(KernelNamespace& names, std::shared_ptr<KernelNamespace::HandleCore> handle)
      : names_(names), handle_(std::move(handle)), object_(handle_->object) {}
  ~SimSection() override {
    std::lock_guard<std::mutex> held(names_.mutex_);
    names_.close(*handle_);
  }
  // The bytes stay with the view until it is dropped, as a mapped view outlives its handle.
  std::span<std::uint8_t> view() override { return object_->bytes; }

 private:
  KernelNamespace& names_;
  std::shared_ptr<KernelNamespace::HandleCore> handle_;
  // A reference of its own, since closing the handle moves the handle's reference out while spans
  // from view() may still be in use.
  std::shared_ptr<KernelNamespace::Object> object_;
};

// An unnamed event lives in its process alone, so it needs no place in the namespace.
class SimUnnamedEvent final : public LocalEvent {
 public:
  SimUnnamedEvent(Clock& clock, Faults& faults, bool manual_reset, bool initial_state)
      : LocalEvent(clock, manual_reset, initial_state), faults_(faults) {}
  // An injected fault returns before the base class is reached, so the event's state stays
  // unchanged.
  Status<Win32Error> set() override {
    if (auto injected = faults_.check(k_kernel_event_set)) return fail(*injected);
    return LocalEvent::set();
  }
  WaitResult wait(std::optional<Duration> timeout) override {
    if (auto injected = faults_.check(k_kernel_event_wait)) {
      last_error_ = *injected;
      return WaitResult::Failed;
    }
    return LocalEvent::wait(timeout);
  }
  Win32Error last_error() const override { return last_error_; }

 private:
  Faults& faults_;
  Win32Error last_error_ = k_error_success;
};

// What the lookup hands back: the new handle, and whether the name was already there, which the
// create calls pass on to their caller.
struct ProcessKernelObjects::Opened {
  std::shared_ptr<KernelNamespace::HandleCore> handle;
  bool already_existed = false;
};

ProcessKernelObjects::ProcessKernelObjects(KernelNamespace& names, std::uint32_t process_id)
    : names_(names), process_id_(process_id) {}

ProcessKernelObjects::~ProcessKernelObjects() {
  terminate();
}

// The shared path of the named create and open calls; the caller must hold the namespace mutex. An
// empty key, from "" or a bare "Local\", skips the lookup, so a create makes a new unnamed object
// each time and an open finds nothing.
Result<ProcessKernelObjects::Opened, Win32Error> ProcessKernelObjects::open_or_create(
    std::string_view name, int type, bool create, std::uint32_t size, bool manual_reset,
    bool initial_state) {
  if (!valid_name(name)) return fail(k_error_bad_pathname);
  if (terminated_) return fail(k_error_invalid_handle);
  Opened opened;
  std::shared_ptr<KernelNamespace::Object> object;
  std::string key = object_key(name);
  if (!key.empty()) {
    auto found = names_.objects_.find(key);
    if (found != names_.objects_.end()) {
      // All kinds share one set of names, so a name held by a mutex cannot be opened or created as
      // an event.
      if (found->second->type != type) return fail(k_error_invalid_handle);
      // An existing object keeps its own settings and the caller's are ignored: creating a section
      // of 8192 bytes over one of 4096 returns the 4096-byte one.
      object = found->second;
      opened.already_existed = true;
    }
  }
  if (!object) {
    if (!create) return fail(k_error_file_not_found);
    object = std::make_shared<KernelNamespace::Object>();
    object->type = type;
    object->key = key;
    object->manual_reset = manual_reset;
    object->signaled = initial_state;
    // Sections start zeroed. The bytes are sized only here, before any view exists, so spans
    // handed out later keep pointing at the same storage.
    object->bytes.assign(size, 0);
    if (!key.empty()) names_.objects_[key] = object;
  }
  ++object->handles;
  opened.handle = std::make_shared<KernelNamespace::HandleCore>();
  opened.handle->object = object;
  opened.handle->process = process_id_;
  handles_.push_back(opened.handle);
  // Dropping handles closed since the last open keeps the list from growing in a process that
  // opens and closes often. The handle just added is open and stays.
  std::erase_if(handles_, [](const auto& handle) { return handle->closed; });
  return opened;
}

Result<Created<NamedMutex>, Win32Error> ProcessKernelObjects::create_mutex(std::string_view name) {
  if (auto injected = names_.faults_.check(k_kernel_create_mutex)) return fail(*injected);
  std::lock_guard<std::mutex> held(names_.mutex_);
  auto opened = open_or_create(name, k_mutex, true, 0, false, false);
  if (!opened) return fail(opened.error());
  return Created<NamedMutex>{std::make_unique<SimMutex>(names_, opened->handle),
                             opened->already_existed};
}

Result<std::unique_ptr<NamedMutex>, Win32Error> ProcessKernelObjects::open_mutex(
    std::string_view name) {
  if (auto injected = names_.faults_.check(k_kernel_open_mutex)) return fail(*injected);
  std::lock_guard<std::mutex> held(names_.mutex_);
  // An empty name means a new unnamed object to create_mutex, but there is nothing it could open.
  if (name.empty()) return fail(k_error_invalid_parameter);
  auto opened = open_or_create(name, k_mutex, false, 0, false, false);
  if (!opened) return fail(opened.error());
  return std::unique_ptr<NamedMutex>(std::make_unique<SimMutex>(names_, opened->handle));
}

Result<Created<NamedEvent>, Win32Error> ProcessKernelObjects::create_event(std::string_view name,
                                                                           bool manual_reset,
                                                                           bool initial_state) {
  if (auto injected = names_.faults_.check(k_kernel_create_event)) return fail(*injected);
  std::lock_guard<std::mutex> held(names_.mutex_);
  auto opened = open_or_create(name, k_event, true, 0, manual_reset, initial_state);
  if (!opened) return fail(opened.error());
  return Created<NamedEvent>{std::make_unique<SimEvent>(names_, opened->handle),
                             opened->already_existed};
}

Result<std::unique_ptr<Event>, Win32Error> ProcessKernelObjects::create_unnamed_event(
    bool manual_reset, bool initial_state) {
  if (auto injected = names_.faults_.check(k_kernel_create_event)) return fail(*injected);
  std::lock_guard<std::mutex> held(names_.mutex_);
  // This event gets no handle core: ending the process does not close it, and open_handle_count()
  // leaves it out. Only new ones are refused after the end.
  if (terminated_) return fail(k_error_invalid_handle);
  return std::unique_ptr<Event>(std::make_unique<SimUnnamedEvent>(
      names_.time_.clock(), names_.faults_, manual_reset, initial_state));
}

Result<std::unique_ptr<NamedEvent>, Win32Error> ProcessKernelObjects::open_event(
    std::string_view name) {
  if (auto injected = names_.faults_.check(k_kernel_open_event)) return fail(*injected);
  std::lock_guard<std::mutex> held(names_.mutex_);
  if (name.empty()) return fail(k_error_invalid_parameter);
  auto opened = open_or_create(name, k_event, false, 0, false, false);
  if (!opened) return fail(opened.error());
  return std::unique_ptr<NamedEvent>(std::make_unique<SimEvent>(names_, opened->handle));
}

Result<Created<SharedSection>, Win32Error> ProcessKernelObjects::create_section(
    std::string_view name, std::uint32_t size) {
  if (auto injected = names_.faults_.check(k_kernel_create_section)) return fail(*injected);
  // Size zero is refused before the lookup, so it fails even when a section of that name exists.
  if (size == 0) return fail(k_error_invalid_parameter);
  std::lock_guard<std::mutex> held(names_.mutex_);
  auto opened = open_or_create(name, k_section, true, size, false, false);
  if (!opened) return fail(opened.error());
  return Created<SharedSection>{std::make_unique<SimSection>(names_, opened->handle),
                                opened->already_existed};
}

// Ends the process's hold on its objects: mutexes it owns become abandoned and names without other
// handles disappear. It may run twice, as the destructor calls it again.
void ProcessKernelObjects::terminate() {
  std::lock_guard<std::mutex> held(names_.mutex_);
  // Set under the lock before the handles are closed, so a create or open that gets the lock
  // afterwards fails instead of adding a handle nobody would close.
  terminated_ = true;
  for (auto& handle : handles_) names_.close(*handle);
  handles_.clear();
  // close() wakes waiters only when it abandons a mutex. This call also wakes threads waiting
  // through the handles just closed, so that their waits fail.
  names_.changed_.notify_all();
}

std::size_t ProcessKernelObjects::open_handle_count() {
  std::lock_guard<std::mutex> held(names_.mutex_);
  // Handles closed by their wrappers stay in the list until the next open prunes them, so they are
  // skipped in the count.
  return static_cast<std::size_t>(
      std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return !h->closed; }));
}

}  // namespace zavo::platform::sim
