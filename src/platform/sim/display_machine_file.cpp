/*
 * Turns the JSON text of a machine file into a MachineDescription and applies it to a Machine.
 * Small readers, one per record, hand json::read_record a callback that gets a member's index, so
 * the order of each k_members table decides which field a value lands in. Errors travel upward as
 * Done values until parse_machine_file turns them into text. The machine is touched only once the
 * whole text has parsed: displays first, then appearance. The environment loader chooses between
 * the built-in displays and a file, then lets a colour scheme override the result.
 */
#include "platform/sim/display_machine_file.h"

#include "base/result.h"
#include "json/reader.h"
#include "json/record.h"
#include "platform/errors.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_appearance.h"

namespace zavo::platform::sim {
namespace {

using json::Done;
using json::Member;
using json::Presence;
using json::Reader;
using json::RecordShape;

constexpr std::uint32_t k_max_side = 16384;
constexpr std::size_t k_max_edid_bytes = 65536;

// Returns -1 for a character that is no hexadecimal digit, which cannot collide with a digit's 0
// to 15; both letter cases count, so 'b' and 'B' give 11.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "edid": the value's bytes as hexadecimal text, or null for a monitor without one.
Done read_edid(Reader& r, std::optional<std::optional<std::vector<std::uint8_t>>>& edid) {
  // Two layers of optional keep three cases apart: outer empty means the member was left out and
  // add_physical builds an EDID, outer set with inner empty means an explicit null, and both set
  // means the given bytes.
  auto null = r.skip_null();
  if (!null) return fail(null.error());
  if (*null) {
    // Assigning std::nullopt here would clear the outer optional and turn an explicit null into a
    // member left out; emplace sets the outer one and leaves the inner one empty.
    edid.emplace(std::nullopt);
    return {};
  }
  auto text = r.read_string();
  if (!text) return fail(text.error());
  // The loop below reads digits i and i + 1 together, so an odd length has to be refused first.
  if (text->size() % 2 != 0)
    return fail(json::pending("edid must be hexadecimal text, two digits per byte"));
  // The limit counts decoded bytes, so up to 131072 digits pass; it is checked before the buffer
  // is reserved.
  if (text->size() / 2 > k_max_edid_bytes)
    return fail(json::pending("edid must be at most 65536 bytes"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text->size() / 2);
  for (std::size_t i = 0; i < text->size(); i += 2) {
    const int high = hex_digit((*text)[i]);
    const int low = hex_digit((*text)[i + 1]);
    if (high < 0 || low < 0)
      return fail(json::pending("edid must be hexadecimal text, two digits per byte"));
    // The first digit is the high half: "4c" gives 4 * 16 + 12 = 76.
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  edid.emplace(std::move(bytes));
  return {};
}

// Serves both "native" and "current"; the shape is built per call because its expected-record text
// differs. A side of 0 is refused, which leaves 0 free to mean "use the native size" in
// add_physical.
Done read_size(Reader& r, std::string_view expecting, std::uint32_t& width, std::uint32_t& height) {
  static constexpr Member k_members[] = {{"width"}, {"height"}};
  const RecordShape shape{expecting, k_members};
  return json::read_record(r, shape, [&](std::size_t i, Reader& reader) -> Done {
    auto value = reader.read_u32();
    if (!value) return fail(value.error());
    if (*value == 0 || *value > k_max_side)
      return fail(json::pending("a side must be between 1 and 16384 pixels"));
    (i == 0 ? width : height) = *value;
    return {};
  });
}

Done read_millimetres(Reader& r, double& width, double& height) {
  static constexpr Member k_members[] = {{"width"}, {"height"}};
  static constexpr RecordShape k_shape{"struct SizeMm", k_members};
  return json::read_record(r, k_shape, [&](std::size_t i, Reader& reader) -> Done {
    auto value = reader.read_f64();
    if (!value) return fail(value.error());
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!(*value > 0.0 && *value <= 10000.0))
      return fail(json::pending("a physical size must be above 0 and at most 10000 mm"));
    (i == 0 ? width : height) = *value;
    return {};
  });
}

Done read_position(Reader& r, std::int32_t& x, std::int32_t& y) {
  static constexpr Member k_members[] = {{"x"}, {"y"}};
  static constexpr RecordShape k_shape{"struct Position", k_members};
  return json::read_record(r, k_shape, [&](std::size_t i, Reader& reader) -> Done {
    auto number = reader.read_number();
    if (!number) return fail(number.error());
    std::int64_t value = 0;
    // The range is tested on the reader's own integer kinds before narrowing, so the cast to 32
    // bits cannot overflow. Numbers of another kind, such as fractions, end in the error branch.
    // The limit also keeps position plus size small: 1000000 + 16384 is far inside an int32.
    if (number->kind == json::Number::Kind::UnsignedInteger &&
        number->unsigned_value <= 1'000'000) {
      value = static_cast<std::int64_t>(number->unsigned_value);
    } else if (number->kind == json::Number::Kind::NegativeInteger &&
               number->negative_value >= -1'000'000) {
      value = number->negative_value;
    } else {
      return fail(json::pending("a position must be an integer from -1000000 to 1000000"));
    }
    (i == 0 ? x : y) = static_cast<std::int32_t>(value);
    return {};
  });
}

Done read_display(Reader& r, PhysicalDisplayDescription& display) {
  static constexpr Member k_members[] = {
      {"name"},
      {"device_path", Presence::Optional},
      {"position"},
      {"native"},
      {"current", Presence::Optional},
      {"refresh_millihz", Presence::Optional},
      {"rotation", Presence::Optional},
      {"size_mm"},
      {"edid", Presence::Optional},
      {"instance_id", Presence::Optional},
  };
  static constexpr RecordShape k_shape{"struct SimDisplay", k_members};
  // The case numbers are positions in k_members; inserting or reordering a member means
  // renumbering them.
  return json::read_record(r, k_shape, [&](std::size_t i, Reader& reader) -> Done {
    switch (i) {
      case 0:
        return json::store(reader.read_string(), display.name);
      case 1:
        return json::store(reader.read_string(), display.device_path);
      case 2:
        return read_position(reader, display.x, display.y);
      case 3:
        return read_size(reader, "struct NativeMode", display.native_width, display.native_height);
      case 4:
        return read_size(reader, "struct CurrentMode", display.width, display.height);
      case 5: {
        auto value = reader.read_u32();
        if (!value) return fail(value.error());
        if (*value < 1000 || *value > 1'000'000)
          return fail(json::pending("refresh_millihz must be between 1000 and 1000000"));
        display.refresh_millihz = *value;
        return {};
      }
      case 6: {
        static constexpr std::string_view k_names[] = {"deg0", "deg90", "deg180", "deg270"};
        auto index = json::read_unit_variant(reader, k_names);
        if (!index) return fail(index.error());
        // The index is the number of quarter turns, so "deg270" is stored as 3; add_physical swaps
        // width and height for 1 and 3.
        display.rotation = static_cast<std::uint32_t>(*index);
        return {};
      }
      case 7:
        return read_millimetres(reader, display.width_mm, display.height_mm);
      case 8:
        return read_edid(reader, display.edid);
      default:
        return json::store(reader.read_string(), display.instance_id);
    }
  });
}

// "appearance": each member a registry DWORD.
Done read_appearance(Reader& r, AppearanceDescription& appearance) {
  static constexpr Member k_members[] = {
      {"apps_use_light_theme", Presence::Optional},
      {"system_uses_light_theme", Presence::Optional},
      {"accent_color", Presence::Optional},
  };
  static constexpr RecordShape k_shape{"struct SimAppearance", k_members};
  // Only the assignment below fills an optional, so a member left out stays empty instead of
  // becoming 0, which would mean dark for the theme values.
  return json::read_record(r, k_shape, [&](std::size_t i, Reader& reader) -> Done {
    auto value = reader.read_u32();
    if (!value) return fail(value.error());
    (i == 0   ? appearance.apps_use_light_theme
     : i == 1 ? appearance.system_uses_light_theme
              : appearance.accent_color) = *value;
    return {};
  });
}

}  // namespace

Result<MachineDescription> parse_machine_file(std::string_view json_text) {
  Reader reader(json_text);
  auto machine = json::read_document(reader, [](Reader& r) -> json::Expected<MachineDescription> {
    MachineDescription out;
    static constexpr Member k_members[] = {{"displays"}, {"appearance", Presence::Optional}};
    static constexpr RecordShape k_shape{"struct SimMachine", k_members};
    auto done = json::read_record(r, k_shape, [&](std::size_t i, Reader& reader) -> Done {
      if (i == 1) return read_appearance(reader, out.appearance);
      return json::read_array(reader, [&](Reader& element) -> Done {
        // A fresh description for each element keeps optional members of one display from carrying
        // over to the next.
        PhysicalDisplayDescription display;
        auto read = read_display(element, display);
        if (!read) return read;
        out.displays.push_back(std::move(display));
        return {};
      });
    });
    if (!done) return fail(done.error());
    return out;
  });
  if (!machine) return fail(machine.error().text());
  return std::move(*machine);
}

Status<> load_machine_file(Machine& machine, std::string_view json_text) {
  // Parsing comes before any attach call, so refused text returns before the machine has been
  // altered.
  auto described = parse_machine_file(json_text);
  if (!described) return fail(std::move(described.error()));
  DisplayModel& model = attach_displays(machine);
  // File order matters: add_physical hands out display numbers, source ids and target ids in the
  // order of these calls.
  for (const PhysicalDisplayDescription& display : described->displays) model.add_physical(display);
  SimAppearance& appearance = attach_appearance(machine);
  appearance.set_apps_use_light_theme(described->appearance.apps_use_light_theme);
  appearance.set_system_uses_light_theme(described->appearance.system_uses_light_theme);
  appearance.set_accent_color(described->appearance.accent_color);
  return {};
}

void load_machine_from_environment(Environment& environment, Files& files, Machine& machine) {
  // An unset and an empty variable both select the built-in displays. A read or parse failure only
  // writes a message, and control still reaches the colour scheme below.
  const auto path = environment.variable("ZAVO_SIM_MACHINE");
  if (!path || path->empty()) {
    attach_displays(machine).load_default();
  } else if (auto text = files.read_file(*path); !text) {
    environment.write_stderr("ZAVO_SIM_MACHINE " + *path + ": " + win32_error_text(text.error()) +
                             "\n");
  } else if (auto loaded = load_machine_file(machine, *text); !loaded) {
    environment.write_stderr("ZAVO_SIM_MACHINE " + *path + ": " + loaded.error() + "\n");
  }

  const auto scheme = environment.variable("ZAVO_SIM_APPEARANCE");
  if (!scheme || scheme->empty()) return;
  if (*scheme != "dark" && *scheme != "light") {
    environment.write_stderr("ZAVO_SIM_APPEARANCE " + *scheme +
                             ": the colour scheme must be dark or light\n");
    return;
  }
  const std::uint32_t light = *scheme == "light" ? 1u : 0u;
  // Comes after the file so that the scheme wins over its two theme values; the accent colour is
  // not touched.
  SimAppearance& appearance = attach_appearance(machine);
  appearance.set_apps_use_light_theme(light);
  appearance.set_system_uses_light_theme(light);
}

}  // namespace zavo::platform::sim
