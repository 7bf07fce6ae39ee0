/*
 * Appends each message box call to a log and returns the current answer without waiting, with one
 * mutex guarding both log and answer.
 */
#include "platform/sim/sim_shell.h"

#include "platform/sim/machine.h"

namespace zavo::platform::sim {

std::int32_t SimShell::message_box(WindowHandle owner, std::string_view text,
                                   std::string_view caption, std::uint32_t style) {
  std::lock_guard<std::mutex> held(mutex_);
  boxes_.push_back({owner, std::string(text), std::string(caption), style});
  return answer_;
}

std::vector<MessageBoxCall> SimShell::message_boxes() {
  // The log is returned as a copy, so a box shown later does not change it.
  std::lock_guard<std::mutex> held(mutex_);
  return boxes_;
}

void SimShell::set_message_box_answer(std::int32_t answer) {
  std::lock_guard<std::mutex> held(mutex_);
  answer_ = answer;
}

SimShell& attach_shell(Machine& machine) {
  auto& shell = machine.extension<SimShell>();
  machine.attach_family<Shell>(&Platform::shell, &shell);
  return shell;
}

}  // namespace zavo::platform::sim
