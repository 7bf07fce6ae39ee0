#include "platform/posix/security.h"

#include <unistd.h>

#include "base/text.h"

namespace zavo::platform::posix {
namespace {

class UidToken final : public AccessToken {
 public:
  explicit UidToken(std::uint32_t uid) : uid_(uid) {}
  Result<Sid, Win32Error> user_sid() override { return unix_user_sid(uid_); }
  // A Linux process has no split token: the tray host runs here as the elevated one does on
  // Windows.
  Result<std::uint32_t, Win32Error> elevation() override { return 1u; }

 private:
  std::uint32_t uid_;
};

void put_u32_le(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

class PosixProcess final : public ProcessHandle {
 public:
  Result<std::unique_ptr<AccessToken>, Win32Error> open_token() override {
    return std::unique_ptr<AccessToken>(
        std::make_unique<UidToken>(static_cast<std::uint32_t>(getuid())));
  }
};

}  // namespace

std::unique_ptr<ProcessHandle> PosixSecurity::current_process() {
  return std::make_unique<PosixProcess>();
}

// The processes asked about are those of the simulated machine's windows, which run as this
// user.
Result<std::unique_ptr<ProcessHandle>, Win32Error> PosixSecurity::open_process(std::uint32_t) {
  return std::unique_ptr<ProcessHandle>(std::make_unique<PosixProcess>());
}

Sid unix_user_sid(std::uint32_t uid) {
  // Revision 1, two sub-authorities, identifier authority 22 (big-endian, six bytes).
  Sid sid{{1, 2, 0, 0, 0, 0, 0, 22}};
  put_u32_le(sid.bytes, 1);
  put_u32_le(sid.bytes, uid);
  return sid;
}

Result<std::unique_ptr<AccessToken>, Win32Error> PosixSecurity::open_process_token() {
  return std::make_unique<UidToken>(static_cast<std::uint32_t>(getuid()));
}

Result<std::u16string, Win32Error> PosixSecurity::sid_to_string(const Sid& sid) {
  const auto& b = sid.bytes;
  if (b.size() < 8 || b[0] != 1 || b.size() != 8 + 4 * std::size_t{b[1]}) {
    return fail(k_error_invalid_parameter);
  }
  std::uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | b[i];
  std::string text = "S-1-" + to_decimal(authority);
  for (std::size_t i = 8; i < b.size(); i += 4) {
    const std::uint32_t sub = std::uint32_t{b[i]} | std::uint32_t{b[i + 1]} << 8 |
                              std::uint32_t{b[i + 2]} << 16 | std::uint32_t{b[i + 3]} << 24;
    text += "-" + to_decimal(sub);
  }
  return utf8_to_utf16(text);
}

}  // namespace zavo::platform::posix
