/*
 * Puts a failure on the window's error line and, for the passing kind, clears it again from a
 * timer on the UI loop. Each passing failure takes a new number from the shared counter and hands
 * it to its timer, which compares the two when it fires.
 */
#include "ui/shell/core/failure.h"

#include <optional>
#include <utility>

#include "diagnostics/log.h"

namespace zavo::ui::shell {

void show_failure(QuickAccessWindowModel& window, std::string_view stage, std::string message) {
  if (!stage.empty()) {
    diagnostics::log_event(diagnostics::Level::Error, "ui", stage, std::nullopt, message);
  }
  // A running or busy mapping, or a status that needs attention, keeps its own detail text.
  if (!window.mapping_running() && !window.mapping_busy() && !window.status_needs_attention())
    window.set_status_detail(message);
  window.set_error_text(std::move(message));
}

void after_lifetime(const WeakWindow& window, const std::shared_ptr<UiLoop>& loop,
                    const ErrorGeneration& counter, std::uint64_t generation, AfterErrorLine task) {
  if (!loop) return;
  // The closure holds the window weakly, so a waiting timer does not keep a closed window alive.
  loop->single_shot(k_error_line_lifetime, [window, counter, generation, task = std::move(task)] {
    auto shown = window.get();
    if (!shown || counter->load() != generation) return;
    task(*shown);
  });
}

void show_passing_failure(QuickAccessWindowModel& window, const WeakWindow& weak,
                          const std::shared_ptr<UiLoop>& loop,
                          const ErrorGeneration& error_generation, std::string message,
                          std::string_view stage, AfterErrorLine after) {
  // fetch_add returns the old value: from 4, this failure is number 5, and its timer clears the
  // line only while the counter still reads 5.
  const std::uint64_t generation = error_generation->fetch_add(1) + 1;
  show_failure(window, stage, std::move(message));
  if (!weak.get()) return;
  after_lifetime(weak, loop, error_generation, generation,
                 [after = std::move(after)](QuickAccessWindowModel& shown) {
                   shown.set_error_text("");
                   if (after) after(shown);
                 });
}

void show_action_error(const WeakWindow& window, const std::shared_ptr<UiLoop>& loop,
                       const ErrorGeneration& error_generation, std::string message,
                       std::string_view stage, AfterErrorLine after) {
  auto shown = window.get();
  if (!shown) return;
  show_passing_failure(*shown, window, loop, error_generation, std::move(message), stage,
                       std::move(after));
}

}  // namespace zavo::ui::shell
