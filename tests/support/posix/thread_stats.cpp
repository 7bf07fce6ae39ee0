/*
 * Reads per-thread facts from the /proc/self/task folders, one per live thread and named by its
 * kernel id.
 */
#include "support/posix/thread_stats.h"
#include "base/text.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zavo::testing {

int current_thread_id() {
  return static_cast<int>(syscall(SYS_gettid));
}

long voluntary_context_switches(int thread) {
  std::ifstream status("/proc/self/task/" + to_decimal(thread) + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  std::string line;
  while (std::getline(status, line)) {
    // Matching from the line's start keeps "nonvoluntary_ctxt_switches:" out; stol skips the blank
    // before the number.
    if (line.starts_with(key)) return std::stol(line.substr(key.size()));
  }
  return -1;
}

int thread_named(std::string_view name) {
  std::error_code failed;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", failed)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    // Linux keeps at most 15 characters of a thread's name, so a longer `name` finds nothing.
    if (std::getline(comm, line) && line == name) return std::stoi(task.path().filename().string());
  }
  return -1;
}

}  // namespace zavo::testing
