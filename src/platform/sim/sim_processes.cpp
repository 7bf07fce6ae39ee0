#include "platform/sim/sim_processes.h"

#include "base/text.h"

namespace zavo::platform::sim {

SimProcesses::SimProcesses(Clock& clock, Faults& faults) : clock_(clock), faults_(faults) {}

Result<RunOutput, Win32Error> SimProcesses::run(const RunRequest& request) {
  Script script;
  {
    std::lock_guard<std::mutex> held(mutex_);
    requests_.push_back(RecordedRun{request, false});
    auto found = scripts_.find(ascii_lowercase(request.program));
    if (found != scripts_.end()) script = found->second;
  }
  if (auto injected = faults_.check(k_processes_run)) return fail(*injected);
  if (!script) return fail(k_error_file_not_found);
  // Runs on a copy and without mutex_, so a script may call back into this object, even to replace
  // or forget itself.
  auto result = script(request);
  if (!result) return fail(result.error());
  // Only a longer run is killed: with a time-out of 5 s, a 5 s run ends normally, while a 6 s run
  // sleeps 5 s and returns its scripted output with timed_out set and exit code 1.
  if (request.timeout && result->duration > *request.timeout) {
    clock_.sleep(*request.timeout);
    RunOutput killed = result->output;
    killed.timed_out = true;
    killed.exit_code = 1;
    finish_output(killed.standard_output, request.output_limit);
    finish_output(killed.standard_error, request.output_limit);
    return killed;
  }
  clock_.sleep(result->duration);
  RunOutput output = std::move(result->output);
  finish_output(output.standard_output, request.output_limit);
  finish_output(output.standard_error, request.output_limit);
  return output;
}

// The script only has to exist: it is not called, so an error it would return does not show here
// and no time passes on the clock.
Status<Win32Error> SimProcesses::start_detached(const std::string& program,
                                                const std::vector<std::string>& arguments) {
  bool known = false;
  {
    std::lock_guard<std::mutex> held(mutex_);
    requests_.push_back(RecordedRun{
        RunRequest{.program = program, .arguments = arguments, .timeout = std::nullopt}, true});
    known = scripts_.contains(ascii_lowercase(program));
  }
  if (auto injected = faults_.check(k_processes_start_detached)) return fail(*injected);
  if (!known) return fail(k_error_file_not_found);
  return {};
}

void SimProcesses::script(std::string_view program, ScriptedRun result) {
  script(program,
         [result](const RunRequest&) -> Result<ScriptedRun, Win32Error> { return result; });
}

void SimProcesses::script(std::string_view program, Script script) {
  std::lock_guard<std::mutex> held(mutex_);
  scripts_[ascii_lowercase(program)] = std::move(script);
}

void SimProcesses::forget(std::string_view program) {
  std::lock_guard<std::mutex> held(mutex_);
  scripts_.erase(ascii_lowercase(program));
}

std::vector<RecordedRun> SimProcesses::requests() {
  std::lock_guard<std::mutex> held(mutex_);
  return requests_;
}

void SimProcesses::clear_requests() {
  std::lock_guard<std::mutex> held(mutex_);
  requests_.clear();
}

bool SimProcesses::is_running(std::uint32_t process_id) {
  std::function<bool(std::uint32_t)> lookup;
  {
    std::lock_guard<std::mutex> held(mutex_);
    lookup = lookup_;
  }
  // With no lookup set, every process counts as not running.
  return lookup && lookup(process_id);
}

void SimProcesses::set_process_lookup(std::function<bool(std::uint32_t)> lookup) {
  std::lock_guard<std::mutex> held(mutex_);
  lookup_ = std::move(lookup);
}

}  // namespace zavo::platform::sim
