/*
 * Simulates access tokens, process handles and the user's SID. A token comes either straight from
 * the calling process or through a process handle, and carries only a process id; its answers are
 * read from the shared SimSecurity at the time of the query, so later changes to the SID or
 * elevation show in tokens already open. Tokens and handles count themselves in and out of that
 * object, which must outlive them.
 */
#include "platform/sim/sim_security.h"

#include "base/text.h"
#include "platform/sim/machine.h"

namespace zavo::platform::sim {
namespace {

// The sim SID's binary form is its text, two bytes per UTF-16 unit.
Sid encode_sid(std::u16string_view text) {
  // Low byte first, as sid_to_string expects: the unit 0x0053 becomes the bytes 0x53, 0x00.
  Sid sid;
  for (const char16_t unit : text) {
    sid.bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    sid.bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return sid;
}

}  // namespace

class SimAccessToken final : public AccessToken {
 public:
  SimAccessToken(SimSecurity& security, std::uint32_t process_id)
      : security_(security), process_id_(process_id) {
    ++security_.open_tokens_;
  }
  ~SimAccessToken() override { --security_.open_tokens_; }
  SimAccessToken(const SimAccessToken&) = delete;
  SimAccessToken& operator=(const SimAccessToken&) = delete;

  Result<Sid, Win32Error> user_sid() override {
    if (auto code = security_.faults_.check(k_security_get_token_information)) return fail(*code);
    // The SID text belongs to the whole machine, so tokens of different processes give the same
    // user.
    std::lock_guard<std::mutex> held(security_.mutex_);
    return encode_sid(security_.sid_text_);
  }

  Result<std::uint32_t, Win32Error> elevation() override {
    if (auto code = security_.faults_.check(k_security_get_token_information)) return fail(*code);
    // No lock is held here because elevated() takes the same non-recursive mutex itself.
    return security_.elevated(process_id_) ? 1u : 0u;
  }

 private:
  SimSecurity& security_;
  std::uint32_t process_id_;
};

class SimProcessHandle final : public ProcessHandle {
 public:
  SimProcessHandle(SimSecurity& security, std::uint32_t process_id)
      : security_(security), process_id_(process_id) {
    ++security_.open_processes_;
  }
  ~SimProcessHandle() override { --security_.open_processes_; }
  SimProcessHandle(const SimProcessHandle&) = delete;
  SimProcessHandle& operator=(const SimProcessHandle&) = delete;

  // Shares its fault operation with SimSecurity::open_process_token, so a fault set for that
  // operation can hit either route to a token.
  Result<std::unique_ptr<AccessToken>, Win32Error> open_token() override {
    if (auto code = security_.faults_.check(k_security_open_process_token)) return fail(*code);
    return std::unique_ptr<AccessToken>(std::make_unique<SimAccessToken>(security_, process_id_));
  }

 private:
  SimSecurity& security_;
  std::uint32_t process_id_;
};

SimSecurity::SimSecurity(Machine& machine)
    : faults_(machine.faults()), sid_text_(utf8_to_utf16(k_sim_user_sid)) {}

Result<std::unique_ptr<AccessToken>, Win32Error> SimSecurity::open_process_token() {
  if (auto code = faults_.check(k_security_open_process_token)) return fail(*code);
  return std::make_unique<SimAccessToken>(*this, calling_process_id());
}

// Has no fault check and cannot report an error; a failure can first be injected at open_token.
std::unique_ptr<ProcessHandle> SimSecurity::current_process() {
  return std::make_unique<SimProcessHandle>(*this, calling_process_id());
}

Result<std::unique_ptr<ProcessHandle>, Win32Error> SimSecurity::open_process(
    std::uint32_t process_id) {
  if (auto code = faults_.check(k_security_open_process)) return fail(*code);
  // Only id 0 is refused; whether a process with the given id exists is not checked.
  if (process_id == 0) return fail(k_error_invalid_parameter);
  return std::unique_ptr<ProcessHandle>(std::make_unique<SimProcessHandle>(*this, process_id));
}

void SimSecurity::set_elevated(std::uint32_t process_id, bool elevated) {
  std::lock_guard<std::mutex> held(mutex_);
  elevated_[process_id] = elevated;
}

bool SimSecurity::elevated(std::uint32_t process_id) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = elevated_.find(process_id);
  // A process nobody has set counts as elevated; a test must call set_elevated with false to get
  // an ordinary one.
  return found == elevated_.end() || found->second;
}

Result<std::u16string, Win32Error> SimSecurity::sid_to_string(const Sid& sid) {
  if (auto code = faults_.check(k_security_convert_sid_to_string)) return fail(*code);
  // Two bytes make one unit, so an odd count cannot be decoded; the check also keeps the read of i
  // + 1 below in range. An empty SID gives an empty string.
  if (sid.bytes.size() % 2 != 0) return fail(k_error_invalid_parameter);
  std::u16string text;
  for (std::size_t i = 0; i < sid.bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(sid.bytes[i] | sid.bytes[i + 1] << 8));
  }
  return text;
}

// Nothing checks the text's form; it comes back unchanged through user_sid and sid_to_string.
void SimSecurity::set_user_sid(std::u16string text) {
  std::lock_guard<std::mutex> held(mutex_);
  sid_text_ = std::move(text);
}

}  // namespace zavo::platform::sim
