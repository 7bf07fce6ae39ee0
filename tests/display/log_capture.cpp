/*
 * Lets display tests read back what was logged since a chosen moment. Nothing is removed from the
 * writer: clear_logged logs a uniquely numbered mark, and logged copies the recent records and
 * returns those after it. Both go through writer(), which starts diagnostics on first use and
 * aborts the process if that fails.
 */
#include "display/log_capture.h"

#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "diagnostics/log.h"
#include "diagnostics/startup.h"
#include "diagnostics/writer.h"
#include "platform/sim/machine.h"

namespace zavo::display::testing {
namespace {

constexpr std::string_view k_prefix = "pid=1000 ";  // the display tests' sim process

std::string g_marker;

// The writer of this test process, on a machine of its own that lives as long as the process.
diagnostics::DiagnosticsWriter& writer() {
  static diagnostics::DiagnosticsWriter* installed = [] {
    // The machine is never deleted, so it is still there for anything that logs during static
    // destruction.
    static auto* machine = new platform::sim::Machine;
    if (auto path = diagnostics::init_diagnostics(machine->platform()); !path) {
      std::fprintf(stderr, "diagnostics did not start: %s\n", path.error().c_str());
      std::abort();
    }
    return diagnostics::installed_diagnostics_writer();
  }();
  return *installed;
}

}  // namespace

void clear_logged() {
  // The writer has to be installed before the mark is logged, or the first mark would not reach
  // it.
  writer();
  static std::uint64_t count = 0;
  g_marker = "log capture mark " + to_decimal(++count);
  diagnostics::log_event(diagnostics::Level::Debug, "test", "mark", std::nullopt, g_marker);
}

std::vector<std::string> logged() {
  const auto records = diagnostics::copy_recent_records(writer());
  std::size_t first = 0;
  // The search runs backwards from the newest record, and i is already one past the mark when it
  // matches. If the mark isn't among the recent records, first stays 0 and everything available is
  // returned.
  for (std::size_t i = records.size(); i > 0; --i) {
    if (records[i - 1].module == "test" && records[i - 1].message == g_marker) {
      first = i;
      break;
    }
  }
  std::vector<std::string> out;
  for (std::size_t i = first; i < records.size(); ++i) {
    const auto& r = records[i];
    if (r.level == diagnostics::Level::Debug && r.module == "display" &&
        r.stage == "topology-restore" && r.message.rfind(k_prefix, 0) == 0) {
      out.push_back(r.message.substr(k_prefix.size()));
    } else {
      // Records of another kind are kept with their origin, so unexpected logging shows up in a
      // test's comparison.
      out.push_back(r.module + "/" + r.stage + ": " + r.message);
    }
  }
  return out;
}

}  // namespace zavo::display::testing
