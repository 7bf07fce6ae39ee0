#include "platform/sim/display_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "base/text.h"
#include "platform/sim/machine.h"

namespace zavo::platform::sim {
namespace {

constexpr AdapterId k_physical_adapter{0x1000, 0};
constexpr AdapterId k_virtual_adapter{0x2000, 0};
constexpr const char* k_physical_adapter_path =
    "\\\\?\\PCI#VEN_1AF4&DEV_1050&SUBSYS_11001AF4&REV_01#3&13c0b0c5&0&10#"
    "{5b45201d-f2f2-4f3b-85bb-30ff1f953599}";
constexpr const char* k_virtual_adapter_path =
    "\\\\?\\SWD#ZAVO#VirtualDisplay-01#{5b45201d-f2f2-4f3b-85bb-30ff1f953599}";
constexpr const char* k_monitor_interface_suffix = "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
constexpr const char16_t k_created_instance_id[] = u"SWD\\ZAVO\\VirtualDisplay-01";
constexpr const char16_t k_invalid_instance_id[] = {0xD800, u'X', 0};

constexpr Win32Error k_error_no_such_device_interface = 0xE000020B;
constexpr std::int32_t k_disp_change_badparam = -5;
constexpr std::uint32_t k_current_fields = k_dm_position | k_dm_bitsperpel | k_dm_pelswidth |
                                           k_dm_pelsheight | k_dm_displayfrequency |
                                           k_dm_display_orientation | 0x200000;

Rational reduced(std::uint32_t numerator, std::uint32_t denominator) {
  if (denominator == 0) return {numerator, denominator};
  const std::uint32_t divisor = std::gcd(numerator, denominator);
  return divisor == 0 ? Rational{numerator, denominator}
                      : Rational{numerator / divisor, denominator / divisor};
}

std::uint32_t whole_hertz(Rational refresh) {
  if (refresh.denominator == 0) return 0;
  return static_cast<std::uint32_t>((std::uint64_t{refresh.numerator} + refresh.denominator / 2) /
                                    refresh.denominator);
}

template <std::size_t N>
std::array<char16_t, N> fixed_units(std::string_view text) {
  std::array<char16_t, N> units{};
  const std::u16string wide = utf8_to_utf16(text);
  std::copy_n(wide.begin(), std::min(wide.size(), N), units.begin());
  return units;
}

DeviceProperty connector_container_id(std::uint32_t connector) {
  const Guid guid{
      0x67453031u ^ connector, 0x7BA9, 0x4D45, {0x8F, 0x0B, 0x72, 0x1D, 0xB4, 0x61, 0x62, 0x42}};
  const auto bytes = guid_bytes(guid);
  return DeviceProperty{k_devprop_type_guid, {bytes.begin(), bytes.end()}};
}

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

}  // namespace

std::vector<std::uint8_t> build_edid(std::uint32_t width, std::uint32_t height,
                                     std::uint32_t refresh_millihz, double width_mm,
                                     double height_mm, std::uint32_t serial) {
  std::vector<std::uint8_t> e(128, 0);
  const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(std::begin(header), std::end(header), e.begin());
  // Manufacturer "ZVS" in five-bit letters.
  const std::uint16_t maker =
      static_cast<std::uint16_t>((('Z' - '@') << 10) | (('V' - '@') << 5) | ('S' - '@'));
  e[8] = static_cast<std::uint8_t>(maker >> 8);
  e[9] = static_cast<std::uint8_t>(maker);
  e[10] = static_cast<std::uint8_t>(width);
  e[11] = static_cast<std::uint8_t>(height);
  for (int i = 0; i < 4; ++i) e[12 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
  e[16] = 1;
  e[17] = 36;  // 2026
  e[18] = 1;
  e[19] = 4;
  e[20] = 0xA5;
  e[21] = static_cast<std::uint8_t>(std::min(255.0, std::round(width_mm / 10.0)));
  e[22] = static_cast<std::uint8_t>(std::min(255.0, std::round(height_mm / 10.0)));
  e[23] = 0x78;
  e[24] = 0x0A;  // preferred timing is the native mode
  for (int i = 38; i < 54; ++i) e[i] = 0x01;

  // Detailed timing: reduced blanking.
  const std::uint32_t h_blank = 160, v_blank = 41;
  const std::uint64_t total = std::uint64_t{width + h_blank} * (height + v_blank);
  std::uint64_t clock = (total * refresh_millihz / 1000 + 5000) / 10000;
  clock = std::min<std::uint64_t>(clock, 0xFFFF);
  const unsigned hmm = static_cast<unsigned>(std::lround(width_mm));
  const unsigned vmm = static_cast<unsigned>(std::lround(height_mm));
  std::uint8_t* d = &e[54];
  d[0] = static_cast<std::uint8_t>(clock);
  d[1] = static_cast<std::uint8_t>(clock >> 8);
  d[2] = static_cast<std::uint8_t>(width);
  d[3] = static_cast<std::uint8_t>(h_blank);
  d[4] = static_cast<std::uint8_t>(((width >> 8) & 0xF) << 4 | ((h_blank >> 8) & 0xF));
  d[5] = static_cast<std::uint8_t>(height);
  d[6] = static_cast<std::uint8_t>(v_blank);
  d[7] = static_cast<std::uint8_t>(((height >> 8) & 0xF) << 4 | ((v_blank >> 8) & 0xF));
  d[8] = 48;
  d[9] = 32;
  d[10] = (3 << 4) | 5;
  d[12] = static_cast<std::uint8_t>(hmm);
  d[13] = static_cast<std::uint8_t>(vmm);
  d[14] = static_cast<std::uint8_t>(((hmm >> 8) & 0xF) << 4 | ((vmm >> 8) & 0xF));
  d[17] = 0x1E;
  // Monitor name, then two unused descriptors.
  const char name[] = "ZAVO SIM";
  std::uint8_t* n = &e[72];
  n[3] = 0xFC;
  std::size_t i = 0;
  for (; name[i] != 0; ++i) n[5 + i] = static_cast<std::uint8_t>(name[i]);
  n[5 + i++] = 0x0A;
  for (; i < 13; ++i) n[5 + i] = 0x20;
  e[90 + 3] = 0x10;
  e[108 + 3] = 0x10;
  unsigned sum = 0;
  for (int k = 0; k < 127; ++k) sum += e[k];
  e[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  return e;
}

struct Delivery {
  Instant due{};
  SwDeviceHandle handle = 0;
  SwDeviceCreateCallback callback = nullptr;
  void* context = nullptr;
  DeviceCreationScript::Report report{};
  HResult failure = 0;
};

struct DisplayModel::State {
  State(VirtualClock& c, Faults& f) : clock(c), faults(f) {}

  VirtualClock& clock;
  Faults& faults;
  std::recursive_mutex mutex;
  std::vector<SimOutput> outputs;
  std::vector<DisplayCall> calls;
  std::uint64_t polls = 0;
  std::uint32_t next_display_number = 1;
  std::uint32_t next_physical_source = 0;
  std::uint32_t next_virtual_source = 0;
  std::uint32_t next_target = 0;
  std::function<void(std::vector<PathInfo>&, std::vector<ModeInfo>&)> query_hook;
  std::function<void(DisplayModel&)> after_apply_hook;
  std::vector<VirtualConnector> driver_connectors;
  std::function<std::vector<VirtualConnector>()> connector_source;
  DeviceCreationScript creation;
  std::vector<DeviceCreationScript> queued_creations;
  std::vector<SwDeviceHandle> devices;
  std::map<SwDeviceHandle, std::optional<std::uint32_t>> removal_after_polls;
  std::size_t devices_created = 0;
  SwDeviceHandle next_handle = 0x5D000;
  std::vector<Delivery> deliveries;
  struct Staged {
    std::string device;
    DevMode mode;
    std::uint32_t flags = 0;
  };
  std::vector<Staged> staged;

  void record(std::string call, std::string detail = {}) {
    calls.push_back({std::move(call), std::move(detail)});
  }

  bool visible(const SimOutput& o) const { return visible_at(o, polls); }
  static bool visible_at(const SimOutput& o, std::uint64_t poll) {
    return poll >= o.visible_from_poll && !(o.gone_from_poll && poll >= *o.gone_from_poll);
  }

  // Takes in what is due at the current poll: pending mode changes and removed monitors.
  void settle() {
    for (SimOutput& o : outputs) {
      if (o.pending_mode && polls >= o.pending_from_poll) {
        apply_listed(o, *o.pending_mode);
        o.pending_mode.reset();
      }
    }
    std::erase_if(outputs, [&](const SimOutput& o) {
      return o.gone_from_poll && polls >= *o.gone_from_poll;
    });
  }

  static void apply_listed(SimOutput& o, const SimMode& mode) {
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

  SimOutput* find_gdi(std::string_view device) {
    for (SimOutput& o : outputs)
      if (visible(o) && ascii_iequals(o.gdi_name, device)) return &o;
    return nullptr;
  }

  std::vector<SimOutput*> sharing_source(const SimOutput& source) {
    std::vector<SimOutput*> out;
    for (SimOutput& o : outputs)
      if (visible(o) && o.adapter == source.adapter && o.source_id == source.source_id)
        out.push_back(&o);
    return out;
  }

  // The records a query at `poll` gives.
  void build(std::vector<PathInfo>& paths, std::vector<ModeInfo>& modes, std::uint64_t poll) {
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

  SimOutput* find_target(AdapterId adapter, std::uint32_t id) {
    for (SimOutput& o : outputs)
      if (visible(o) && o.adapter == adapter && o.target_id == id) return &o;
    return nullptr;
  }
  SimOutput* find_source(AdapterId adapter, std::uint32_t id) {
    for (SimOutput& o : outputs)
      if (visible(o) && o.adapter == adapter && o.source_id == id) return &o;
    return nullptr;
  }
  SimOutput* find_monitor(std::string_view path) {
    for (SimOutput& o : outputs)
      if (visible(o) && o.node_present && ascii_iequals(o.monitor_path, path)) return &o;
    return nullptr;
  }

  std::int32_t right_edge() const {
    std::int32_t right = 0;
    for (const SimOutput& o : outputs)
      right = std::max(right, o.position.x + static_cast<std::int32_t>(o.pels_width));
    return right;
  }

  SimOutput make_virtual(const VirtualConnector& connector, SwDeviceHandle owner) {
    SimOutput o;
    o.is_virtual = true;
    o.virtual_connector = connector.connector;
    o.adapter = k_virtual_adapter;
    o.adapter_path = k_virtual_adapter_path;
    o.target_id = 0x2100 + next_target++;
    o.connector_instance = 0;
    o.friendly_name = "ZAVO Virtual Display";
    const std::string uid = to_decimal(std::uint32_t{0x100} + o.target_id);
    o.monitor_path = "\\\\?\\DISPLAY#ZVD0001#1&2bd0c1f8&0&UID" + uid + k_monitor_interface_suffix;
    o.instance_id = "DISPLAY\\ZVD0001\\1&2bd0c1f8&0&UID" + uid;
    o.container_id = connector_container_id(connector.connector);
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
    apply_listed(o, listed(shown));
    o.edid = build_edid(shown.width, shown.height,
                        static_cast<std::uint32_t>(std::uint64_t{shown.refresh_numerator} * 1000 /
                                                   std::max(1u, shown.refresh_denominator)),
                        shown.width * 25.4 / 96.0, shown.height * 25.4 / 96.0, o.target_id);
    o.position = {right_edge(), 0};
    o.gdi_name = "\\\\.\\DISPLAY" + to_decimal(next_display_number++);
    o.source_id = next_virtual_source++;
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

  void deliver_due(std::vector<Delivery>& out) {
    const Instant now = clock.now();
    for (auto it = deliveries.begin(); it != deliveries.end();) {
      if (it->due <= now) {
        out.push_back(*it);
        it = deliveries.erase(it);
      } else {
        ++it;
      }
    }
  }
};

namespace {

void run_deliveries(const std::vector<Delivery>& due) {
  for (const Delivery& d : due) {
    switch (d.report) {
      case DeviceCreationScript::Report::Created:
        d.callback(d.handle, 0, d.context, k_created_instance_id);
        break;
      case DeviceCreationScript::Report::Failed:
        d.callback(d.handle, d.failure, d.context, nullptr);
        break;
      case DeviceCreationScript::Report::InvalidInstanceId:
        d.callback(d.handle, 0, d.context, k_invalid_instance_id);
        break;
      case DeviceCreationScript::Report::Never:
        break;
    }
  }
}

using State = DisplayModel::State;
using Lock = std::lock_guard<std::recursive_mutex>;

class SimDisplayConfig final : public DisplayConfig {
 public:
  SimDisplayConfig(State& state, DisplayModel& model) : s_(state), model_(model) {}

  Result<BufferSizes, Win32Error> get_buffer_sizes(std::uint32_t flags) override {
    Lock held(s_.mutex);
    s_.record("GetDisplayConfigBufferSizes", hex_lower(flags));
    if (auto code = s_.faults.check(k_display_config_get_buffer_sizes)) return fail(*code);
    // The sizes of what the next query will give, so that the driver's timing, counted in
    // queries, does not make every read change under its own feet.
    std::vector<PathInfo> paths;
    std::vector<ModeInfo> modes;
    s_.build(paths, modes, s_.polls + 1);
    return BufferSizes{static_cast<std::uint32_t>(paths.size()),
                       static_cast<std::uint32_t>(modes.size())};
  }

  QueryStatus query(std::uint32_t flags, std::vector<PathInfo>& paths,
                    std::vector<ModeInfo>& modes) override {
    std::unique_lock<std::recursive_mutex> held(s_.mutex);
    s_.record("QueryDisplayConfig", hex_lower(flags));
    if (auto code = s_.faults.check(k_display_config_query)) return {*code, 0, 0};
    ++s_.polls;
    s_.settle();
    std::vector<PathInfo> built_paths;
    std::vector<ModeInfo> built_modes;
    s_.build(built_paths, built_modes, s_.polls);
    if (s_.query_hook) s_.query_hook(built_paths, built_modes);
    if (built_paths.size() > paths.size() || built_modes.size() > modes.size())
      return {k_error_insufficient_buffer, 0, 0};
    std::copy(built_paths.begin(), built_paths.end(), paths.begin());
    std::copy(built_modes.begin(), built_modes.end(), modes.begin());
    return {0, static_cast<std::uint32_t>(built_paths.size()),
            static_cast<std::uint32_t>(built_modes.size())};
  }

  Result<SourceDeviceName, Win32Error> source_name(AdapterId adapter, std::uint32_t id) override {
    Lock held(s_.mutex);
    if (auto code = s_.faults.check(k_display_config_source_name)) return fail(*code);
    const SimOutput* o = s_.find_source(adapter, id);
    if (o == nullptr) return fail(k_error_invalid_parameter);
    return SourceDeviceName{fixed_units<32>(o->gdi_name)};
  }

  Result<TargetDeviceName, Win32Error> target_name(AdapterId adapter, std::uint32_t id) override {
    Lock held(s_.mutex);
    if (auto code = s_.faults.check(k_display_config_target_name)) return fail(*code);
    const SimOutput* o = s_.find_target(adapter, id);
    if (o == nullptr) return fail(k_error_invalid_parameter);
    TargetDeviceName name;
    name.flags = o->edid ? 1u : 0u;
    name.output_technology = o->is_virtual ? 0xFFFFFFFFu : 10;
    name.connector_instance = o->connector_instance;
    name.monitor_friendly_device_name = fixed_units<64>(o->friendly_name);
    name.monitor_device_path = fixed_units<128>(o->monitor_path);
    return name;
  }

  Result<AdapterName, Win32Error> adapter_name(AdapterId adapter) override {
    Lock held(s_.mutex);
    if (auto code = s_.faults.check(k_display_config_adapter_name)) return fail(*code);
    for (const SimOutput& o : s_.outputs)
      if (o.adapter == adapter) return AdapterName{fixed_units<128>(o.adapter_path)};
    return fail(k_error_invalid_parameter);
  }

  std::int32_t set(const std::vector<PathInfo>& paths, const std::vector<ModeInfo>& modes,
                   std::uint32_t flags) override {
    {
      Lock held(s_.mutex);
      s_.record("SetDisplayConfig", "flags=" + hex_lower(flags) +
                                        " paths=" + to_decimal(std::uint64_t{paths.size()}) +
                                        " modes=" + to_decimal(std::uint64_t{modes.size()}));
      if (auto code = s_.faults.check(k_display_config_set))
        return static_cast<std::int32_t>(*code);
      for (const PathInfo& path : paths) {
        if (path.source.mode_info_idx >= modes.size() ||
            modes[path.source.mode_info_idx].info_type != k_mode_info_type_source)
          return static_cast<std::int32_t>(k_error_invalid_parameter);
      }
      for (const PathInfo& path : paths) {
        SimOutput* o = s_.find_target(path.target.adapter_id, path.target.id);
        if (o == nullptr) return static_cast<std::int32_t>(k_error_invalid_parameter);
        const ModeInfo& source = modes[path.source.mode_info_idx];
        for (SimOutput* shared : s_.sharing_source(*o)) shared->position = source.source_position;
      }
    }
    after_apply();
    return 0;
  }

  std::optional<DevMode> enum_settings(std::string_view device, std::uint32_t number,
                                       std::uint32_t flags) override {
    Lock held(s_.mutex);
    s_.record(
        "EnumDisplaySettingsExW",
        std::string(device) + " " +
            (number == k_enum_current_settings ? std::string("current") : to_decimal(number)) +
            " flags=" + hex_lower(flags));
    if (s_.faults.check(k_display_config_enum_settings)) return std::nullopt;
    const SimOutput* o = s_.find_gdi(device);
    if (o == nullptr) return std::nullopt;
    DevMode mode;
    mode.fields = k_current_fields;
    mode.position = o->position;
    if (number == k_enum_current_settings) {
      mode.pels_width = o->pels_width;
      mode.pels_height = o->pels_height;
      mode.display_frequency = o->frequency;
      mode.display_orientation = o->orientation;
      mode.bits_per_pel = o->bits_per_pel;
      return mode;
    }
    std::uint32_t seen = 0;
    for (const SimMode& listed : o->modes) {
      if ((flags & k_eds_rotatedmode) == 0 && listed.orientation != o->orientation) continue;
      if (seen++ != number) continue;
      mode.pels_width = listed.width;
      mode.pels_height = listed.height;
      mode.display_frequency = listed.frequency;
      mode.display_orientation = listed.orientation;
      mode.bits_per_pel = listed.bits_per_pel;
      return mode;
    }
    return std::nullopt;
  }

  std::int32_t change_settings(std::optional<std::string_view> device, const DevMode* mode,
                               std::uint32_t flags) override {
    bool applied = false;
    std::int32_t status = 0;
    {
      Lock held(s_.mutex);
      std::string detail = device ? "device=" + std::string(*device) : std::string("device=null");
      if (mode != nullptr) {
        detail += " mode=" + to_decimal(mode->pels_width) + "x" + to_decimal(mode->pels_height) +
                  "@" + to_decimal(mode->display_frequency) +
                  " orientation=" + to_decimal(mode->display_orientation) + " position=(" +
                  to_decimal(mode->position.x) + ", " + to_decimal(mode->position.y) +
                  ") fields=" + hex_lower(mode->fields);
      }
      detail += " flags=" + hex_lower(flags);
      s_.record("ChangeDisplaySettingsExW", detail);
      if (auto code = s_.faults.check(k_display_config_change_settings))
        return static_cast<std::int32_t>(*code);
      if (!device && mode == nullptr) {
        auto staged = std::move(s_.staged);
        s_.staged.clear();
        for (const auto& entry : staged) {
          SimOutput* o = s_.find_gdi(entry.device);
          if (o != nullptr) apply(*o, entry.mode);
        }
        applied = true;
      } else {
        SimOutput* o = device ? s_.find_gdi(*device) : nullptr;
        if (o == nullptr || mode == nullptr) return k_disp_change_badparam;
        status = check_mode(*o, *mode);
        if (status == k_disp_change_successful) {
          if ((flags & k_cds_noreset) != 0) {
            s_.staged.push_back({o->gdi_name, *mode, flags});
          } else {
            apply(*o, *mode);
            applied = (flags & k_cds_updateregistry) != 0;
          }
        }
      }
    }
    if (applied) after_apply();
    return status;
  }

 private:
  std::int32_t check_mode(const SimOutput& o, const DevMode& mode) {
    const std::uint32_t size_fields = k_dm_pelswidth | k_dm_pelsheight;
    if ((mode.fields & size_fields) == 0) return k_disp_change_successful;
    if (o.behaviour && o.behaviour->mode_set == VirtualConnector::ModeSet::Reject)
      return o.behaviour->reject_status;
    for (const SimMode& listed : o.modes) {
      if (listed.width != mode.pels_width || listed.height != mode.pels_height) continue;
      if ((mode.fields & k_dm_displayfrequency) && listed.frequency != mode.display_frequency)
        continue;
      const std::uint32_t orientation =
          (mode.fields & k_dm_display_orientation) ? mode.display_orientation : o.orientation;
      if (listed.orientation != orientation) continue;
      return k_disp_change_successful;
    }
    return k_disp_change_badmode;
  }

  void apply(SimOutput& o, const DevMode& mode) {
    std::vector<SimOutput*> targets = s_.sharing_source(o);
    for (SimOutput* t : targets) {
      if (mode.fields & k_dm_position) t->position = mode.position;
      if ((mode.fields & (k_dm_pelswidth | k_dm_pelsheight)) == 0) continue;
      SimMode wanted{
          mode.pels_width,
          mode.pels_height,
          (mode.fields & k_dm_displayfrequency) ? mode.display_frequency : t->frequency,
          (mode.fields & k_dm_display_orientation) ? mode.display_orientation : t->orientation,
          (mode.fields & k_dm_bitsperpel) ? mode.bits_per_pel : t->bits_per_pel,
          {}};
      wanted.refresh = {wanted.frequency, 1};
      for (const SimMode& listed : t->modes) {
        if (listed.width == wanted.width && listed.height == wanted.height &&
            listed.frequency == wanted.frequency && listed.orientation == wanted.orientation) {
          wanted.refresh = listed.refresh;
          break;
        }
      }
      if (t->behaviour) {
        if (t->behaviour->mode_set == VirtualConnector::ModeSet::NeverShows) continue;
        if (t->behaviour->mode_set == VirtualConnector::ModeSet::ApplyLater) {
          t->pending_mode = wanted;
          t->pending_from_poll = s_.polls + t->behaviour->apply_after_polls;
          continue;
        }
      }
      State::apply_listed(*t, wanted);
    }
  }

  void after_apply() {
    std::function<void(DisplayModel&)> hook;
    {
      Lock held(s_.mutex);
      hook = s_.after_apply_hook;
    }
    if (hook) hook(model_);
  }

  State& s_;
  DisplayModel& model_;
};

class SimRegistryKey final : public RegistryKey {
 public:
  SimRegistryKey(State& state, std::optional<std::vector<std::uint8_t>> edid)
      : s_(state), edid_(std::move(edid)) {}
  Result<RegistryValueInfo, Win32Error> query_value_info(std::string_view name) override {
    Lock held(s_.mutex);
    s_.record("RegQueryValueExW", std::string(name));
    if (auto code = s_.faults.check(k_monitor_devices_query_value)) return fail(*code);
    if (!ascii_iequals(name, "EDID") || !edid_) return fail(k_error_file_not_found);
    return RegistryValueInfo{k_reg_binary, static_cast<std::uint32_t>(edid_->size())};
  }
  Result<std::vector<std::uint8_t>, Win32Error> query_value(std::string_view name,
                                                            std::uint32_t size) override {
    Lock held(s_.mutex);
    s_.record("RegQueryValueExW", std::string(name) + " " + to_decimal(size));
    if (auto code = s_.faults.check(k_monitor_devices_query_value)) return fail(*code);
    if (!ascii_iequals(name, "EDID") || !edid_) return fail(k_error_file_not_found);
    if (size < edid_->size()) return fail(k_error_more_data);
    return *edid_;
  }

 private:
  State& s_;
  std::optional<std::vector<std::uint8_t>> edid_;
};

class SimDeviceInfoSet final : public DeviceInfoSet {
 public:
  explicit SimDeviceInfoSet(State& state) : s_(state) {}
  ~SimDeviceInfoSet() override {
    Lock held(s_.mutex);
    s_.record("SetupDiDestroyDeviceInfoList");
  }

  Status<Win32Error> open_device_interface(std::string_view path) override {
    Lock held(s_.mutex);
    s_.record("SetupDiOpenDeviceInterfaceW", std::string(path));
    if (auto code = s_.faults.check(k_monitor_devices_open_device_interface)) return fail(*code);
    if (s_.find_monitor(path) == nullptr) return fail(k_error_no_such_device_interface);
    path_ = std::string(path);
    return {};
  }
  std::uint32_t interface_detail_required_size() override {
    Lock held(s_.mutex);
    if (!path_) return 0;
    return static_cast<std::uint32_t>(4 + 2 * (utf8_to_utf16(*path_).size() + 1));
  }
  Result<DeviceInfoData, Win32Error> interface_detail(std::uint32_t buffer_size) override {
    Lock held(s_.mutex);
    s_.record("SetupDiGetDeviceInterfaceDetailW", to_decimal(buffer_size));
    if (auto code = s_.faults.check(k_monitor_devices_interface_detail)) return fail(*code);
    if (!path_) return fail(k_error_invalid_parameter);
    if (buffer_size < interface_detail_required_size()) return fail(k_error_insufficient_buffer);
    DeviceInfoData data;
    data.class_guid =
        Guid{0x4D36E96E, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
    data.dev_inst = 1;
    return data;
  }
  Result<DeviceProperty, Win32Error> device_property(const DeviceInfoData&, const DevPropKey& key,
                                                     std::uint32_t buffer_size) override {
    Lock held(s_.mutex);
    s_.record("SetupDiGetDevicePropertyW");
    if (auto code = s_.faults.check(k_monitor_devices_device_property)) return fail(*code);
    const SimOutput* o = monitor();
    if (o == nullptr) return fail(k_error_no_such_device_interface);
    if (!(key == k_devpkey_device_container_id) || !o->container_id) return fail(k_error_not_found);
    if (o->container_id->data.size() > buffer_size) return fail(k_error_insufficient_buffer);
    return *o->container_id;
  }
  std::uint32_t instance_id_required_length(const DeviceInfoData&) override {
    Lock held(s_.mutex);
    const SimOutput* o = monitor();
    if (o == nullptr || o->instance_id.empty()) return 0;
    return static_cast<std::uint32_t>(utf8_to_utf16(o->instance_id).size() + 1);
  }
  Result<std::u16string, Win32Error> instance_id(const DeviceInfoData&,
                                                 std::uint32_t units) override {
    Lock held(s_.mutex);
    s_.record("SetupDiGetDeviceInstanceIdW", to_decimal(units));
    if (auto code = s_.faults.check(k_monitor_devices_instance_id)) return fail(*code);
    const SimOutput* o = monitor();
    if (o == nullptr) return fail(k_error_no_such_device_interface);
    const std::u16string id = utf8_to_utf16(o->instance_id);
    if (units < id.size() + 1) return fail(k_error_insufficient_buffer);
    std::u16string buffer(units, u'\0');
    std::copy(id.begin(), id.end(), buffer.begin());
    return buffer;
  }
  Result<std::unique_ptr<RegistryKey>, Win32Error> open_dev_reg_key(const DeviceInfoData&,
                                                                    std::uint32_t, std::uint32_t,
                                                                    std::uint32_t,
                                                                    std::uint32_t) override {
    Lock held(s_.mutex);
    s_.record("SetupDiOpenDevRegKey");
    if (auto code = s_.faults.check(k_monitor_devices_open_dev_reg_key)) return fail(*code);
    const SimOutput* o = monitor();
    if (o == nullptr) return fail(k_error_no_such_device_interface);
    return std::unique_ptr<RegistryKey>(std::make_unique<SimRegistryKey>(s_, o->edid));
  }

 private:
  const SimOutput* monitor() { return path_ ? s_.find_monitor(*path_) : nullptr; }

  State& s_;
  std::optional<std::string> path_;
};

class SimMonitorDevices final : public MonitorDevices {
 public:
  explicit SimMonitorDevices(State& state) : s_(state) {}
  Result<std::unique_ptr<DeviceInfoSet>, Win32Error> get_class_devs(const Guid&,
                                                                    std::uint32_t flags) override {
    Lock held(s_.mutex);
    s_.record("SetupDiGetClassDevsW", hex_lower(flags));
    if (auto code = s_.faults.check(k_monitor_devices_get_class_devs)) return fail(*code);
    return std::unique_ptr<DeviceInfoSet>(std::make_unique<SimDeviceInfoSet>(s_));
  }

 private:
  State& s_;
};

std::string describe(const SwDeviceCreateInfo& info) {
  std::string ids;
  if (info.hardware_ids) {
    for (char16_t unit : *info.hardware_ids)
      ids += unit == 0 ? std::string("|") : utf16_to_utf8(std::u16string(1, unit));
  }
  return "instance=" + utf16_to_utf8(info.instance_id) + " hardware_ids=" + ids +
         " capabilities=" + hex_lower(info.capability_flags) +
         " description=" + (info.description ? utf16_to_utf8(*info.description) : std::string()) +
         " location=" + (info.location ? utf16_to_utf8(*info.location) : std::string()) +
         " size=" + to_decimal(info.cb_size);
}

class SimSoftwareDevices final : public SoftwareDevices {
 public:
  explicit SimSoftwareDevices(State& state) : s_(state) {}

  Result<SwDeviceHandle, HResult> create(std::string_view enumerator, std::string_view parent,
                                         const SwDeviceCreateInfo& info,
                                         SwDeviceCreateCallback callback, void* context) override {
    std::function<std::vector<VirtualConnector>()> source;
    {
      Lock held(s_.mutex);
      s_.record("SwDeviceCreate", "enumerator=" + std::string(enumerator) +
                                      " parent=" + std::string(parent) + " " + describe(info));
      if (auto code = s_.faults.check(k_software_devices_create)) return fail(*code);
      source = s_.connector_source;
    }
    // The session gate reader may take locks of its own: it runs outside the model's lock.
    std::vector<VirtualConnector> connectors;
    if (source) connectors = source();
    std::vector<Delivery> now;
    SwDeviceHandle handle = 0;
    {
      Lock held(s_.mutex);
      if (!source) connectors = s_.driver_connectors;
      handle = s_.next_handle++;
      s_.devices.push_back(handle);
      ++s_.devices_created;
      for (const VirtualConnector& connector : connectors) {
        SimOutput o = s_.make_virtual(connector, handle);
        o.visible_from_poll = s_.polls + 1 + connector.appear_after_polls;
        s_.outputs.push_back(std::move(o));
      }
      DeviceCreationScript script = s_.creation;
      if (!s_.queued_creations.empty()) {
        script = s_.queued_creations.front();
        s_.queued_creations.erase(s_.queued_creations.begin());
      }
      s_.removal_after_polls[handle] = script.removal_after_polls;
      if (script.physical_shift) {
        for (SimOutput& o : s_.outputs) {
          if (o.is_virtual) continue;
          o.position.x += script.physical_shift->x;
          o.position.y += script.physical_shift->y;
        }
      }
      Delivery delivery{
          s_.clock.now() + script.delay, handle, callback, context, script.report, script.failure};
      if (delivery.report != DeviceCreationScript::Report::Never) {
        if (script.delay <= Duration::zero()) {
          now.push_back(delivery);
        } else {
          s_.deliveries.push_back(delivery);
        }
      }
    }
    run_deliveries(now);
    return handle;
  }

  void close(SwDeviceHandle device) override {
    Lock held(s_.mutex);
    auto it = std::find(s_.devices.begin(), s_.devices.end(), device);
    s_.record("SwDeviceClose", it == s_.devices.end() ? std::string("unknown") : std::string());
    if (it == s_.devices.end()) return;
    s_.devices.erase(it);
    // Windows calls the creation callback no more once the device is closed.
    std::erase_if(s_.deliveries, [&](const Delivery& d) { return d.handle == device; });
    const std::optional<std::uint32_t> removal = s_.removal_after_polls[device];
    s_.removal_after_polls.erase(device);
    for (SimOutput& o : s_.outputs) {
      if (o.owner != device) continue;
      if (removal) o.gone_from_poll = s_.polls + 1 + *removal;
    }
  }

 private:
  State& s_;
};

}  // namespace

struct DisplayFamilies {
  SimDisplayConfig config;
  SimMonitorDevices monitors;
  SimSoftwareDevices software;
};

DisplayModel::DisplayModel(Machine& machine)
    : state_(std::make_shared<State>(machine.clock(), machine.faults())) {
  families_ = std::make_unique<DisplayFamilies>(DisplayFamilies{
      SimDisplayConfig(*state_, *this), SimMonitorDevices(*state_), SimSoftwareDevices(*state_)});
  std::weak_ptr<State> weak = state_;
  machine.clock().on_advance([weak] {
    auto state = weak.lock();
    if (!state) return;
    std::vector<Delivery> due;
    {
      Lock held(state->mutex);
      state->deliver_due(due);
    }
    run_deliveries(due);
  });
}

DisplayModel::~DisplayModel() = default;

DisplayConfig& DisplayModel::config() {
  return families_->config;
}
MonitorDevices& DisplayModel::monitors() {
  return families_->monitors;
}
SoftwareDevices& DisplayModel::software_devices() {
  return families_->software;
}

SimOutput& DisplayModel::add_physical(const PhysicalDisplayDescription& display) {
  Lock held(state_->mutex);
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
  const std::string uid = to_decimal(std::uint32_t{4352} + o.target_id);
  const std::string model = "ZVS" + to_decimal(std::uint32_t{1000} + number);
  o.monitor_path = display.device_path.empty() ? "\\\\?\\DISPLAY#" + model + "#5&1a2b3c4d&0&UID" +
                                                     uid + k_monitor_interface_suffix
                                               : display.device_path;
  o.instance_id = "DISPLAY\\" + model + "\\5&1a2b3c4d&0&UID" + uid;
  o.active_width = display.native_width;
  o.active_height = display.native_height;
  o.edid = build_edid(display.native_width, display.native_height, display.refresh_millihz,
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
  for (auto size : sizes) {
    if (size.first > display.native_width || size.second > display.native_height) continue;
    if (std::find(listed.begin(), listed.end(), size) == listed.end()) listed.push_back(size);
  }
  const std::uint32_t current_w = display.width != 0 ? display.width : display.native_width;
  const std::uint32_t current_h = display.height != 0 ? display.height : display.native_height;
  if (std::find(listed.begin(), listed.end(), std::pair{current_w, current_h}) == listed.end())
    listed.emplace_back(current_w, current_h);
  for (std::uint32_t orientation = 0; orientation < 4; ++orientation) {
    for (auto [w, h] : listed) {
      const std::uint32_t mw = swapped(orientation) ? h : w;
      const std::uint32_t mh = swapped(orientation) ? w : h;
      o.modes.push_back({mw, mh, hertz, orientation, 32, refresh});
      if (hertz != 60) o.modes.push_back({mw, mh, 60, orientation, 32, {60, 1}});
    }
  }
  o.position = {display.x, display.y};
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
  const SimOutput source = state_->outputs.at(index);
  SimOutput& clone = add_physical(display);
  clone.source_id = source.source_id;
  clone.gdi_name = source.gdi_name;
  clone.position = source.position;
  clone.pels_width = source.pels_width;
  clone.pels_height = source.pels_height;
  --state_->next_physical_source;
  return clone;
}

void DisplayModel::load_default() {
  add_physical({"Sim Display 27", "", 0, 0, 2560, 1440, 0, 0, 60000, 0, 597.0, 336.0});
  add_physical({"Sim Display 24", "", 2560, 0, 1920, 1080, 0, 0, 60000, 0, 531.0, 299.0});
}

SimOutput& DisplayModel::add_virtual(std::uint32_t connector, const SimVirtualMode& mode) {
  Lock held(state_->mutex);
  VirtualConnector c;
  c.connector = connector;
  c.mode = mode;
  state_->outputs.push_back(state_->make_virtual(c, 0));
  return state_->outputs.back();
}

std::vector<SimOutput>& DisplayModel::outputs() {
  return state_->outputs;
}
SimOutput& DisplayModel::output(std::size_t index) {
  return state_->outputs.at(index);
}
void DisplayModel::remove_output(std::size_t index) {
  Lock held(state_->mutex);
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

VirtualScreen DisplayModel::virtual_screen() {
  Lock held(state_->mutex);
  std::optional<ScreenRect> bounds;
  for (const SimOutput& o : state_->outputs) {
    if (!state_->visible(o)) continue;
    const ScreenRect rect{o.position.x, o.position.y,
                          o.position.x + static_cast<std::int32_t>(o.pels_width),
                          o.position.y + static_cast<std::int32_t>(o.pels_height)};
    if (!bounds) {
      bounds = rect;
      continue;
    }
    bounds->left = std::min(bounds->left, rect.left);
    bounds->top = std::min(bounds->top, rect.top);
    bounds->right = std::max(bounds->right, rect.right);
    bounds->bottom = std::max(bounds->bottom, rect.bottom);
  }
  if (!bounds) return {};
  return {bounds->left, bounds->top, bounds->right - bounds->left, bounds->bottom - bounds->top};
}

DisplayModel& attach_displays(Machine& machine) {
  DisplayModel& model = machine.extension<DisplayModel>();
  machine.attach_family(&Platform::display_config, &model.config());
  machine.attach_family(&Platform::monitor_devices, &model.monitors());
  machine.attach_family(&Platform::software_devices, &model.software_devices());
  return model;
}

}  // namespace zavo::platform::sim
