/*
 * Wraps the Windows display configuration calls behind DisplayConfig, turning plain records into
 * Windows structures on the way in and back again on the way out. Callers normally take counts
 * from get_buffer_sizes, size their vectors, run query, then use the adapter and id pairs found
 * there to ask for names. Edited paths and modes return through set, while enum_settings and
 * change_settings serve the older DEVMODEW interface. Mode records keep raw bytes beside the
 * decoded fields, so what is not decoded survives the round trip. The object holds no state
 * between calls.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "platform/win32/display_families.h"

namespace zavo::platform::win32 {
namespace {

// The code copies these structures bytewise or hands them to Windows with their size, so a header
// or packing setting that changes a layout must stop the build here.
static_assert(sizeof(DISPLAYCONFIG_PATH_INFO) == 72);
static_assert(sizeof(DISPLAYCONFIG_MODE_INFO) == 64);
static_assert(sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) == 84);
static_assert(sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME) == 420);
static_assert(sizeof(DISPLAYCONFIG_ADAPTER_NAME) == 276);
static_assert(sizeof(DEVMODEW) == 220);

// The mode structures share one anonymous union, so the offset of targetMode serves for all of
// them. Type, id and LUID take 4 + 4 + 8 = 16 bytes, which leaves 48 of the 64 for the union; raw
// must not be larger than that.
constexpr std::size_t k_mode_union_offset = offsetof(DISPLAYCONFIG_MODE_INFO, targetMode);

LUID to_luid(AdapterId id) {
  LUID luid;
  luid.LowPart = id.low_part;
  luid.HighPart = id.high_part;
  return luid;
}

AdapterId from_luid(LUID luid) {
  return {luid.LowPart, luid.HighPart};
}

PathInfo from_windows(const DISPLAYCONFIG_PATH_INFO& w) {
  PathInfo p;
  p.source.adapter_id = from_luid(w.sourceInfo.adapterId);
  p.source.id = w.sourceInfo.id;
  p.source.mode_info_idx = w.sourceInfo.modeInfoIdx;
  p.source.status_flags = w.sourceInfo.statusFlags;
  p.target.adapter_id = from_luid(w.targetInfo.adapterId);
  p.target.id = w.targetInfo.id;
  p.target.mode_info_idx = w.targetInfo.modeInfoIdx;
  p.target.output_technology = static_cast<std::uint32_t>(w.targetInfo.outputTechnology);
  p.target.rotation = static_cast<std::uint32_t>(w.targetInfo.rotation);
  p.target.scaling = static_cast<std::uint32_t>(w.targetInfo.scaling);
  p.target.refresh_rate = {w.targetInfo.refreshRate.Numerator,
                           w.targetInfo.refreshRate.Denominator};
  p.target.scan_line_ordering = static_cast<std::uint32_t>(w.targetInfo.scanLineOrdering);
  p.target.target_available = static_cast<std::uint32_t>(w.targetInfo.targetAvailable);
  p.target.status_flags = w.targetInfo.statusFlags;
  p.flags = w.flags;
  return p;
}

DISPLAYCONFIG_PATH_INFO to_windows(const PathInfo& p) {
  DISPLAYCONFIG_PATH_INFO w;
  // Clears the unions and any padding too, so nothing indeterminate reaches Windows.
  std::memset(&w, 0, sizeof w);
  w.sourceInfo.adapterId = to_luid(p.source.adapter_id);
  w.sourceInfo.id = p.source.id;
  // Copied as one 32-bit value: when virtual mode support is in use, Windows packs two 16-bit
  // numbers into it.
  w.sourceInfo.modeInfoIdx = p.source.mode_info_idx;
  w.sourceInfo.statusFlags = p.source.status_flags;
  w.targetInfo.adapterId = to_luid(p.target.adapter_id);
  w.targetInfo.id = p.target.id;
  w.targetInfo.modeInfoIdx = p.target.mode_info_idx;
  w.targetInfo.outputTechnology =
      static_cast<DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY>(p.target.output_technology);
  w.targetInfo.rotation = static_cast<DISPLAYCONFIG_ROTATION>(p.target.rotation);
  w.targetInfo.scaling = static_cast<DISPLAYCONFIG_SCALING>(p.target.scaling);
  w.targetInfo.refreshRate.Numerator = p.target.refresh_rate.numerator;
  w.targetInfo.refreshRate.Denominator = p.target.refresh_rate.denominator;
  w.targetInfo.scanLineOrdering =
      static_cast<DISPLAYCONFIG_SCANLINE_ORDERING>(p.target.scan_line_ordering);
  w.targetInfo.targetAvailable = static_cast<BOOL>(p.target.target_available);
  w.targetInfo.statusFlags = p.target.status_flags;
  w.flags = p.flags;
  return w;
}

ModeInfo from_windows(const DISPLAYCONFIG_MODE_INFO& w) {
  ModeInfo m;
  m.info_type = static_cast<std::uint32_t>(w.infoType);
  m.id = w.id;
  m.adapter_id = from_luid(w.adapterId);
  // Keeps the whole union whatever the type, so target timings and mode types without decoded
  // fields can be handed back unchanged.
  std::memcpy(m.raw.data(), reinterpret_cast<const std::uint8_t*>(&w) + k_mode_union_offset,
              m.raw.size());
  // The type decides which union member is valid; for any other type the decoded fields are not
  // assigned here.
  if (m.info_type == k_mode_info_type_source) {
    m.source_width = w.sourceMode.width;
    m.source_height = w.sourceMode.height;
    m.source_pixel_format = static_cast<std::uint32_t>(w.sourceMode.pixelFormat);
    m.source_position = {w.sourceMode.position.x, w.sourceMode.position.y};
  } else if (m.info_type == k_mode_info_type_target) {
    // These two are for reading only: to_windows does not write them back, so a change to a target
    // mode has to be made in raw.
    m.target_active_width = w.targetMode.targetVideoSignalInfo.activeSize.cx;
    m.target_active_height = w.targetMode.targetVideoSignalInfo.activeSize.cy;
  }
  return m;
}

DISPLAYCONFIG_MODE_INFO to_windows(const ModeInfo& m) {
  DISPLAYCONFIG_MODE_INFO w;
  std::memset(&w, 0, sizeof w);
  w.infoType = static_cast<DISPLAYCONFIG_MODE_INFO_TYPE>(m.info_type);
  w.id = m.id;
  w.adapterId = to_luid(m.adapter_id);
  // The raw bytes go first and the decoded source fields over them. In the other order, an edited
  // width or position would be overwritten by the old bytes.
  std::memcpy(reinterpret_cast<std::uint8_t*>(&w) + k_mode_union_offset, m.raw.data(),
              m.raw.size());
  if (m.info_type == k_mode_info_type_source) {
    w.sourceMode.width = m.source_width;
    w.sourceMode.height = m.source_height;
    w.sourceMode.pixelFormat = static_cast<DISPLAYCONFIG_PIXELFORMAT>(m.source_pixel_format);
    w.sourceMode.position.x = m.source_position.x;
    w.sourceMode.position.y = m.source_position.y;
  }
  return w;
}

// Both arrays must have the same N, so a length mismatch fails to compile. All N units are copied,
// including the terminator and whatever follows it.
template <std::size_t N>
void copy_units(std::array<char16_t, N>& out, const WCHAR (&in)[N]) {
  std::memcpy(out.data(), in, N * sizeof(char16_t));
}

DevMode from_windows(const DEVMODEW& w) {
  DevMode m;
  // Keeps the full 220 bytes, so members without a decoded field are not lost. The decoded ones
  // are copied whether or not dmFields marks them as valid.
  std::memcpy(m.raw.data(), &w, sizeof w);
  m.fields = w.dmFields;
  m.position = {w.dmPosition.x, w.dmPosition.y};
  m.display_orientation = w.dmDisplayOrientation;
  m.bits_per_pel = w.dmBitsPerPel;
  m.pels_width = w.dmPelsWidth;
  m.pels_height = w.dmPelsHeight;
  m.display_frequency = w.dmDisplayFrequency;
  m.display_flags = w.dmDisplayFlags;
  return m;
}

DEVMODEW to_windows(const DevMode& m) {
  DEVMODEW w;
  // Starts from the raw record; the assignments below then let the decoded fields win over the
  // bytes they came from.
  std::memcpy(&w, m.raw.data(), sizeof w);
  // Size and extra length are set here whatever raw says. No driver bytes follow this record, so a
  // nonzero dmDriverExtra would describe memory that is not there.
  w.dmSize = sizeof(DEVMODEW);
  w.dmDriverExtra = 0;
  w.dmFields = m.fields;
  w.dmPosition.x = m.position.x;
  w.dmPosition.y = m.position.y;
  w.dmDisplayOrientation = m.display_orientation;
  w.dmBitsPerPel = m.bits_per_pel;
  w.dmPelsWidth = m.pels_width;
  w.dmPelsHeight = m.pels_height;
  w.dmDisplayFrequency = m.display_frequency;
  w.dmDisplayFlags = m.display_flags;
  return w;
}

class Win32DisplayConfig final : public DisplayConfig {
 public:
  Result<BufferSizes, Win32Error> get_buffer_sizes(std::uint32_t flags) override {
    UINT32 paths = 0, modes = 0;
    const LONG status = GetDisplayConfigBufferSizes(flags, &paths, &modes);
    if (status != ERROR_SUCCESS) return fail(static_cast<Win32Error>(status));
    return BufferSizes{paths, modes};
  }

  // The sizes of the two vectors on entry are the capacities offered to Windows. They are never
  // resized here; the returned counts tell how many entries are valid. On failure both counts are
  // 0 and the vectors stay untouched. If displays change after get_buffer_sizes, the capacity can
  // be too small, and the caller has to ask for sizes again.
  QueryStatus query(std::uint32_t flags, std::vector<PathInfo>& paths,
                    std::vector<ModeInfo>& modes) override {
    // Never hand Windows a null array, even for a count of zero.
    std::vector<DISPLAYCONFIG_PATH_INFO> wpaths(std::max<std::size_t>(paths.size(), 1));
    std::vector<DISPLAYCONFIG_MODE_INFO> wmodes(std::max<std::size_t>(modes.size(), 1));
    std::memset(wpaths.data(), 0, wpaths.size() * sizeof(DISPLAYCONFIG_PATH_INFO));
    std::memset(wmodes.data(), 0, wmodes.size() * sizeof(DISPLAYCONFIG_MODE_INFO));
    // Taken from the caller's vectors, not from the padded arrays: an empty vector is still
    // announced as 0 although one element is allocated.
    UINT32 path_count = static_cast<UINT32>(paths.size());
    UINT32 mode_count = static_cast<UINT32>(modes.size());
    const LONG status =
        QueryDisplayConfig(flags, &path_count, wpaths.data(), &mode_count, wmodes.data(), nullptr);
    if (status != ERROR_SUCCESS) return {static_cast<Win32Error>(status), 0, 0};
    // Bounded by both numbers. With room for 4 paths and 2 returned, entries 0 and 1 are replaced
    // while 2 and 3 keep their old contents.
    for (std::size_t i = 0; i < paths.size() && i < path_count; ++i)
      paths[i] = from_windows(wpaths[i]);
    for (std::size_t i = 0; i < modes.size() && i < mode_count; ++i)
      modes[i] = from_windows(wmodes[i]);
    return {0, path_count, mode_count};
  }

  Result<SourceDeviceName, Win32Error> source_name(AdapterId adapter, std::uint32_t id) override {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME request;
    std::memset(&request, 0, sizeof request);
    request.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    // Request and answer share one structure, and the size covers all of it (84 bytes here), not
    // just the header. Windows checks it against the type.
    request.header.size = sizeof request;
    request.header.adapterId = to_luid(adapter);
    request.header.id = id;
    const LONG status = DisplayConfigGetDeviceInfo(&request.header);
    if (status != ERROR_SUCCESS) return fail(static_cast<Win32Error>(status));
    SourceDeviceName name;
    copy_units(name.view_gdi_device_name, request.viewGdiDeviceName);
    return name;
  }

  Result<TargetDeviceName, Win32Error> target_name(AdapterId adapter, std::uint32_t id) override {
    DISPLAYCONFIG_TARGET_DEVICE_NAME request;
    std::memset(&request, 0, sizeof request);
    request.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    request.header.size = sizeof request;
    request.header.adapterId = to_luid(adapter);
    request.header.id = id;
    const LONG status = DisplayConfigGetDeviceInfo(&request.header);
    if (status != ERROR_SUCCESS) return fail(static_cast<Win32Error>(status));
    TargetDeviceName name;
    // The flags tell whether the EDID ids are valid and where the friendly name came from. The ids
    // are copied regardless, so callers should look at the flags first.
    name.flags = request.flags.value;
    name.output_technology = static_cast<std::uint32_t>(request.outputTechnology);
    name.edid_manufacture_id = request.edidManufactureId;
    name.edid_product_code_id = request.edidProductCodeId;
    name.connector_instance = request.connectorInstance;
    copy_units(name.monitor_friendly_device_name, request.monitorFriendlyDeviceName);
    copy_units(name.monitor_device_path, request.monitorDevicePath);
    return name;
  }

  Result<AdapterName, Win32Error> adapter_name(AdapterId adapter) override {
    DISPLAYCONFIG_ADAPTER_NAME request;
    std::memset(&request, 0, sizeof request);
    request.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_ADAPTER_NAME;
    request.header.size = sizeof request;
    request.header.adapterId = to_luid(adapter);
    // An adapter name concerns no particular source or target, so the adapter id alone selects it.
    request.header.id = 0;
    const LONG status = DisplayConfigGetDeviceInfo(&request.header);
    if (status != ERROR_SUCCESS) return fail(static_cast<Win32Error>(status));
    AdapterName name;
    copy_units(name.adapter_device_path, request.adapterDevicePath);
    return name;
  }

  // Returns the Windows status unchanged, 0 for success. Both lists are converted in order,
  // because paths refer to modes by their index.
  std::int32_t set(const std::vector<PathInfo>& paths, const std::vector<ModeInfo>& modes,
                   std::uint32_t flags) override {
    std::vector<DISPLAYCONFIG_PATH_INFO> wpaths;
    std::vector<DISPLAYCONFIG_MODE_INFO> wmodes;
    for (const PathInfo& p : paths) wpaths.push_back(to_windows(p));
    for (const ModeInfo& m : modes) wmodes.push_back(to_windows(m));
    // Unlike in query, an empty list goes as null with a count of 0, the form Windows expects when
    // the flags select a stored topology.
    return SetDisplayConfig(
        static_cast<UINT32>(wpaths.size()), wpaths.empty() ? nullptr : wpaths.data(),
        static_cast<UINT32>(wmodes.size()), wmodes.empty() ? nullptr : wmodes.data(), flags);
  }

  // The mode number is an index from 0 or one of the special ENUM_ values. Every failure gives
  // nullopt, including an index past the last mode, which is how an enumeration ends.
  std::optional<DevMode> enum_settings(std::string_view device, std::uint32_t mode_number,
                                       std::uint32_t flags) override {
    const std::u16string name = utf8_to_utf16(device);
    DEVMODEW mode;
    std::memset(&mode, 0, sizeof mode);
    // Windows reads dmSize before filling the record, so it must be set first.
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsExW(reinterpret_cast<LPCWSTR>(name.c_str()), mode_number, &mode, flags))
      return std::nullopt;
    return from_windows(mode);
  }

  // No device means the default display, and no mode means the settings stored in the registry.
  // The result is a DISP_CHANGE code, not a Win32 error.
  std::int32_t change_settings(std::optional<std::string_view> device, const DevMode* mode,
                               std::uint32_t flags) override {
    std::u16string name;
    if (device) name = utf8_to_utf16(*device);
    // Filled only when a mode is given, and its address is passed only in that same case.
    DEVMODEW record;
    if (mode != nullptr) record = to_windows(*mode);
    return ChangeDisplaySettingsExW(device ? reinterpret_cast<LPCWSTR>(name.c_str()) : nullptr,
                                    mode != nullptr ? &record : nullptr, nullptr, flags, nullptr);
  }
};

}  // namespace

DisplayConfig& display_config() {
  static Win32DisplayConfig instance;
  return instance;
}

}  // namespace zavo::platform::win32
