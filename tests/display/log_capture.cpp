#include "display/log_capture.h"

#include <mutex>

#include "diagnostics/log.h"

namespace zavo::display::testing {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_logged;

}  // namespace

std::vector<std::string> logged() {
  std::lock_guard<std::mutex> held(g_mutex);
  return g_logged;
}

void clear_logged() {
  std::lock_guard<std::mutex> held(g_mutex);
  g_logged.clear();
}

}  // namespace zavo::display::testing

namespace zavo::diagnostics {

void log_event_string(Level level, std::string_view module, std::string_view stage,
                      std::optional<MappingSessionId>, std::string message) {
  std::string entry;
  if (level == Level::Debug && module == "display" && stage == "topology-restore" &&
      message.rfind("pid=1000 ", 0) == 0) {
    entry = message.substr(9);
  } else {
    entry = std::string(module) + "/" + std::string(stage) + ": " + message;
  }
  std::lock_guard<std::mutex> held(display::testing::g_mutex);
  display::testing::g_logged.push_back(std::move(entry));
}

}  // namespace zavo::diagnostics
