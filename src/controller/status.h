#pragma once
// What the controller tells the UI: one update type, handed to the UI thread through a sink
// that never blocks. `ControllerStatus` is the status line; the builders below are every status
// the controller publishes, texts exact.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "controller/messages.h"
#include "mapping/session.h"
#include "virtual_display/geometry.h"

namespace zavo::controller {

enum class Headline : std::uint8_t { Stopped, Starting, Stopping, Running, Reconnecting, Degraded };

// "Stopped", "Starting", ...
std::string_view headline_text(Headline headline);

struct ControllerStatus {
  Headline headline = Headline::Stopped;
  std::string detail;
  std::string diagnostic;  // the full error text behind the detail; empty when there is none
  bool running = false;    // a run is active
  bool busy = false;       // a start or stop is in progress
  bool needs_attention = false;
  friend bool operator==(const ControllerStatus&, const ControllerStatus&) = default;
};

// A physical size in millimetres, known when both sides are.
struct EntryPhysicalSize {
  std::optional<double> width_mm;
  std::optional<double> height_mm;
  bool known() const { return width_mm && height_mm; }
  friend bool operator==(const EntryPhysicalSize&, const EntryPhysicalSize&) = default;
};

// One physical display as the UI holds it.
struct DisplayEntry {
  EntryPhysicalSize edid_physical_size;
  EntryPhysicalSize effective_physical_size;  // what sizing uses, overrides applied
  std::optional<double> diagonal_override;    // inches
  std::string id;
  std::string name;
  std::string summary;  // "Name · 1920×1080", with " · Primary" for the primary display
  std::optional<std::uint32_t> edid_refresh_millihz;
  std::optional<std::uint32_t> refresh_override_millihz;
  std::optional<virtual_display::AspectRatio> aspect_override;
  std::uint32_t native_width = 0;
  std::uint32_t native_height = 0;
  std::uint32_t current_refresh_millihz = 0;
  virtual_display::Rotation rotation = virtual_display::Rotation::Deg0;
  friend bool operator==(const DisplayEntry&, const DisplayEntry&) = default;
};

struct ControllerUpdate {
  struct Displays {
    std::vector<DisplayEntry> entries;
    friend bool operator==(const Displays&, const Displays&) = default;
  };
  using GroupReady = mapping::GroupReady;
  struct RendererRate {
    std::uint32_t group_id = 0;
    std::uint32_t frames_per_second = 0;  // at most 999
    friend bool operator==(const RendererRate&, const RendererRate&) = default;
  };
  struct SunshineStarted {
    std::string display_id;
    std::optional<std::string> error;
    std::optional<std::uint16_t> deployed_port;
    std::uint32_t group_id = 0;
    std::uint16_t requested_port = 0;
    // The port the UI shows: the deployed one when known, else the one asked for.
    std::uint16_t shown_port() const { return deployed_port.value_or(requested_port); }
    friend bool operator==(const SunshineStarted&, const SunshineStarted&) = default;
  };
  using Status = ControllerStatus;

  std::variant<Displays, GroupReady, RendererRate, SunshineStarted, Status> value;
  friend bool operator==(const ControllerUpdate&, const ControllerUpdate&) = default;
};

// The UI side's handles. The shell's sink posts each update as a task to the UI event loop and
// returns at once; it drops an update only while no UI loop object exists, and updates posted
// before the loop runs wait in its queue (the first display list comes then).
class UiUpdateSink {
 public:
  virtual ~UiUpdateSink() = default;
  // Never blocks and never fails its caller.
  virtual void publish(ControllerUpdate update) = 0;
};

void controller_publish_status(UiUpdateSink& sink, ControllerUpdate update);

// A renderer's rate, capped at 999 frames per second.
ControllerUpdate renderer_rate_update(std::uint32_t group_id, std::uint32_t frames_per_second);
// The worker's report as the UI gets it (without the run generation).
ControllerUpdate sunshine_started_update(ControllerMessage::SunshineStarted report);

// "Stopped" with `detail` and `diagnostic`, needing attention.
ControllerUpdate stopped_attention_status(std::string_view detail, std::string diagnostic);

// The desktop monitor failed to start.
ControllerStatus monitor_unavailable_status(std::string diagnostic);
// A start with a mirror group was refused for want of the desktop monitor.
ControllerStatus monitor_refused_start_status(std::string diagnostic);
// The streaming ports could not be reserved for a start.
ControllerStatus ports_unavailable_status(std::string diagnostic);
ControllerStatus manual_restart_failed_status(std::string diagnostic);
ControllerStatus starting_status();
ControllerStatus restarting_status();
// "Reconnect attempt N of 2".
ControllerStatus reconnecting_status(std::uint8_t attempt);
ControllerStatus running_status();
ControllerStatus start_failed_status(std::string diagnostic);
// Nothing runs and nothing went wrong: a cancelled start or a clean stop.
ControllerStatus idle_status();
ControllerStatus stopping_status();
ControllerStatus cleanup_failed_status(std::string diagnostic);
// A renderer ended with an error; `position` is the group's place in the run, from 1.
ControllerStatus output_stopped_status(std::size_t position, std::string renderer_error,
                                       std::optional<std::string> stop_error);
ControllerStatus reconnect_timed_out_status(std::string diagnostic);
// A running mapping whose renderers are being started again, with capture allowed or not.
ControllerStatus recovering_status(bool capture_allowed);
// A renderer that could not be started again; `position` is the group's place in the run.
ControllerStatus degraded_status(std::size_t position, std::string diagnostic);
ControllerStatus discovery_failed_status(std::string diagnostic);

}  // namespace zavo::controller
