#pragma once
// What the window shows about the size of a group's virtual display: the displays' usable
// physical sizes and the geometries of the target and the shared reference, built from the
// window's choices and forms and the display list (locked by the caller).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/overrides_store.h"
#include "controller/status.h"
#include "ui/model/quick_access_window_model.h"
#include "ui/shell/core/presenter_state.h"
#include "virtual_display/geometry.h"

namespace zavo::ui::shell {

// A geometry, none while the manual reference fields are not all filled in yet, or the message
// that says what is wrong.
using GeometryResult = Result<std::optional<virtual_display::DisplayGeometry>>;

// A display can be sized against only when both sides of its effective size are known.
bool has_physical_size(const controller::DisplayEntry& display);
// The display's effective size in millimetres, native pixels, no aspect ratio, its rotation.
virtual_display::DisplayGeometry display_geometry_of(const controller::DisplayEntry& display);
// The first display with this id, byte for byte.
const controller::DisplayEntry* find_display(const DisplayList& displays, std::string_view id);

// The rate a mirror group's virtual display is asked for: the target's refresh override, else
// its EDID's preferred rate, else its current one.
std::uint32_t mirror_refresh_millihz(const controller::DisplayEntry& target);

// "Target display physical size is unavailable; …" with the label in front.
std::string physical_size_unavailable(std::string_view label);

// The position of the chosen reference display: none for Manual, no choice, a mirror group whose
// target is the same display, or an id no display has.
std::optional<std::size_t> reference_display_index(const QuickAccessWindowModel& window,
                                                   const DisplayList& displays);
// The shared reference's geometry: the chosen display's, or the manual form's.
GeometryResult reference_display_geometry(const QuickAccessWindowModel& window,
                                          const DisplayList& displays);
// A stream-only screen's geometry from its form (the refresh is not checked here).
Result<virtual_display::DisplayGeometry> stream_screen_geometry(
    std::string_view width, std::string_view height, std::string_view diagonal,
    virtual_display::AspectRatio aspect_ratio, virtual_display::Rotation rotation);

// The selected group's sizing request from the window: the target (the stream-only form, or
// the chosen display at the rate its start will use), the shared reference and the strategy.
using GeometryOutcome = Result<std::optional<virtual_display::SizingRequest>>;
GeometryOutcome build_group_sizing_request(const QuickAccessWindowModel& window,
                                           const DisplayList& displays);
// The chosen target display's geometry.
Result<virtual_display::DisplayGeometry> target_display_geometry(
    const QuickAccessWindowModel& window, const DisplayList& displays);

// Writes `manual_reference_selected` and whether target and reference are usable
// (`geometry_inputs_ready`); the messages met on the way are not shown.
void check_geometry_inputs(QuickAccessWindowModel& window, const DisplayList& displays);
// The planned size and scale; with `main_view` also the main view's preview lines.
void show_geometry_preview(QuickAccessWindowModel& window,
                           const virtual_display::SizedVirtualMode& mode, bool main_view);
void reset_geometry_preview(QuickAccessWindowModel& window);
// Recomputes the selected group's geometry after an edit or before a save and shows the outcome.
void refresh_group_geometry(QuickAccessWindowModel& window, const DisplayList& displays);
// Shows a reference geometry in the manual reference form.
void fill_manual_reference_fields(QuickAccessWindowModel& window,
                                  const virtual_display::DisplayGeometry& geometry);

inline constexpr std::string_view k_preset_widths[] = {"1280", "1920", "2560", "3440", "3840",
                                                       "4096", "5120", "6016", "7680"};
inline constexpr std::string_view k_preset_heights[] = {"720",  "1080", "1440", "1600",
                                                        "2160", "2880", "3384", "4320"};

struct DimensionSuggestion {
  std::string suggestion;
  std::string completion;  // the characters the suggestion adds to what was typed
  friend bool operator==(const DimensionSuggestion&, const DimensionSuggestion&) = default;
};
// The one preset longer than the typed digits that begins with them.
std::optional<DimensionSuggestion> preset_suggestion(std::string_view text,
                                                     std::span<const std::string_view> presets);
// The preset for typed digits, or for an empty field the size the other one implies.
std::optional<DimensionSuggestion> dimension_suggestion(std::string_view text,
                                                        std::string_view other,
                                                        std::span<const std::string_view> presets,
                                                        std::uint32_t numerator,
                                                        std::uint32_t denominator);
// other × numerator ÷ denominator, halves up, when it is 1 to 16384.
std::optional<std::string> derived_dimension_text(std::string_view other, std::uint64_t numerator,
                                                  std::uint64_t denominator);
// The typed width and height as a reduced ratio ("16:9"; 8:5 reads "16:10").
std::optional<std::string> reduced_ratio_text(std::string_view width, std::string_view height);

// The stream-only form's two suggestion pairs, derived with the ratio width:height.
void push_stream_width_suggestion(QuickAccessWindowModel& window, std::uint32_t ratio_width,
                                  std::uint32_t ratio_height);
void push_stream_height_suggestion(QuickAccessWindowModel& window, std::uint32_t ratio_width,
                                   std::uint32_t ratio_height);

// Gives each display its refresh and size overrides (ids compared ignoring ASCII case) and the
// effective size that follows from them.
void apply_display_overrides(DisplayList& displays, const config::DisplayOverrides& overrides);

}  // namespace zavo::ui::shell
