// What the desktop monitor's window makes of each message it can get.
#include "controller/desktop/events.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/session_events.h"

namespace zavo::controller {
namespace {

using Kind = DesktopEventKind;

// Each row gives a message and its wParam, then the event to queue and the value to return. The
// two are separate: a row with nullopt and k_true is answered without queueing anything.
TEST(DesktopMessageAnswer, QueuesAndAnswersByTheTable) {
  struct Case {
    std::uint32_t message;
    std::uintptr_t wparam;
    DesktopMessageAnswer answer;
  };
  constexpr std::intptr_t k_true = 1;
  // A timer message counts only with id 1, and id 2 gets the default answer. Power codes 6, 7 and
  // 18 all resume, while 10 and 0x8013 are acknowledged with k_true and queue nothing.
  const Case cases[] = {
      {platform::k_wm_timer, 1, {Kind::Rechecked, 0}},
      {platform::k_wm_timer, 2, {}},
      {platform::k_wm_powerbroadcast, 4, {Kind::Suspended, k_true}},
      {platform::k_wm_powerbroadcast, 6, {Kind::Resumed, k_true}},
      {platform::k_wm_powerbroadcast, 7, {Kind::Resumed, k_true}},
      {platform::k_wm_powerbroadcast, 18, {Kind::Resumed, k_true}},
      {platform::k_wm_powerbroadcast, 10, {std::nullopt, k_true}},
      {platform::k_wm_powerbroadcast, 0x8013, {std::nullopt, k_true}},
      {platform::k_wm_close, 0, {std::nullopt, 0}},
      {platform::k_wm_destroy, 0, {}},
      {platform::k_wm_displaychange, 32, {Kind::DisplaysChanged, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(desktop_message_answer(c.message, c.wparam), c.answer)
        << "message " << c.message << " wParam " << c.wparam;
  }
  // Every session code: the ones that leave the session and the ones that return to it.
  for (std::uintptr_t code = 0; code <= 20; ++code) {
    // Stays empty for a code in neither list, such as 0, 9 or 20. The expected answer is then 0
    // with nothing queued.
    std::optional<Kind> queued;
    if (code == 1 || code == 3 || code == 5 || code == 8 || code == 15) queued = Kind::Unlocked;
    if (code == 2 || code == 4 || code == 6 || code == 7) queued = Kind::Locked;
    EXPECT_EQ(desktop_message_answer(platform::k_wm_wtssession_change, code),
              (DesktopMessageAnswer{queued, 0}))
        << "code " << code;
  }
}

TEST(DesktopEventName, IsTheKindAsTheLogWritesIt) {
  // The index is the enumerator's value, from Locked at 0 to MonitorFailed at 6, so reordering the
  // enumerators means reordering this list.
  const char* names[] = {"Locked",   "Unlocked",  "Suspended",    "Resumed",
                         "Switched", "Rechecked", "MonitorFailed"};
  for (std::uint8_t kind = 0; kind < 7; ++kind) {
    EXPECT_EQ(desktop_event_name(static_cast<Kind>(kind)), names[kind]);
  }
}

}  // namespace
}  // namespace zavo::controller
