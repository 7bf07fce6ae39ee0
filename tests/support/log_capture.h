#pragma once
// The test process's own diagnostics, kept on a machine of their own that lives as long as the
// process, so a test can look at the records the code under test logged.
#include <algorithm>
#include <string_view>
#include <vector>

#include "diagnostics/record.h"
#include "diagnostics/startup.h"
#include "diagnostics/writer.h"
#include "platform/sim/machine.h"

namespace zavo::config::testing {

// Call before the code under test logs.
inline void start_logging() {
  static platform::sim::Machine* machine = [] {
    auto* created = new platform::sim::Machine;
    created->set_variable("LOCALAPPDATA", "C:\\Users\\log\\AppData\\Local");
    (void)diagnostics::init_diagnostics(created->platform());
    return created;
  }();
  (void)machine;
}

// The recent records of `module` and `stage`, oldest first.
inline std::vector<diagnostics::Record> logged(std::string_view module, std::string_view stage) {
  std::vector<diagnostics::Record> found;
  diagnostics::DiagnosticsWriter* writer = diagnostics::installed_diagnostics_writer();
  if (writer == nullptr) return found;
  for (auto& record : diagnostics::copy_recent_records(*writer)) {
    if (record.module == module && record.stage == stage) found.push_back(std::move(record));
  }
  return found;
}

}  // namespace zavo::config::testing
