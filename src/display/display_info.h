#pragma once
// One active display as read from the Windows display configuration, and the error of every
// display operation.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen_geometry.h"
#include "virtual_display/geometry.h"

namespace zavo::display {

using virtual_display::Rotation;
using virtual_display::VirtualMode;

struct DisplayInfo {
  std::string id;                       // the monitor device path: the display's id everywhere
  std::string name;                     // friendly name, size label or GDI device name
  std::string device;                   // GDI device name of the path's source
  std::optional<std::string> sunshine;  // full reads only
  std::uint32_t connector = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::uint32_t native_width = 0;
  std::uint32_t native_height = 0;
  std::uint32_t refresh_numerator = 0;
  std::uint32_t refresh_denominator = 0;
  Rotation rotation = Rotation::Deg0;
  bool primary = false;
  bool is_virtual = false;                  // one of the system's own virtual displays ("virtual")
  std::optional<double> physical_width_mm;  // full reads only, both or neither
  std::optional<double> physical_height_mm;
  std::optional<std::uint32_t> edid_refresh_millihz;  // full reads only

  platform::ScreenRect rect() const { return {left, top, right, bottom}; }
  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

// The displays of one read, in the order the display configuration reported their paths.
using TopologySnapshot = std::vector<DisplayInfo>;

class DisplayError {
 public:
  DisplayError() = default;
  explicit DisplayError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  friend bool operator==(const DisplayError&, const DisplayError&) = default;

 private:
  std::string message_;
};

inline std::ostream& operator<<(std::ostream& out, const DisplayError& error) {
  return out << error.message();
}

// The rotation as its debug form shows it: "Deg0", "Deg90", "Deg180", "Deg270".
const char* rotation_debug_name(Rotation rotation);

}  // namespace zavo::display
