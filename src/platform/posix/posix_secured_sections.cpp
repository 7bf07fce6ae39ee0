// Sections with a security descriptor, on a system without access control lists: the
// descriptor keeps its text and the section is a plain one, protected by the runtime folder's
// own modes (0700, files 0600).
#include <algorithm>
#include <utility>

#include "platform/posix/posix_kernel.h"

namespace zavo::platform::posix {
namespace {

class TextSecurityDescriptor final : public SecurityDescriptor {
 public:
  explicit TextSecurityDescriptor(std::string sddl) : sddl_(std::move(sddl)) {}
  const std::string& sddl() const override { return sddl_; }

 private:
  std::string sddl_;
};

// A secured section built on a plain one.
class MappedSectionHandle final : public SectionHandle {
 public:
  explicit MappedSectionHandle(std::unique_ptr<SharedSection> section)
      : section_(std::move(section)) {}
  Status<Win32Error> write(std::span<const std::uint8_t> bytes) override {
    auto view = section_->view();
    if (bytes.size() > view.size()) return fail(k_error_invalid_parameter);
    std::copy(bytes.begin(), bytes.end(), view.begin());
    return {};
  }

 private:
  std::unique_ptr<SharedSection> section_;
};

}  // namespace

Result<std::unique_ptr<SecurityDescriptor>, Win32Error>
PosixKernelObjects::security_descriptor_from_sddl(std::string_view sddl) {
  return std::make_unique<TextSecurityDescriptor>(std::string(sddl));
}

Result<Created<SectionHandle>, Win32Error> PosixKernelObjects::create_secured_section(
    std::string_view name, std::uint32_t size, const SecurityDescriptor&) {
  auto created = create_section(name, size);
  if (!created) return fail(created.error());
  return Created<SectionHandle>{std::make_unique<MappedSectionHandle>(std::move(created->object)),
                                created->already_existed};
}

}  // namespace zavo::platform::posix
