// Drives the session gate from a separate process, for the cross-process tests:
//   gate_probe hold C...     take the gate for connectors C..., print "held", keep it until
//                            standard input ends
//   gate_probe acquire C...  take and release the gate; prints "acquired" or "error: <text>"
//   gate_probe read          prints the gate's record as hexadecimal, or "error: <code>"
#include <string>
#include <vector>

#include "base/text.h"
#include "mapping/session_gate.h"
#include "platform/entry.h"
#include "platform/environment.h"
#include "platform/platform.h"

namespace {

using namespace zavo;

std::vector<mapping::VirtualDisplayRequest> requests_from(const std::vector<std::string>& values) {
  std::vector<mapping::VirtualDisplayRequest> requests;
  for (std::size_t i = 1; i < values.size(); ++i) {
    const auto connector = static_cast<std::uint32_t>(std::stoul(values[i]));
    requests.push_back({{1920 + 64 * connector, 1080, 60, 1}, connector});
  }
  return requests;
}

}  // namespace

int program_main(platform::ProgramArguments arguments) {
  auto& p = platform::default_platform();
  auto& out = *p.environment;
  const auto& values = arguments.values;
  if (values.empty()) {
    out.write_stderr("usage: gate_probe hold|acquire C... | read\n");
    return 2;
  }
  if (values[0] == "read") {
    auto bytes =
        p.kernel->read_section(mapping::k_session_gate_name, mapping::k_session_gate_record_size);
    if (!bytes) {
      (void)out.write_stdout("error: " + to_decimal(bytes.error()) + "\n");
      return 1;
    }
    std::string hex;
    static constexpr char k_digits[] = "0123456789abcdef";
    for (const auto byte : *bytes) {
      hex += k_digits[byte >> 4];
      hex += k_digits[byte & 0xF];
    }
    (void)out.write_stdout(hex + "\n");
    return 0;
  }
  auto gate = mapping::acquire_session_gate(p, requests_from(values));
  if (!gate) {
    (void)out.write_stdout("error: " + gate.error() + "\n");
    return 1;
  }
  if (values[0] == "hold") {
    (void)out.write_stdout("held\n");
    while (out.read_stdin_line()) {
    }
    return 0;
  }
  (void)out.write_stdout("acquired\n");
  return 0;
}
