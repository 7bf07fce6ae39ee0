#pragma once
// The Windows display configuration: the active paths with their modes (QueryDisplayConfig),
// the names behind a path (DisplayConfigGetDeviceInfo), changes of the desktop layout
// (SetDisplayConfig) and the GDI mode functions (EnumDisplaySettingsExW,
// ChangeDisplaySettingsExW). The records carry the Windows layouts as plain values and every
// call answers with its raw Windows code; the core builds all texts.
//
// Thread safety: every member may be called from any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/errors.h"

namespace zavo::platform {

// QDC_ONLY_ACTIVE_PATHS.
inline constexpr std::uint32_t k_qdc_only_active_paths = 0x2;
// DISPLAYCONFIG_MODE_INFO_TYPE_*.
inline constexpr std::uint32_t k_mode_info_type_source = 1;
inline constexpr std::uint32_t k_mode_info_type_target = 2;
// DISPLAYCONFIG_ROTATION_* (path target rotation; 1 is "identity").
inline constexpr std::uint32_t k_path_rotation_identity = 1;
inline constexpr std::uint32_t k_path_rotation_90 = 2;
inline constexpr std::uint32_t k_path_rotation_180 = 3;
inline constexpr std::uint32_t k_path_rotation_270 = 4;
// SetDisplayConfig flags.
inline constexpr std::uint32_t k_sdc_use_supplied_display_config = 0x20;
inline constexpr std::uint32_t k_sdc_apply = 0x80;
inline constexpr std::uint32_t k_sdc_save_to_database = 0x200;
// EnumDisplaySettingsExW.
inline constexpr std::uint32_t k_enum_current_settings = 0xFFFFFFFF;
inline constexpr std::uint32_t k_eds_rotatedmode = 0x4;
// ChangeDisplaySettingsExW flags.
inline constexpr std::uint32_t k_cds_updateregistry = 0x1;
inline constexpr std::uint32_t k_cds_fullscreen = 0x4;
inline constexpr std::uint32_t k_cds_set_primary = 0x10;
inline constexpr std::uint32_t k_cds_noreset = 0x10000000;
// DISP_CHANGE_* results.
inline constexpr std::int32_t k_disp_change_successful = 0;
inline constexpr std::int32_t k_disp_change_restart = 1;
inline constexpr std::int32_t k_disp_change_failed = -1;
inline constexpr std::int32_t k_disp_change_badmode = -2;
// DEVMODEW dmFields bits.
inline constexpr std::uint32_t k_dm_position = 0x20;
inline constexpr std::uint32_t k_dm_display_orientation = 0x80;
inline constexpr std::uint32_t k_dm_bitsperpel = 0x40000;
inline constexpr std::uint32_t k_dm_pelswidth = 0x80000;
inline constexpr std::uint32_t k_dm_pelsheight = 0x100000;
inline constexpr std::uint32_t k_dm_displayfrequency = 0x400000;

// LUID.
struct AdapterId {
  std::uint32_t low_part = 0;
  std::int32_t high_part = 0;
  friend bool operator==(const AdapterId&, const AdapterId&) = default;
};

struct Rational {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
  friend bool operator==(const Rational&, const Rational&) = default;
};

// DISPLAYCONFIG_PATH_INFO (72 bytes), every member.
struct PathInfo {
  struct Source {
    AdapterId adapter_id;
    std::uint32_t id = 0;
    std::uint32_t mode_info_idx = 0;
    std::uint32_t status_flags = 0;
  } source;
  struct Target {
    AdapterId adapter_id;
    std::uint32_t id = 0;
    std::uint32_t mode_info_idx = 0;
    std::uint32_t output_technology = 0;
    std::uint32_t rotation = k_path_rotation_identity;
    std::uint32_t scaling = 0;
    Rational refresh_rate;
    std::uint32_t scan_line_ordering = 0;
    std::uint32_t target_available = 0;
    std::uint32_t status_flags = 0;
  } target;
  std::uint32_t flags = 0;
};

struct Point32 {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point32&, const Point32&) = default;
};

// DISPLAYCONFIG_MODE_INFO (64 bytes). Of the union, the source mode (`source_*`) or the target
// mode's active size is decoded; `raw` keeps the union's 48 bytes as Windows gave them so a
// record read can be submitted again unchanged.
struct ModeInfo {
  std::uint32_t info_type = 0;
  std::uint32_t id = 0;
  AdapterId adapter_id;
  // DISPLAYCONFIG_SOURCE_MODE
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
  std::uint32_t source_pixel_format = 0;
  Point32 source_position;
  // DISPLAYCONFIG_TARGET_MODE: targetVideoSignalInfo.activeSize
  std::uint32_t target_active_width = 0;
  std::uint32_t target_active_height = 0;
  std::array<std::uint8_t, 48> raw{};
};

struct BufferSizes {
  std::uint32_t paths = 0;
  std::uint32_t modes = 0;
};

// QueryDisplayConfig: the status and the counts it reported. The arrays passed in are filled
// up to their size.
struct QueryStatus {
  Win32Error status = 0;
  std::uint32_t paths = 0;
  std::uint32_t modes = 0;
};

// DISPLAYCONFIG_SOURCE_DEVICE_NAME.
struct SourceDeviceName {
  std::array<char16_t, 32> view_gdi_device_name{};
};

// DISPLAYCONFIG_TARGET_DEVICE_NAME.
struct TargetDeviceName {
  std::uint32_t flags = 0;
  std::uint32_t output_technology = 0;
  std::uint16_t edid_manufacture_id = 0;
  std::uint16_t edid_product_code_id = 0;
  std::uint32_t connector_instance = 0;
  std::array<char16_t, 64> monitor_friendly_device_name{};
  std::array<char16_t, 128> monitor_device_path{};
};

// DISPLAYCONFIG_ADAPTER_NAME.
struct AdapterName {
  std::array<char16_t, 128> adapter_device_path{};
};

// DEVMODEW (220 bytes, no driver extra). The members the system reads or writes are decoded;
// `raw` keeps the whole record as Windows gave it, and a record handed back to Windows starts
// from it with the decoded members written over it.
struct DevMode {
  std::uint32_t fields = 0;
  Point32 position;
  std::uint32_t display_orientation = 0;
  std::uint32_t bits_per_pel = 0;
  std::uint32_t pels_width = 0;
  std::uint32_t pels_height = 0;
  std::uint32_t display_frequency = 0;
  std::uint32_t display_flags = 0;
  std::array<std::uint8_t, 220> raw{};
};

class DisplayConfig {
 public:
  virtual ~DisplayConfig() = default;
  // GetDisplayConfigBufferSizes(flags, ...).
  virtual Result<BufferSizes, Win32Error> get_buffer_sizes(std::uint32_t flags) = 0;
  // QueryDisplayConfig(flags, ..., no topology id) into the given arrays.
  virtual QueryStatus query(std::uint32_t flags, std::vector<PathInfo>& paths,
                            std::vector<ModeInfo>& modes) = 0;
  // DisplayConfigGetDeviceInfo with GET_SOURCE_NAME, GET_TARGET_NAME and GET_ADAPTER_NAME.
  virtual Result<SourceDeviceName, Win32Error> source_name(AdapterId adapter,
                                                           std::uint32_t source_id) = 0;
  virtual Result<TargetDeviceName, Win32Error> target_name(AdapterId adapter,
                                                           std::uint32_t target_id) = 0;
  virtual Result<AdapterName, Win32Error> adapter_name(AdapterId adapter) = 0;
  // SetDisplayConfig(paths, modes, flags): its LONG result.
  virtual std::int32_t set(const std::vector<PathInfo>& paths, const std::vector<ModeInfo>& modes,
                           std::uint32_t flags) = 0;

  // EnumDisplaySettingsExW(device, mode_number, &mode, flags): the record, or nothing when the
  // call fails (FALSE).
  virtual std::optional<DevMode> enum_settings(std::string_view device, std::uint32_t mode_number,
                                               std::uint32_t flags) = 0;
  // ChangeDisplaySettingsExW(device, mode, no window, flags, no parameter): DISP_CHANGE_*.
  // No device and no mode applies what was staged with CDS_NORESET.
  virtual std::int32_t change_settings(std::optional<std::string_view> device, const DevMode* mode,
                                       std::uint32_t flags) = 0;
};

}  // namespace zavo::platform
