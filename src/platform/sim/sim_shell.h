#pragma once
// The simulated shell: every message box is recorded and closed at once with OK, or with the
// answer a test sets.
//
// Thread safety: every member may be called from any thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace zavo::platform::sim {

class Machine;

// One MessageBoxW call.
struct MessageBoxCall {
  WindowHandle owner = 0;
  std::string text;
  std::string caption;
  std::uint32_t style = 0;
  friend bool operator==(const MessageBoxCall&, const MessageBoxCall&) = default;
};

class SimShell final : public Shell {
 public:
  explicit SimShell(Machine&) {}

  std::int32_t message_box(WindowHandle owner, std::string_view text, std::string_view caption,
                           std::uint32_t style) override;

  std::vector<MessageBoxCall> message_boxes();
  void set_message_box_answer(std::int32_t answer);

 private:
  std::mutex mutex_;
  std::vector<MessageBoxCall> boxes_;
  std::int32_t answer_ = k_idok;
};

// The machine's shell, published in every process's Platform.
SimShell& attach_shell(Machine& machine);

}  // namespace zavo::platform::sim
