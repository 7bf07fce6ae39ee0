#pragma once
// The simulated machine's displays: adapters with their sources and targets, the active paths
// (cloned ones included), each output's current mode and listed GDI modes, the monitors' device
// nodes with EDID bytes and container ids, the registry staging of GDI mode changes that a later
// apply takes in, the software device, and a stand-in for the outside indirect-display driver
// that exposes virtual monitors while the software device exists.
//
//   sim::Machine machine;                             // every machine has the display families
//   auto& displays = sim::attach_displays(machine);   // its model (attached once more: no harm)
//   displays.add_physical({...});                     // or displays.load_default()
//   displays.set_driver_connectors({{0, {1920, 1080, 60, 1}}});
//
// Faults: every call asks the machine's `faults()` first, under the operations below, one per
// call of each family (`k_display_config_query`, ...). A failing enum_settings answers FALSE; a
// failing change_settings answers the code as its DISP_CHANGE status. Finer misbehaviour goes
// through the hooks below.
//
// Polls: the driver's timing is counted in QueryDisplayConfig calls ("polls"), since every
// display read makes exactly one successful query.
//
// Thread safety: every family call may come from any thread. Set-up members are meant for the
// test's thread while no call is running.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/display_config.h"
#include "platform/input.h"
#include "platform/monitor_devices.h"
#include "platform/sim/faults.h"
#include "platform/software_devices.h"

namespace zavo::platform::sim {

// Fault operations of the three display families.
inline constexpr FaultOperation k_display_config_query{"display_config.query"};
inline constexpr FaultOperation k_display_config_get_buffer_sizes{
    "display_config.get_buffer_sizes"};
inline constexpr FaultOperation k_display_config_source_name{"display_config.source_name"};
inline constexpr FaultOperation k_display_config_target_name{"display_config.target_name"};
inline constexpr FaultOperation k_display_config_adapter_name{"display_config.adapter_name"};
inline constexpr FaultOperation k_display_config_set{"display_config.set"};
inline constexpr FaultOperation k_display_config_enum_settings{"display_config.enum_settings"};
inline constexpr FaultOperation k_display_config_change_settings{"display_config.change_settings"};
inline constexpr FaultOperation k_monitor_devices_get_class_devs{"monitor_devices.get_class_devs"};
inline constexpr FaultOperation k_monitor_devices_open_device_interface{
    "monitor_devices.open_device_interface"};
inline constexpr FaultOperation k_monitor_devices_interface_detail{
    "monitor_devices.interface_detail"};
inline constexpr FaultOperation k_monitor_devices_device_property{
    "monitor_devices.device_property"};
inline constexpr FaultOperation k_monitor_devices_instance_id{"monitor_devices.instance_id"};
inline constexpr FaultOperation k_monitor_devices_open_dev_reg_key{
    "monitor_devices.open_dev_reg_key"};
inline constexpr FaultOperation k_monitor_devices_query_value{"monitor_devices.query_value"};
inline constexpr FaultOperation k_software_devices_create{"software_devices.create"};

class Machine;
struct DisplayFamilies;

// One entry of a GDI mode list (EnumDisplaySettingsExW with a mode number).
struct SimMode {
  std::uint32_t width = 0;  // as the display is turned
  std::uint32_t height = 0;
  std::uint32_t frequency = 60;   // whole hertz
  std::uint32_t orientation = 0;  // DMDO_*
  std::uint32_t bits_per_pel = 32;
  Rational refresh{60, 1};  // what the path reports while this mode is set
};

// The mode a virtual monitor is exposed in.
struct SimVirtualMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_numerator = 60;
  std::uint32_t refresh_denominator = 1;
};

// What the driver stand-in does with one connector.
struct VirtualConnector {
  std::uint32_t connector = 0;
  SimVirtualMode mode;  // the wanted mode, listed among the monitor's modes
  // The mode the monitor first shows; the wanted mode when absent.
  std::optional<SimVirtualMode> initial_mode;
  enum class ModeSet {
    Apply,       // a mode change shows at once
    ApplyLater,  // shows after `apply_after_polls` polls
    NeverShows,  // accepted, but the monitor keeps its mode
    Reject,      // refused with `reject_status`
  } mode_set = ModeSet::Apply;
  std::uint32_t apply_after_polls = 0;
  std::int32_t reject_status = k_disp_change_badmode;
  // The monitor appears this many polls after the device is created.
  std::uint32_t appear_after_polls = 0;
  // Shares the GDI source of the monitor of this connector (a clone) instead of its own.
  std::optional<std::uint32_t> clone_of;
};

// One active path: a source (GDI device) driving a target (monitor).
struct SimOutput {
  // Source.
  AdapterId adapter;
  std::uint32_t source_id = 0;
  std::string gdi_name;      // "\\.\DISPLAY1"
  std::string adapter_path;  // adapter device path
  // Target and its monitor.
  std::uint32_t target_id = 0;
  std::uint32_t connector_instance = 0;
  std::string friendly_name;
  std::string monitor_path;        // the display id
  std::uint32_t active_width = 0;  // target mode active size (native, unturned)
  std::uint32_t active_height = 0;
  // Current mode.
  Point32 position;
  std::uint32_t pels_width = 0;  // desktop size, turned
  std::uint32_t pels_height = 0;
  std::uint32_t orientation = 0;
  std::uint32_t bits_per_pel = 32;
  std::uint32_t frequency = 60;
  Rational refresh{60, 1};
  std::vector<SimMode> modes;
  // Monitor device node.
  bool node_present = true;
  std::string instance_id;
  std::optional<std::vector<std::uint8_t>> edid;
  std::optional<DeviceProperty> container_id;
  // Driver stand-in bookkeeping, in polls: listed from `visible_from_poll` on, gone from
  // `gone_from_poll` on; a mode change that shows later; the device that owns the output.
  std::uint64_t visible_from_poll = 0;
  std::optional<std::uint64_t> gone_from_poll;
  std::optional<VirtualConnector> behaviour;
  std::optional<SimMode> pending_mode;
  std::uint64_t pending_from_poll = 0;
  SwDeviceHandle owner = 0;
  // Virtual outputs of the driver stand-in.
  bool is_virtual = false;
  std::uint32_t virtual_connector = 0;
};

// A physical display as a machine file or a test describes it.
struct PhysicalDisplayDescription {
  std::string name;         // friendly name
  std::string device_path;  // monitor device path; made up from the index when empty
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t native_width = 1920;
  std::uint32_t native_height = 1080;
  std::uint32_t width = 0;  // current mode, unturned; 0 = native
  std::uint32_t height = 0;
  std::uint32_t refresh_millihz = 60000;
  std::uint32_t rotation = 0;  // DMDO_*: 0, 1 (90), 2 (180), 3 (270)
  double width_mm = 527.0;
  double height_mm = 296.0;
  // The monitor's registry "EDID" value, kept as given (never repaired); an inner nothing: the
  // monitor has no EDID value. Left out: built from the native mode, refresh and size.
  std::optional<std::optional<std::vector<std::uint8_t>>> edid = std::nullopt;
  // The device instance id as Windows reports it; left out: one made up from the display.
  std::optional<std::string> instance_id = std::nullopt;
};

// How the software device's creation completes.
struct DeviceCreationScript {
  enum class Report {
    Created,            // the callback reports the device
    Failed,             // the callback reports `failure`
    InvalidInstanceId,  // the callback reports success with an unpaired surrogate as id
    Never,              // no callback
  } report = Report::Created;
  HResult failure = 0x80004005;  // E_FAIL
  Duration delay{};              // virtual time from SwDeviceCreate to the callback
  // After SwDeviceClose the virtual monitors go after this many polls; never when absent.
  std::optional<std::uint32_t> removal_after_polls = 0;
  // Windows lays the desktop out again as the virtual monitors arrive: when set, every physical
  // display moves by this offset at the device's creation, and stays there until moved back.
  std::optional<Point32> physical_shift;
};

// One recorded call.
struct DisplayCall {
  std::string call;    // "QueryDisplayConfig", "ChangeDisplaySettingsExW", "SwDeviceCreate", …
  std::string detail;  // the call's arguments as text
};

class DisplayModel {
 public:
  explicit DisplayModel(Machine& machine);
  ~DisplayModel();
  DisplayModel(const DisplayModel&) = delete;
  DisplayModel& operator=(const DisplayModel&) = delete;

  DisplayConfig& config();
  MonitorDevices& monitors();
  SoftwareDevices& software_devices();

  // --- set-up --------------------------------------------------------------------------------
  // Adds a physical display on the first adapter with its own source, a valid EDID built from
  // its size and the usual mode list; returns it for further changes.
  SimOutput& add_physical(const PhysicalDisplayDescription& display);
  // Adds a second target on the source of output `index` (a cloned output).
  SimOutput& add_clone(std::size_t index, const PhysicalDisplayDescription& display);
  // The built-in machine: a 27-inch 2560x1440 at 60 Hz at (0, 0) and a 24-inch 1920x1080 at
  // 60 Hz to its right.
  void load_default();
  // Adds a virtual monitor outside any device (one left behind by an earlier session).
  SimOutput& add_virtual(std::uint32_t connector, const SimVirtualMode& mode);
  // Every output, physical and virtual, in path order.
  std::vector<SimOutput>& outputs();
  SimOutput& output(std::size_t index);
  void remove_output(std::size_t index);

  // Called after QueryDisplayConfig has filled its records, to bend them (a bad mode index, a
  // zero active size, a topology that moves while it is read).
  void set_query_hook(std::function<void(std::vector<PathInfo>&, std::vector<ModeInfo>&)> hook);
  // Called after a successful SetDisplayConfig or GDI apply, to make it land differently.
  void set_after_apply_hook(std::function<void(DisplayModel&)> hook);

  // --- the driver stand-in -------------------------------------------------------------------
  // The connectors the driver exposes for a new device. By default the list set here; a
  // source set with `set_connector_source` (the session gate reader) replaces it.
  void set_driver_connectors(std::vector<VirtualConnector> connectors);
  void set_connector_source(std::function<std::vector<VirtualConnector>()> source);
  void set_device_creation(const DeviceCreationScript& script);
  // Scripts for the next creations, one each, before the one set above applies again.
  void queue_device_creation(const DeviceCreationScript& script);
  // True while a software device exists.
  bool device_exists();
  std::size_t devices_created();

  // --- inspection ----------------------------------------------------------------------------
  std::vector<DisplayCall> calls();
  std::size_t count_calls(std::string_view call);
  void clear_calls();
  // QueryDisplayConfig calls so far.
  std::uint64_t polls();
  // The bounding rectangle of every listed output's desktop (the virtual screen's metrics).
  VirtualScreen virtual_screen();
  // The listed outputs' desktop rectangles and their bounding rectangle, worked out once per
  // layout: again only after a poll or a change the model makes or hands out for (a reference
  // to its outputs counts as one).
  struct DesktopGeometry {
    std::vector<ScreenRect> monitors;  // path order
    ScreenRect bounds;                 // empty when nothing is listed
  };
  std::shared_ptr<const DesktopGeometry> desktop_geometry();
  // Every listed output's desktop rectangle, in path order; the primary sits at the origin.
  struct ListedDesktop {
    std::string monitor_path;
    ScreenRect rect;
    bool primary = false;
    std::string gdi_name;
  };
  std::vector<ListedDesktop> listed_desktops();

  struct State;

 private:
  std::shared_ptr<State> state_;  // shared with the clock's listener, which may outlive us
  std::unique_ptr<DisplayFamilies> families_;
};

// The machine's display model, its families published in every process's Platform.
DisplayModel& attach_displays(Machine& machine);

// A valid 128-byte EDID base block for a monitor of this native mode, refresh and size.
std::vector<std::uint8_t> build_edid(std::uint32_t width, std::uint32_t height,
                                     std::uint32_t refresh_millihz, double width_mm,
                                     double height_mm, std::uint32_t serial);

}  // namespace zavo::platform::sim
