#include <windows.h>

// Needs the declarations of windows.h.
#include <sddl.h>

#include <cstring>

#include "platform/win32/win32.h"

namespace zavo::platform::win32 {

Win32Error system_error() {
  return static_cast<Win32Error>(GetLastError());
}

namespace {

WaitResult wait_on(HANDLE handle, std::optional<Duration> timeout, Win32Error& error) {
  switch (WaitForSingleObject(handle, wait_milliseconds(timeout))) {
    case WAIT_OBJECT_0:
      return WaitResult::Signaled;
    case WAIT_ABANDONED:
      return WaitResult::Abandoned;
    case WAIT_TIMEOUT:
      return WaitResult::Timeout;
    default:
      error = system_error();
      return WaitResult::Failed;
  }
}

// The name as the calls take it; an empty name makes an unnamed object.
struct ObjectName {
  std::wstring text;
  explicit ObjectName(std::string_view name) : text(to_wide(name)) {}
  const wchar_t* get() const { return text.empty() ? nullptr : text.c_str(); }
};

class Win32Mutex final : public NamedMutex {
 public:
  explicit Win32Mutex(HANDLE handle) : handle_(handle) {}
  ~Win32Mutex() override { CloseHandle(handle_); }
  WaitResult wait(std::optional<Duration> timeout) override {
    return wait_on(handle_, timeout, error_);
  }
  Status<Win32Error> release() override {
    if (!ReleaseMutex(handle_)) return fail(system_error());
    return {};
  }
  Win32Error last_error() const override { return error_; }

 private:
  HANDLE handle_;
  Win32Error error_ = k_error_success;
};

class Win32Event final : public NamedEvent, public Win32Waitable {
 public:
  explicit Win32Event(HANDLE handle) : handle_(handle) {}
  ~Win32Event() override { CloseHandle(handle_); }
  void* native_handle() const override { return handle_; }
  Status<Win32Error> set() override {
    if (!SetEvent(handle_)) return fail(system_error());
    return {};
  }
  WaitResult wait(std::optional<Duration> timeout) override {
    return wait_on(handle_, timeout, error_);
  }
  Win32Error last_error() const override { return error_; }

 private:
  HANDLE handle_;
  Win32Error error_ = k_error_success;
};

class Win32Section final : public SharedSection {
 public:
  Win32Section(HANDLE mapping, void* view, std::size_t size)
      : mapping_(mapping), view_(static_cast<std::uint8_t*>(view)), size_(size) {}
  ~Win32Section() override {
    UnmapViewOfFile(view_);
    CloseHandle(mapping_);
  }
  std::span<std::uint8_t> view() override { return {view_, size_}; }

 private:
  HANDLE mapping_;
  std::uint8_t* view_;
  std::size_t size_;
};

class Win32SecurityDescriptor final : public SecurityDescriptor {
 public:
  Win32SecurityDescriptor(std::string sddl, PSECURITY_DESCRIPTOR descriptor)
      : sddl_(std::move(sddl)), descriptor_(descriptor) {}
  ~Win32SecurityDescriptor() override { LocalFree(descriptor_); }
  const std::string& sddl() const override { return sddl_; }
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }

 private:
  std::string sddl_;
  PSECURITY_DESCRIPTOR descriptor_;
};

class Win32SectionHandle final : public SectionHandle {
 public:
  explicit Win32SectionHandle(HANDLE mapping) : mapping_(mapping) {}
  ~Win32SectionHandle() override { CloseHandle(mapping_); }
  Status<Win32Error> write(std::span<const std::uint8_t> bytes) override {
    void* view = MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, bytes.size());
    if (view == nullptr) return fail(system_error());
    if (!bytes.empty()) std::memcpy(view, bytes.data(), bytes.size());
    UnmapViewOfFile(view);
    return {};
  }

 private:
  HANDLE mapping_;
};

}  // namespace

std::uint32_t wait_milliseconds(std::optional<Duration> timeout) {
  if (!timeout) return INFINITE;
  if (timeout->count() <= 0) return 0;
  const auto ms = (timeout->count() + 999'999) / 1'000'000;
  return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}

Result<Created<NamedMutex>, Win32Error> Win32KernelObjects::create_mutex(std::string_view name) {
  ObjectName wide(name);
  HANDLE handle = CreateMutexW(nullptr, FALSE, wide.get());
  if (handle == nullptr) return fail(system_error());
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return Created<NamedMutex>{std::make_unique<Win32Mutex>(handle), existed};
}

Result<std::unique_ptr<NamedMutex>, Win32Error> Win32KernelObjects::open_mutex(
    std::string_view name) {
  ObjectName wide(name);
  HANDLE handle = OpenMutexW(SYNCHRONIZE, FALSE, wide.get());
  if (handle == nullptr) return fail(system_error());
  return std::unique_ptr<NamedMutex>(std::make_unique<Win32Mutex>(handle));
}

Result<Created<NamedEvent>, Win32Error> Win32KernelObjects::create_event(std::string_view name,
                                                                         bool manual_reset,
                                                                         bool initial_state) {
  ObjectName wide(name);
  HANDLE handle = CreateEventW(nullptr, manual_reset, initial_state, wide.get());
  if (handle == nullptr) return fail(system_error());
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return Created<NamedEvent>{std::make_unique<Win32Event>(handle), existed};
}

Result<std::unique_ptr<Event>, Win32Error> Win32KernelObjects::create_unnamed_event(
    bool manual_reset, bool initial_state) {
  HANDLE handle = CreateEventW(nullptr, manual_reset, initial_state, nullptr);
  if (handle == nullptr) return fail(system_error());
  return std::unique_ptr<Event>(std::make_unique<Win32Event>(handle));
}

Result<std::unique_ptr<NamedEvent>, Win32Error> Win32KernelObjects::open_event(
    std::string_view name) {
  ObjectName wide(name);
  HANDLE handle = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, wide.get());
  if (handle == nullptr) return fail(system_error());
  return std::unique_ptr<NamedEvent>(std::make_unique<Win32Event>(handle));
}

Result<Created<SharedSection>, Win32Error> Win32KernelObjects::create_section(std::string_view name,
                                                                              std::uint32_t size) {
  ObjectName wide(name);
  HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, wide.get());
  if (mapping == nullptr) return fail(system_error());
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
  if (view == nullptr) {
    Win32Error error = system_error();
    CloseHandle(mapping);
    return fail(error);
  }
  return Created<SharedSection>{std::make_unique<Win32Section>(mapping, view, size), existed};
}

Result<std::unique_ptr<SecurityDescriptor>, Win32Error>
Win32KernelObjects::security_descriptor_from_sddl(std::string_view sddl) {
  std::wstring wide = to_wide(sddl);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return fail(system_error());
  }
  return std::unique_ptr<SecurityDescriptor>(
      std::make_unique<Win32SecurityDescriptor>(std::string(sddl), descriptor));
}

Result<Created<SectionHandle>, Win32Error> Win32KernelObjects::create_secured_section(
    std::string_view name, std::uint32_t size, const SecurityDescriptor& descriptor) {
  // A descriptor made elsewhere carries only its text: convert it here.
  std::unique_ptr<SecurityDescriptor> converted;
  const auto* native = dynamic_cast<const Win32SecurityDescriptor*>(&descriptor);
  if (native == nullptr) {
    auto made = security_descriptor_from_sddl(descriptor.sddl());
    if (!made) return fail(made.error());
    converted = std::move(*made);
    native = static_cast<const Win32SecurityDescriptor*>(converted.get());
  }
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = native->get();
  attributes.bInheritHandle = FALSE;
  ObjectName wide(name);
  HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, size, wide.get());
  if (mapping == nullptr) return fail(system_error());
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return Created<SectionHandle>{std::make_unique<Win32SectionHandle>(mapping), existed};
}

Result<std::vector<std::uint8_t>, Win32Error> Win32KernelObjects::read_section(
    std::string_view name, std::uint32_t size) {
  ObjectName wide(name);
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, wide.get());
  if (mapping == nullptr) return fail(system_error());
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  if (view == nullptr) {
    Win32Error error = system_error();
    CloseHandle(mapping);
    return fail(error);
  }
  const auto* first = static_cast<const std::uint8_t*>(view);
  std::vector<std::uint8_t> bytes(first, first + size);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return bytes;
}

}  // namespace zavo::platform::win32
