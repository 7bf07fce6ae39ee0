#pragma once
// Programs the simulated machine can run. A test scripts what a program does (its output, exit
// code and how long it takes, or a function of the request); every request is recorded. A
// program nobody scripted is not found. A run that takes longer than its time-out is killed at
// the time-out, which passes on the machine's clock.
//
// Fault operations: `k_processes_run`, `k_processes_start_detached`.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/processes.h"
#include "platform/sim/faults.h"

namespace zavo::platform::sim {

inline constexpr FaultOperation k_processes_run{"processes.run"};
inline constexpr FaultOperation k_processes_start_detached{"processes.start_detached"};

struct ScriptedRun {
  RunOutput output;
  Duration duration{};  // virtual time the program runs
};

struct RecordedRun {
  RunRequest request;
  bool detached = false;
};

class SimProcesses final : public Processes {
 public:
  using Script = std::function<Result<ScriptedRun, Win32Error>(const RunRequest&)>;

  SimProcesses(Clock& clock, Faults& faults);

  Result<RunOutput, Win32Error> run(const RunRequest& request) override;
  Status<Win32Error> start_detached(const std::string& program,
                                    const std::vector<std::string>& arguments) override;
  bool is_running(std::uint32_t process_id) override;

  // `program` is a full path, compared without regard to case.
  void script(std::string_view program, ScriptedRun result);
  void script(std::string_view program, Script script);
  void forget(std::string_view program);
  // Answers `is_running` (the machine's own processes).
  void set_process_lookup(std::function<bool(std::uint32_t)> lookup);
  std::vector<RecordedRun> requests();
  void clear_requests();

 private:
  Clock& clock_;
  Faults& faults_;
  std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::vector<RecordedRun> requests_;
  std::function<bool(std::uint32_t)> lookup_;
};

}  // namespace zavo::platform::sim
