/*
 * Keeps one simulated process's variables, image path and standard streams in memory. Scripted
 * input is consumed in the order it was pushed, while output gathers until it is cleared. One
 * mutex guards this data and a second guards the interrupt callback; where both are needed, the
 * interrupt mutex is taken first. An interrupt runs the installed callback and then makes reads
 * fail until the watch is destroyed.
 */
#include "platform/sim/sim_environment.h"

#include "base/text.h"

namespace zavo::platform::sim {

SimEnvironment::SimEnvironment(std::uint32_t process_id, std::string executable_path)
    : process_id_(process_id), executable_path_(std::move(executable_path)) {}

std::optional<std::string> SimEnvironment::variable(std::string_view name) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = variables_.find(ascii_lowercase(name));
  if (found == variables_.end()) return std::nullopt;
  return found->second.second;
}

std::optional<std::string> SimEnvironment::executable_path() {
  std::lock_guard<std::mutex> held(mutex_);
  return executable_path_;
}

Status<Win32Error> SimEnvironment::write_stdout(std::string_view text) {
  std::lock_guard<std::mutex> held(mutex_);
  // A failing write appends nothing, and the failure stays until fail_stdout clears it. Standard
  // error is not affected.
  if (stdout_failure_) return fail(*stdout_failure_);
  stdout_.append(text);
  return {};
}

void SimEnvironment::fail_stdout(std::optional<Win32Error> code) {
  std::lock_guard<std::mutex> held(mutex_);
  stdout_failure_ = code;
}

void SimEnvironment::write_stderr(std::string_view text) {
  std::lock_guard<std::mutex> held(mutex_);
  stderr_.append(text);
}

// Folds a read error and the end of input into the same empty answer; callers that must tell them
// apart use the checked form.
std::optional<std::string> SimEnvironment::read_stdin_line() {
  auto line = read_stdin_line_checked();
  if (!line) return std::nullopt;
  return std::move(*line);
}

Result<std::optional<std::string>, Win32Error> SimEnvironment::read_stdin_line_checked() {
  std::lock_guard<std::mutex> held(mutex_);
  // The interrupt is tested before the queue, so scripted lines stay there and can be read once
  // the watch is gone.
  if (interrupted_) return fail(k_error_operation_aborted);
  // An empty queue is the end of input, a success without a line, and does not wait for one.
  if (stdin_.empty()) return std::optional<std::string>();
  auto next = std::move(stdin_.front());
  stdin_.pop_front();
  if (!next) return fail(next.error());
  return std::optional<std::string>(std::move(*next));
}

namespace {

// Lives as long as the caller wants interrupts; its destruction uninstalls the callback.
class SimInterruptWatch final : public InterruptWatch {
 public:
  explicit SimInterruptWatch(std::function<void()> drop) : drop_(std::move(drop)) {}
  ~SimInterruptWatch() override { drop_(); }

 private:
  std::function<void()> drop_;
};

}  // namespace

Result<std::unique_ptr<InterruptWatch>, Win32Error> SimEnvironment::watch_interrupt(
    std::function<void()> on_interrupt) {
  std::lock_guard<std::mutex> calling(interrupt_mutex_);
  // One watch at a time: the first must be destroyed before another can be installed.
  if (on_interrupt_) return fail(k_error_already_exists);
  on_interrupt_ = std::move(on_interrupt);
  return std::unique_ptr<InterruptWatch>(new SimInterruptWatch([this] {
    // Waits for a callback that is still running. For the same reason a callback must not destroy
    // its own watch, as this mutex is not recursive.
    std::lock_guard<std::mutex> dropping(interrupt_mutex_);
    on_interrupt_ = nullptr;
    std::lock_guard<std::mutex> held(mutex_);
    interrupted_ = false;
  }));
}

bool SimEnvironment::interrupt() {
  std::lock_guard<std::mutex> calling(interrupt_mutex_);
  if (!on_interrupt_) return false;
  // Runs without the data mutex, so the callback may read or write this environment.
  on_interrupt_();
  std::lock_guard<std::mutex> held(mutex_);
  interrupted_ = true;
  return true;
}

void SimEnvironment::set_variable(std::string_view name, std::optional<std::string> value) {
  std::lock_guard<std::mutex> held(mutex_);
  if (value) {
    // The folded key makes "Path" and "PATH" one variable; the latest spelling is kept for
    // variables() to report.
    variables_[ascii_lowercase(name)] = {std::string(name), std::move(*value)};
  } else {
    variables_.erase(ascii_lowercase(name));
  }
}

void SimEnvironment::set_variables(const std::map<std::string, std::string>& variables) {
  for (const auto& [name, value] : variables) set_variable(name, value);
}

std::map<std::string, std::string> SimEnvironment::variables() {
  std::lock_guard<std::mutex> held(mutex_);
  std::map<std::string, std::string> copy;
  for (const auto& [key, entry] : variables_) copy[entry.first] = entry.second;
  return copy;
}

void SimEnvironment::set_executable_path(std::optional<std::string> path) {
  std::lock_guard<std::mutex> held(mutex_);
  executable_path_ = std::move(path);
}

void SimEnvironment::push_stdin_line(std::string line) {
  std::lock_guard<std::mutex> held(mutex_);
  stdin_.push_back(std::move(line));
}

void SimEnvironment::push_stdin_error(Win32Error code) {
  std::lock_guard<std::mutex> held(mutex_);
  stdin_.push_back(fail(code));
}

std::string SimEnvironment::standard_output() {
  std::lock_guard<std::mutex> held(mutex_);
  return stdout_;
}

std::string SimEnvironment::standard_error() {
  std::lock_guard<std::mutex> held(mutex_);
  return stderr_;
}

void SimEnvironment::clear_output() {
  std::lock_guard<std::mutex> held(mutex_);
  stdout_.clear();
  stderr_.clear();
}

}  // namespace zavo::platform::sim
