/*
 * Turns the typed stream-only screen into a planned virtual mode and saves it with the selected
 * group. An edit refreshes the hints, checks the inputs and recomputes the preview without saving;
 * opening the page runs that same path before showing it. The save recomputes the preview first
 * and goes on only when it yields a mode, then captures the form into the draft and stores the
 * drafts.
 */
#include "ui/shell/pages/stream_screen_form.h"

#include <string>

#include "base/text.h"
#include "ui/shell/core/navigation.h"
#include "ui/shell/drafts/form_values.h"
#include "ui/shell/drafts/group_drafts.h"

namespace zavo::ui::shell {

namespace {

// Words for the chosen direction, used in the subtitle and the preview: index 2 gives "Portrait
// clockwise", while -1 or 4 gives "Unknown direction" instead of failing.
std::string direction_name(kind::Int index) {
  switch (index) {
    case 0:
      return "Landscape";
    case 1:
      return "Landscape flipped";
    case 2:
      return "Portrait clockwise";
    case 3:
      return "Portrait counter-clockwise";
    default:
      return "Unknown direction";
  }
}

}  // namespace

void refresh_stream_screen_hints(QuickAccessWindowModel& window) {
  const kind::Int index = window.stream_ratio_index();
  // Indexes 0 to 5 pick a listed ratio; anything else, such as -1, falls back to 16:10. The test
  // comes before the cast, which would turn -1 into a huge position.
  const AspectRatio ratio = index >= 0 && index <= 5 ? ratio_choice(static_cast<std::size_t>(index))
                                                     : AspectRatio{16, 10};
  push_stream_width_suggestion(window, ratio.width, ratio.height);
  push_stream_height_suggestion(window, ratio.width, ratio.height);
  window.set_stream_form_note(
      reduced_ratio_text(window.stream_width_text(), window.stream_height_text()).value_or(""));
}

std::optional<VirtualMode> refresh_stream_screen_preview(QuickAccessWindowModel& window,
                                                         const DisplayList& displays) {
  // Two layers of result: an error carries its own text, while a success can still be empty, which
  // is reported as missing reference measurements. Only after both tests is the double dereference
  // below valid.
  GeometryOutcome outcome = build_group_sizing_request(window, displays);
  if (!outcome) {
    window.set_stream_form_error(outcome.error());
    return std::nullopt;
  }
  if (!*outcome) {
    window.set_stream_form_error("Enter the reference display measurements");
    return std::nullopt;
  }
  auto sized = virtual_display::compute_virtual_mode(**outcome);
  if (!sized) {
    window.set_stream_form_error(sized.error().message());
    return std::nullopt;
  }
  auto refresh = parse_refresh_millihz(window.stream_refresh_text());
  if (!refresh) {
    window.set_stream_form_error(refresh.error());
    return std::nullopt;
  }
  // The size comes from the sizing computation and the refresh from the typed text in millihertz;
  // the pair can still be refused here though each part passed alone.
  auto mode = virtual_display::virtual_mode_from_millihz(sized->width, sized->height, *refresh);
  if (!mode) {
    window.set_stream_form_error(mode.error());
    return std::nullopt;
  }
  // Reached only when every step passed. The early returns above write just the error text, so the
  // title and preview texts are set only from a valid mode.
  window.set_stream_form_error("");
  const std::string resolution = to_decimal(mode->width) + " × " + to_decimal(mode->height);
  const std::string ratio =
      reduced_ratio_text(to_decimal(mode->width), to_decimal(mode->height)).value_or("");
  const std::string direction = direction_name(window.stream_direction_index());
  const std::string typed_refresh = window.stream_refresh_text();
  window.set_stream_form_title(resolution);
  // The refresh is shown as typed, not as parsed: with "60" and direction index 0 the preview line
  // below reads "Stream only · Landscape · 60 Hz".
  window.set_stream_form_subtitle(typed_refresh + " Hz · " + ratio + " · " + direction);
  window.set_geometry_ready(true);
  window.set_preview_resolution_text(resolution);
  window.set_preview_mode_text("Stream only · " + direction + " · " + typed_refresh + " Hz");
  return *mode;
}

void handle_stream_screen_edited(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  refresh_stream_screen_hints(*shown);
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  check_geometry_inputs(*shown, metadata->entries);
  // Runs last, so its error text and ready flag stand over whatever the input check left. The
  // returned mode is not needed, since an edit saves nothing.
  refresh_stream_screen_preview(*shown, metadata->entries);
}

// The page opens showing its hints, checks and preview as an edit would leave them.
void handle_open_stream_screen_page(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  handle_stream_screen_edited(window, context);
  shown->set_current_page(static_cast<kind::Int>(QuickAccessPage::StreamOnlyScreen));
  schedule_flyout_refresh(window, context);
}

void handle_save_stream_screen(const WeakWindow& window, const UiHandlerContext& context) {
  auto shown = window.get();
  if (!shown) return;
  auto metadata = lock_display_metadata(*context.state.display_metadata);
  // An invalid screen ends the save here, with the reason already in the form's error line and the
  // draft untouched. The metadata lock is held on through the save, so the check and the save see
  // the same displays.
  if (!refresh_stream_screen_preview(*shown, metadata->entries)) return;
  auto drafts = lock_group_drafts(*context.state.group_drafts);
  const std::size_t selected = selected_position(context.state);
  capture_group_form(*shown, metadata->entries, drafts->drafts, selected, context.sampling_default);
  push_group_strip(*shown, drafts->drafts, selected);
  if (auto saved = save_group_drafts(*shown, metadata->entries, drafts->drafts, selected, context);
      saved) {
    shown->set_current_page(static_cast<kind::Int>(QuickAccessPage::MainView));
    schedule_flyout_refresh(window, context);
  } else {
    // Reported before the config error text is read below, so the form copies the text as it
    // stands after this failure.
    show_group_save_failure(*shown, context, saved.error());
    // The page stays open: its own error line says why the save did not happen.
    shown->set_stream_form_error(shown->config_error_text());
  }
}

}  // namespace zavo::ui::shell
