/*
 * Answers the calls of MirrorInput with plain success or no result and touches no window, so a
 * mirror window's thread can make its usual calls with no mapper behind them.
 */
#include "input/mirror_input.h"

namespace zavo::input {
namespace {

class InactiveMirrorInput final : public MirrorInput {
 public:
  Status<std::string> install_input_hooks(platform::WindowHandle, const InputRect&,
                                          const InputRect&, platform::ModuleHandle) override {
    return {};
  }
  Status<std::string> teardown_input() override { return {}; }
  std::optional<std::intptr_t> handle_input_message(std::uint32_t, std::uintptr_t,
                                                    std::intptr_t) override {
    return std::nullopt;
  }
  void flush_pending_cursor_move() override {}
};

}  // namespace

// One object for the process, built on the first call; it has no state for threads to contend
// over.
MirrorInput& inactive_mirror_input() {
  static InactiveMirrorInput input;
  return input;
}

}  // namespace zavo::input
