// Sections made with a security descriptor, as the sim machine's named objects see them: the
// descriptor's text is recorded per name (the machine has no access checks), and the content is
// written once through a short-lived view.
#include <algorithm>

#include "platform/sim/sim_kernel.h"

namespace zavo::platform::sim {
namespace {

// Keeps the text as given, without parsing it, and counts itself in the namespace's live
// descriptors from construction to destruction. Copying is deleted, so one object is one count;
// the counter must outlive it.
class SimSecurityDescriptor final : public SecurityDescriptor {
 public:
  SimSecurityDescriptor(std::string sddl, std::atomic<std::size_t>& live)
      : sddl_(std::move(sddl)), live_(live) {
    ++live_;
  }
  ~SimSecurityDescriptor() override { --live_; }
  SimSecurityDescriptor(const SimSecurityDescriptor&) = delete;
  SimSecurityDescriptor& operator=(const SimSecurityDescriptor&) = delete;
  const std::string& sddl() const override { return sddl_; }

 private:
  std::string sddl_;
  std::atomic<std::size_t>& live_;
};

class SimSectionHandle final : public SectionHandle {
 public:
  SimSectionHandle(std::unique_ptr<SharedSection> section, Faults& faults)
      : section_(std::move(section)), faults_(faults) {}
  // Bytes that do not fit are refused before anything is copied. A shorter write fills the front
  // of the view and leaves the rest as it was.
  Status<Win32Error> write(std::span<const std::uint8_t> bytes) override {
    if (auto code = faults_.check(k_kernel_map_section_view)) return fail(*code);
    auto view = section_->view();
    if (bytes.size() > view.size()) return fail(k_error_access_denied);
    std::copy(bytes.begin(), bytes.end(), view.begin());
    return {};
  }

 private:
  // Owning the section keeps it open for as long as this handle lives.
  std::unique_ptr<SharedSection> section_;
  Faults& faults_;
};

}  // namespace

std::optional<std::string> KernelNamespace::section_sddl(std::string_view name) {
  // An entry in sddl_ is not proof that the section still lives, so the name must be held by some
  // process before its text is returned.
  if (!exists(name)) return std::nullopt;
  std::lock_guard<std::mutex> held(mutex_);
  auto found = sddl_.find(name);
  if (found == sddl_.end()) return std::nullopt;
  return found->second;
}

Result<std::unique_ptr<SecurityDescriptor>, Win32Error>
ProcessKernelObjects::security_descriptor_from_sddl(std::string_view sddl) {
  if (auto code = names_.faults_.check(k_kernel_security_descriptor)) return fail(*code);
  return std::unique_ptr<SecurityDescriptor>(
      std::make_unique<SimSecurityDescriptor>(std::string(sddl), names_.live_descriptors_));
}

Result<Created<SectionHandle>, Win32Error> ProcessKernelObjects::create_secured_section(
    std::string_view name, std::uint32_t size, const SecurityDescriptor& descriptor) {
  if (auto code = names_.faults_.check(k_kernel_create_secured_section)) return fail(*code);
  auto created = create_section(name, size);
  if (!created) return fail(created.error());
  // Opening an existing section keeps the text recorded for it; the descriptor passed in is then
  // ignored. The mutex is taken only after create_section has returned, as it is not recursive.
  if (!created->already_existed) {
    std::lock_guard<std::mutex> held(names_.mutex_);
    names_.sddl_.insert_or_assign(std::string(name), descriptor.sddl());
  }
  return Created<SectionHandle>{
      std::make_unique<SimSectionHandle>(std::move(created->object), names_.faults_),
      created->already_existed};
}

Result<std::vector<std::uint8_t>, Win32Error> ProcessKernelObjects::read_section(
    std::string_view name, std::uint32_t size) {
  if (auto code = names_.faults_.check(k_kernel_read_section)) return fail(*code);
  {
    // Locked for this check alone, since terminated_ is guarded by the namespace's mutex.
    std::lock_guard<std::mutex> held(names_.mutex_);
    if (terminated_) return fail(k_error_invalid_handle);
  }
  auto bytes = names_.section_bytes(name);
  if (!bytes) return fail(k_error_file_not_found);
  // The answer has exactly the size asked for: a 10-byte section read with size 16 ends in 6
  // zeros, and with size 4 gives its first 4 bytes. Only the copy is resized, not the section.
  bytes->resize(size, 0);
  return std::move(*bytes);
}

}  // namespace zavo::platform::sim
