/*
 * Keeps the simulated outputs in one State and derives from it the paths, modes, monitors and
 * desktop geometry that the display families report. Outputs carry poll numbers at which a pending
 * mode takes effect or the output disappears, and settle carries those out. Device-creation
 * callbacks wait as deliveries with a due time; either an advance of the clock or a timer thread
 * collects them under the mutex and runs them after releasing it. The mutex is recursive because
 * members such as add_clone call other locking members. References and pointers to outputs point
 * into a vector, so adding or removing an output can invalidate them.
 */
#include "platform/sim/display_model.h"

#include <algorithm>
#include <numeric>

#include "base/text.h"
#include "platform/sim/display_state.h"
#include "platform/sim/machine.h"

namespace zavo::platform::sim {
namespace {

// Physical and virtual sources are numbered by separate counters, so a source id alone may be
// ambiguous; the lookups therefore compare the adapter as well.
constexpr AdapterId k_physical_adapter{0x1000, 0};
constexpr AdapterId k_virtual_adapter{0x2000, 0};
constexpr const char* k_physical_adapter_path =
    "\\\\?\\PCI#VEN_1AF4&DEV_1050&SUBSYS_11001AF4&REV_01#3&13c0b0c5&0&10#"
    "{5b45201d-f2f2-4f3b-85bb-30ff1f953599}";
constexpr const char* k_virtual_adapter_path =
    "\\\\?\\SWD#ZAVO#VirtualDisplay-01#{5b45201d-f2f2-4f3b-85bb-30ff1f953599}";
constexpr const char* k_monitor_interface_suffix = "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
constexpr const char16_t k_created_instance_id[] = u"SWD\\ZAVO\\VirtualDisplay-01";
// 0xD800 is a high surrogate with no low surrogate after it, which makes this text invalid UTF-16
// while still properly terminated.
constexpr const char16_t k_invalid_instance_id[] = {0xD800, u'X', 0};

// Brings a refresh rate to lowest terms: 59940/1000 has the divisor 20 and becomes 2997/50. A zero
// denominator is handed back unchanged.
Rational reduced(std::uint32_t numerator, std::uint32_t denominator) {
  if (denominator == 0) return {numerator, denominator};
  const std::uint32_t divisor = std::gcd(numerator, denominator);
  return divisor == 0 ? Rational{numerator, denominator}
                      : Rational{numerator / divisor, denominator / divisor};
}

// Adding half the denominator rounds to the nearest whole number: 2997/50 gives (2997 + 25) / 50 =
// 60. The sum is made in 64 bits so that a large numerator does not wrap; a zero denominator gives
// 0.
std::uint32_t whole_hertz(Rational refresh) {
  if (refresh.denominator == 0) return 0;
  return static_cast<std::uint32_t>((std::uint64_t{refresh.numerator} + refresh.denominator / 2) /
                                    refresh.denominator);
}

// The connector number is mixed into the first field, so a connector gets the same container id
// each time and different connectors get different ones: connector 1 turns 0x67453031 into
// 0x67453030.
DeviceProperty connector_container_id(std::uint32_t connector) {
  const Guid guid{
      0x67453031u ^ connector, 0x7BA9, 0x4D45, {0x8F, 0x0B, 0x72, 0x1D, 0xB4, 0x61, 0x62, 0x42}};
  const auto bytes = guid_bytes(guid);
  return DeviceProperty{k_devprop_type_guid, {bytes.begin(), bytes.end()}};
}

// Orientations count quarter turns; an odd number of them exchanges width and height.
bool swapped(std::uint32_t orientation) {
  return orientation == 1 || orientation == 3;
}

std::uint32_t path_rotation(std::uint32_t orientation) {
  switch (orientation) {
    case 1:
      return k_path_rotation_90;
    case 2:
      return k_path_rotation_180;
    case 3:
      return k_path_rotation_270;
    default:
      return k_path_rotation_identity;
  }
}

using State = DisplayModel::State;
using Lock = std::lock_guard<std::recursive_mutex>;

}  // namespace

// Expects the mutex to be held. A mode pending from poll 5 is applied by the first settle that
// sees polls at 5 or more. The erase moves later outputs down, so SimOutput pointers found before
// this call must not be used after it.
void DisplayModel::State::settle() {
  for (SimOutput& o : outputs) {
    if (o.pending_mode && polls >= o.pending_from_poll) {
      apply_listed(o, *o.pending_mode);
      o.pending_mode.reset();
    }
  }
  std::erase_if(outputs,
                [&](const SimOutput& o) { return o.gone_from_poll && polls >= *o.gone_from_poll; });
}

// A physical output keeps the active size add_physical gave it, its native one, whatever desktop
// mode is set; a virtual output has no fixed panel, so its active size follows the mode. The
// position is left alone.
void DisplayModel::State::apply_listed(SimOutput& o, const SimMode& mode) {
  o.pels_width = mode.width;
  o.pels_height = mode.height;
  o.frequency = mode.frequency;
  o.orientation = mode.orientation;
  o.bits_per_pel = mode.bits_per_pel;
  o.refresh = mode.refresh;
  if (o.is_virtual) {
    o.active_width = mode.width;
    o.active_height = mode.height;
  }
}

// Clones share a GDI name, so this yields the first visible one; sharing_source finds the rest.
// The pointer is valid only while the outputs vector is not changed.
SimOutput* DisplayModel::State::find_gdi(std::string_view device) {
  for (SimOutput& o : outputs)
    if (visible(o) && ascii_iequals(o.gdi_name, device)) return &o;
  return nullptr;
}

// The result includes the given output itself when it is visible.
std::vector<SimOutput*> DisplayModel::State::sharing_source(const SimOutput& source) {
  std::vector<SimOutput*> out;
  for (SimOutput& o : outputs)
    if (visible(o) && o.adapter == source.adapter && o.source_id == source.source_id)
      out.push_back(&o);
  return out;
}

// Builds the tables as they stand at `poll`, which need not be the current count. Outputs on the
// same source share one source mode, while each path has its own target mode: two clones A and B
// give the modes source, target A, target B, with both paths at source index 0 and target indices
// 1 and 2.
void DisplayModel::State::build(std::vector<PathInfo>& paths, std::vector<ModeInfo>& modes,
                                std::uint64_t poll) {
  paths.clear();
  modes.clear();
  struct SourceIndex {
    AdapterId adapter;
    std::uint32_t id;
    std::uint32_t index;
  };
  std::vector<SourceIndex> sources;
  for (const SimOutput& o : outputs) {
    if (!visible_at(o, poll)) continue;
    PathInfo path;
    path.source.adapter_id = o.adapter;
    path.source.id = o.source_id;
    path.source.status_flags = 1;
    auto known = std::find_if(sources.begin(), sources.end(), [&](const SourceIndex& s) {
      return s.adapter == o.adapter && s.id == o.source_id;
    });
    if (known == sources.end()) {
      ModeInfo source;
      source.info_type = k_mode_info_type_source;
      source.id = o.source_id;
      source.adapter_id = o.adapter;
      source.source_width = o.pels_width;
      source.source_height = o.pels_height;
      source.source_pixel_format = 4;
      source.source_position = o.position;
      // The index is taken before the push below, when the size of the list is still the position
      // the new entry will get.
      sources.push_back({o.adapter, o.source_id, static_cast<std::uint32_t>(modes.size())});
      path.source.mode_info_idx = static_cast<std::uint32_t>(modes.size());
      modes.push_back(source);
    } else {
      path.source.mode_info_idx = known->index;
    }
    ModeInfo target;
    target.info_type = k_mode_info_type_target;
    target.id = o.target_id;
    target.adapter_id = o.adapter;
    // The target carries the panel's active size and the source the desktop size, so a 2560x1440
    // panel set to 1920x1080 reports both.
    target.target_active_width = o.active_width;
    target.target_active_height = o.active_height;
    path.target.adapter_id = o.adapter;
    path.target.id = o.target_id;
    path.target.mode_info_idx = static_cast<std::uint32_t>(modes.size());
    path.target.output_technology = o.is_virtual ? 0xFFFFFFFFu : 10;
    path.target.rotation = path_rotation(o.orientation);
    path.target.scaling = 1;
    path.target.refresh_rate = o.refresh;
    path.target.target_available = 1;
    path.target.status_flags = 1;
    path.flags = 1;  // DISPLAYCONFIG_PATH_ACTIVE
    modes.push_back(target);
    paths.push_back(path);
  }
}

SimOutput* DisplayModel::State::find_target(AdapterId adapter, std::uint32_t id) {
  for (SimOutput& o : outputs)
    if (visible(o) && o.adapter == adapter && o.target_id == id) return &o;
  return nullptr;
}

SimOutput* DisplayModel::State::find_source(AdapterId adapter, std::uint32_t id) {
  for (SimOutput& o : outputs)
    if (visible(o) && o.adapter == adapter && o.source_id == id) return &o;
  return nullptr;
}

// Asks more than the other lookups: an output that is visible but whose device node is not present
// is not found.
SimOutput* DisplayModel::State::find_monitor(std::string_view path) {
  for (SimOutput& o : outputs)
    if (visible(o) && o.node_present && ascii_iequals(o.monitor_path, path)) return &o;
  return nullptr;
}

// Counts outputs whether visible or not, so a newcomer is not placed over a hidden one. It starts
// from 0, so the result is never negative; the two built-in displays give 2560 + 1920 = 4480.
std::int32_t DisplayModel::State::right_edge() const {
  std::int32_t right = 0;
  for (const SimOutput& o : outputs)
    right = std::max(right, o.position.x + static_cast<std::int32_t>(o.pels_width));
  return right;
}

// Builds the output and uses up target, display and source numbers, but does not add it to the
// list; that is left to the caller, and right_edge below relies on the new output not being there
// yet.
SimOutput DisplayModel::State::make_virtual(const VirtualConnector& connector,
                                            SwDeviceHandle owner) {
  SimOutput o;
  o.is_virtual = true;
  o.virtual_connector = connector.connector;
  o.adapter = k_virtual_adapter;
  o.adapter_path = k_virtual_adapter_path;
  // The target counter is shared with physical outputs, which keeps the number in the UID distinct
  // across both kinds.
  o.target_id = 0x2100 + next_target++;
  o.connector_instance = 0;
  o.friendly_name = "ZAVO Virtual Display";
  const std::string uid = to_decimal(std::uint32_t{0x100} + o.target_id);
  o.monitor_path = "\\\\?\\DISPLAY#ZVD0001#1&2bd0c1f8&0&UID" + uid + k_monitor_interface_suffix;
  o.instance_id = "DISPLAY\\ZVD0001\\1&2bd0c1f8&0&UID" + uid;
  o.container_id = connector_container_id(connector.connector);
  // The connector may start in a mode other than its main one; that mode sets the output's state
  // and its EDID, while the main mode still comes first in the list.
  const SimVirtualMode shown = connector.initial_mode.value_or(connector.mode);
  auto listed = [](const SimVirtualMode& m) {
    const Rational refresh = reduced(m.refresh_numerator, m.refresh_denominator);
    return SimMode{m.width, m.height, whole_hertz(refresh), 0, 32, refresh};
  };
  o.modes = {listed(connector.mode)};
  if (!(shown.width == connector.mode.width && shown.height == connector.mode.height &&
        shown.refresh_numerator == connector.mode.refresh_numerator &&
        shown.refresh_denominator == connector.mode.refresh_denominator))
    o.modes.push_back(listed(shown));
  o.modes.push_back({1920, 1080, 60, 0, 32, {60, 1}});
  o.modes.push_back({1280, 720, 60, 0, 32, {60, 1}});
  // Needs is_virtual set above, since apply_listed fills in the active size only for virtual
  // outputs.
  apply_listed(o, listed(shown));
  // The refresh is passed in thousandths of a hertz: 60/1 gives 60000, multiplied in 64 bits, with
  // the denominator held to at least 1 against division by zero. The physical size assumes 96
  // pixels per inch, so 1920 pixels become 508 mm.
  o.edid = build_edid(shown.width, shown.height,
                      static_cast<std::uint32_t>(std::uint64_t{shown.refresh_numerator} * 1000 /
                                                 std::max(1u, shown.refresh_denominator)),
                      shown.width * 25.4 / 96.0, shown.height * 25.4 / 96.0, o.target_id);
  o.position = {right_edge(), 0};
  o.gdi_name = "\\\\.\\DISPLAY" + to_decimal(next_display_number++);
  o.source_id = next_virtual_source++;
  // A clone takes over the name, source and position of its original, replacing those just
  // assigned. The original has to be in the list already; if it is not found, the output keeps its
  // own values and stands as a separate desktop.
  if (connector.clone_of) {
    for (const SimOutput& other : outputs) {
      if (other.is_virtual && other.virtual_connector == *connector.clone_of) {
        o.gdi_name = other.gdi_name;
        o.source_id = other.source_id;
        o.position = other.position;
        break;
      }
    }
  }
  o.behaviour = connector;
  o.owner = owner;
  return o;
}

// Only moves due deliveries out of the queue, so each is collected once even when several timers
// wake together. The caller holds the mutex here and passes the result to run_deliveries after
// releasing it.
void DisplayModel::State::deliver_due(std::vector<Delivery>& out) {
  const Instant now = time.clock().now();
  for (auto it = deliveries.begin(); it != deliveries.end();) {
    if (it->due <= now) {
      out.push_back(*it);
      it = deliveries.erase(it);
    } else {
      ++it;
    }
  }
}

void DisplayModel::State::schedule(const Delivery& delivery) {
  deliveries.push_back(delivery);
  // With a virtual clock no thread is needed: the advance handler registered in the constructor
  // collects the delivery.
  if (time.virtual_clock() != nullptr) return;
  // A closed device takes its pending callbacks with it; the timer then finds nothing due.
  auto timer = NamedThread::spawn("zavo-sim-device-callback", [this, due = delivery.due] {
    time.clock().sleep_until(due);
    std::vector<Delivery> now;
    {
      std::lock_guard<std::recursive_mutex> held(mutex);
      deliver_due(now);
    }
    run_deliveries(*this, now);
  });
  // Without a thread the callback never comes, as from a driver that does not answer; the
  // device's creation wait is bounded.
  if (timer) timers.push_back(std::move(*timer));
}

// Takes each callback from Pending through Running to Done. The phase changes happen under the
// mutex, but this function does not hold it during the callback itself, so callback code that
// waits on another thread using the model does not block that thread.
void run_deliveries(DisplayModel::State& state, const std::vector<Delivery>& due) {
  using Phase = DisplayModel::State::CreationCallback::Phase;
  for (const Delivery& d : due) {
    {
      std::lock_guard<std::recursive_mutex> held(state.mutex);
      auto it = state.callbacks.find(d.handle);
      // An entry that was removed, or that is no longer pending, is skipped without calling back.
      if (it == state.callbacks.end() || it->second.phase != Phase::Pending) continue;
      it->second.phase = Phase::Running;
    }
    switch (d.report) {
      case DeviceCreationScript::Report::Created:
        // A result of 0 is S_OK and comes with an instance id; the failure case passes its code
        // and no id.
        d.callback(d.handle, 0, d.context, k_created_instance_id);
        break;
      case DeviceCreationScript::Report::Failed:
        d.callback(d.handle, d.failure, d.context, nullptr);
        break;
      case DeviceCreationScript::Report::InvalidInstanceId:
        d.callback(d.handle, 0, d.context, k_invalid_instance_id);
        break;
      // Nothing is called, yet the phase still moves on to Done below.
      case DeviceCreationScript::Report::Never:
        break;
    }
    {
      std::lock_guard<std::recursive_mutex> held(state.mutex);
      // Looked up afresh because the entry may have been erased while the mutex was free, which
      // would leave the earlier iterator dangling.
      auto it = state.callbacks.find(d.handle);
      if (it != state.callbacks.end()) it->second.phase = Phase::Done;
    }
    state.callback_finished.notify_all();
  }
}

DisplayModel::DisplayModel(Machine& machine)
    : state_(std::make_shared<State>(machine.time(), machine.faults())) {
  families_ = std::make_unique<DisplayFamilies>(
      DisplayFamilies{make_sim_display_config(*state_, *this), make_sim_monitor_devices(*state_),
                      make_sim_software_devices(*state_)});
  // The clock's handler holds only a weak reference, so it does not keep the state alive; once the
  // state is gone the lock fails and the handler does nothing.
  std::weak_ptr<State> weak = state_;
  machine.time().on_advance([weak] {
    auto state = weak.lock();
    if (!state) return;
    std::vector<Delivery> due;
    {
      Lock held(state->mutex);
      state->deliver_due(due);
    }
    run_deliveries(*state, due);
  });
}

DisplayModel::~DisplayModel() = default;

DisplayConfig& DisplayModel::config() {
  return *families_->config;
}
MonitorDevices& DisplayModel::monitors() {
  return *families_->monitors;
}
SoftwareDevices& DisplayModel::software_devices() {
  return *families_->software;
}

// The reference returned points into the outputs vector and may dangle after the next output is
// added.
SimOutput& DisplayModel::add_physical(const PhysicalDisplayDescription& display) {
  Lock held(state_->mutex);
  state_->changed();
  State& s = *state_;
  SimOutput o;
  const std::uint32_t number = s.next_display_number++;
  o.adapter = k_physical_adapter;
  o.adapter_path = k_physical_adapter_path;
  o.source_id = s.next_physical_source++;
  o.target_id = 0x1100 + s.next_target++;
  o.gdi_name = "\\\\.\\DISPLAY" + to_decimal(number);
  o.connector_instance = number - 1;
  o.friendly_name = display.name;
  // The number counts displays and the UID follows the target: display 1 with target 0x1100 (4352)
  // gets model ZVS1001 and UID8704.
  const std::string uid = to_decimal(std::uint32_t{4352} + o.target_id);
  const std::string model = "ZVS" + to_decimal(std::uint32_t{1000} + number);
  o.monitor_path = display.device_path.empty() ? "\\\\?\\DISPLAY#" + model + "#5&1a2b3c4d&0&UID" +
                                                     uid + k_monitor_interface_suffix
                                               : display.device_path;
  o.instance_id =
      display.instance_id ? *display.instance_id : "DISPLAY\\" + model + "\\5&1a2b3c4d&0&UID" + uid;
  o.active_width = display.native_width;
  o.active_height = display.native_height;
  // An outer optional that is set is taken as given, even when it says the monitor has no EDID;
  // only a missing one makes the sim build its own.
  o.edid = display.edid
               ? *display.edid
               : build_edid(display.native_width, display.native_height, display.refresh_millihz,
                            display.width_mm, display.height_mm, o.target_id);

  const Rational refresh = reduced(display.refresh_millihz, 1000);
  const std::uint32_t hertz = whole_hertz(refresh);
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {display.native_width, display.native_height},
      {2560, 1440},
      {1920, 1200},
      {1920, 1080},
      {1680, 1050},
      {1600, 900},
      {1280, 1024},
      {1280, 720},
      {1024, 768},
      {800, 600}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
  // Keeps the sizes that fit the panel, native first and without repeats. For a 1920x1080 panel,
  // 2560x1440 and 1920x1200 are dropped, the second 1920x1080 is a duplicate, and seven sizes
  // remain.
  for (auto size : sizes) {
    if (size.first > display.native_width || size.second > display.native_height) continue;
    if (std::find(listed.begin(), listed.end(), size) == listed.end()) listed.push_back(size);
  }
  // A current side of 0 means the native one.
  const std::uint32_t current_w = display.width != 0 ? display.width : display.native_width;
  const std::uint32_t current_h = display.height != 0 ? display.height : display.native_height;
  // The current size joins the list even when it is not a standard one, so that the mode in use is
  // among those listed.
  if (std::find(listed.begin(), listed.end(), std::pair{current_w, current_h}) == listed.end())
    listed.emplace_back(current_w, current_h);
  // Each size is listed in all four orientations, and once more at 60 Hz if the panel's rounded
  // rate differs: seven sizes give 28 modes at 60 Hz and 56 at 144 Hz. A 59.94 Hz panel rounds to
  // 60 and gets no extra entries.
  for (std::uint32_t orientation = 0; orientation < 4; ++orientation) {
    for (auto [w, h] : listed) {
      const std::uint32_t mw = swapped(orientation) ? h : w;
      const std::uint32_t mh = swapped(orientation) ? w : h;
      o.modes.push_back({mw, mh, hertz, orientation, 32, refresh});
      if (hertz != 60) o.modes.push_back({mw, mh, 60, orientation, 32, {60, 1}});
    }
  }
  o.position = {display.x, display.y};
  // The current size is given unrotated, so 1920x1080 with rotation 1 becomes a desktop of
  // 1080x1920; the active size above stays unrotated.
  o.pels_width = swapped(display.rotation) ? current_h : current_w;
  o.pels_height = swapped(display.rotation) ? current_w : current_h;
  o.orientation = display.rotation & 3;
  o.frequency = hertz;
  o.refresh = refresh;
  s.outputs.push_back(std::move(o));
  return s.outputs.back();
}

SimOutput& DisplayModel::add_clone(std::size_t index, const PhysicalDisplayDescription& display) {
  Lock held(state_->mutex);
  state_->changed();
  // A copy rather than a reference, because add_physical may reallocate the vector. An index out
  // of range throws here, before anything is added.
  const SimOutput source = state_->outputs.at(index);
  SimOutput& clone = add_physical(display);
  clone.source_id = source.source_id;
  clone.gdi_name = source.gdi_name;
  clone.position = source.position;
  clone.pels_width = source.pels_width;
  clone.pels_height = source.pels_height;
  // Gives back the source id add_physical used up, since the clone shares its original's. The
  // display number is not returned, so the next display's name skips one.
  --state_->next_physical_source;
  return clone;
}

void DisplayModel::load_default() {
  add_physical({"Sim Display 27", "", 0, 0, 2560, 1440, 0, 0, 60000, 0, 597.0, 336.0});
  // Starts at x = 2560, where the first display ends, so the two lie side by side; the zeros after
  // the native size select the native mode.
  add_physical({"Sim Display 24", "", 2560, 0, 1920, 1080, 0, 0, 60000, 0, 531.0, 299.0});
}

SimOutput& DisplayModel::add_virtual(std::uint32_t connector, const SimVirtualMode& mode) {
  Lock held(state_->mutex);
  state_->changed();
  VirtualConnector c;
  c.connector = connector;
  c.mode = mode;
  // Owner 0 stands in place of a software device handle, as this output is added directly.
  state_->outputs.push_back(state_->make_virtual(c, 0));
  return state_->outputs.back();
}

std::vector<SimOutput>& DisplayModel::outputs() {
  Lock held(state_->mutex);
  // Called before the reference is handed out because writes made through it afterwards are not
  // seen here; fetch the outputs anew for later edits rather than keeping the reference.
  state_->changed();
  return state_->outputs;
}
SimOutput& DisplayModel::output(std::size_t index) {
  Lock held(state_->mutex);
  state_->changed();
  return state_->outputs.at(index);
}
void DisplayModel::remove_output(std::size_t index) {
  Lock held(state_->mutex);
  state_->changed();
  // The index must name an existing output; those behind it move down by one.
  state_->outputs.erase(state_->outputs.begin() + static_cast<std::ptrdiff_t>(index));
}

void DisplayModel::set_query_hook(
    std::function<void(std::vector<PathInfo>&, std::vector<ModeInfo>&)> hook) {
  Lock held(state_->mutex);
  state_->query_hook = std::move(hook);
}
void DisplayModel::set_after_apply_hook(std::function<void(DisplayModel&)> hook) {
  Lock held(state_->mutex);
  state_->after_apply_hook = std::move(hook);
}
void DisplayModel::set_driver_connectors(std::vector<VirtualConnector> connectors) {
  Lock held(state_->mutex);
  state_->driver_connectors = std::move(connectors);
}
void DisplayModel::set_connector_source(std::function<std::vector<VirtualConnector>()> source) {
  Lock held(state_->mutex);
  state_->connector_source = std::move(source);
}
void DisplayModel::set_device_creation(const DeviceCreationScript& script) {
  Lock held(state_->mutex);
  state_->creation = script;
}
void DisplayModel::queue_device_creation(const DeviceCreationScript& script) {
  Lock held(state_->mutex);
  state_->queued_creations.push_back(script);
}
bool DisplayModel::device_exists() {
  Lock held(state_->mutex);
  return !state_->devices.empty();
}
std::size_t DisplayModel::devices_created() {
  Lock held(state_->mutex);
  return state_->devices_created;
}
std::vector<DisplayCall> DisplayModel::calls() {
  Lock held(state_->mutex);
  // Returns a copy, so the caller can read it without the lock while further calls are recorded.
  return state_->calls;
}
std::size_t DisplayModel::count_calls(std::string_view call) {
  Lock held(state_->mutex);
  return static_cast<std::size_t>(
      std::count_if(state_->calls.begin(), state_->calls.end(),
                    [&](const DisplayCall& c) { return c.call == call; }));
}
void DisplayModel::clear_calls() {
  Lock held(state_->mutex);
  state_->calls.clear();
}
std::uint64_t DisplayModel::polls() {
  Lock held(state_->mutex);
  return state_->polls;
}

std::vector<DisplayModel::ListedDesktop> DisplayModel::listed_desktops() {
  Lock held(state_->mutex);
  std::vector<ListedDesktop> listed;
  for (const SimOutput& o : state_->outputs) {
    if (!state_->visible(o)) continue;
    const ScreenRect rect{o.position.x, o.position.y,
                          o.position.x + static_cast<std::int32_t>(o.pels_width),
                          o.position.y + static_cast<std::int32_t>(o.pels_height)};
    // The output at the origin is reported as primary; a clone of it shares the position and is
    // marked so too.
    listed.push_back({o.monitor_path, rect, o.position.x == 0 && o.position.y == 0, o.gdi_name});
  }
  return listed;
}

std::shared_ptr<const DisplayModel::DesktopGeometry> DisplayModel::desktop_geometry() {
  Lock held(state_->mutex);
  State& s = *state_;
  // The cache holds only while both the revision and the poll count are unchanged, because outputs
  // may also appear, vanish or change mode as polls pass. A rebuild makes a new object, so
  // geometry a caller still holds does not change.
  if (s.geometry && s.geometry_revision == s.revision && s.geometry_polls == s.polls) {
    return s.geometry;
  }
  auto geometry = std::make_shared<DesktopGeometry>();
  for (const SimOutput& o : s.outputs) {
    if (!s.visible(o)) continue;
    const ScreenRect rect{o.position.x, o.position.y,
                          o.position.x + static_cast<std::int32_t>(o.pels_width),
                          o.position.y + static_cast<std::int32_t>(o.pels_height)};
    ScreenRect& bounds = geometry->bounds;
    // The first rectangle sets the bounds outright; merging it with the default zeros would pull a
    // desktop lying wholly right of the origin back to 0.
    if (geometry->monitors.empty()) {
      bounds = rect;
    } else {
      bounds.left = std::min(bounds.left, rect.left);
      bounds.top = std::min(bounds.top, rect.top);
      bounds.right = std::max(bounds.right, rect.right);
      bounds.bottom = std::max(bounds.bottom, rect.bottom);
    }
    geometry->monitors.push_back(rect);
  }
  s.geometry = std::move(geometry);
  s.geometry_revision = s.revision;
  s.geometry_polls = s.polls;
  return s.geometry;
}

VirtualScreen DisplayModel::virtual_screen() {
  // Copies the bounds, as the shared geometry may be released at the end of this statement. The
  // built-in displays give 0, 0 and 4480 by 1440; with no visible output all four values are 0.
  const ScreenRect bounds = desktop_geometry()->bounds;
  return {bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top};
}

DisplayModel& attach_displays(Machine& machine) {
  DisplayModel& model = machine.extension<DisplayModel>();
  // The families belong to the model and are attached by address, so the model has to live as long
  // as the machine uses them.
  machine.attach_family(&Platform::display_config, &model.config());
  machine.attach_family(&Platform::monitor_devices, &model.monitors());
  machine.attach_family(&Platform::software_devices, &model.software_devices());
  return model;
}

}  // namespace zavo::platform::sim
