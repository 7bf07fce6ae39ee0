/*
 * Runs programs as child processes in a throwaway folder and gathers their output and exit codes.
 * A sandbox builds the folders and environment, and `start` hands the spawned process to a
 * `Child`, which adds what it reads to one stored outcome. Waiting for a text and finishing both
 * fill that outcome, so output read early is still in the final result. Finishing also reaps the
 * process, and destroying an unfinished child kills it first.
 */
#include "main/zavo_process.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/posix/posix_kernel.h"
#include "support/posix/spawned_child.h"

namespace zavo::cli_test {
namespace {

// Applies to each wait separately: a `wait_for_output` followed by a `finish` can take up to 120
// seconds in all.
constexpr auto k_time_limit = std::chrono::seconds(60);

// Turns a failed platform call into an exception that names the step, so setup code can use the
// value directly.
template <typename T>
T checked(Result<T, platform::Win32Error> result, const char* what) {
  if (!result)
    throw std::runtime_error(std::string(what) + ": " + platform::win32_error_text(result.error()));
  return std::move(*result);
}

// Reads what `process` has ready into `outcome`, waiting at most until `deadline`. False when
// time ran out.
bool pump(platform::posix::SpawnedChild& process, Outcome& outcome,
          std::chrono::steady_clock::time_point deadline) {
  // The cast drops fractions of a millisecond, so 0.9 ms left becomes 0. Past the deadline the
  // value is negative.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return process.read_ready(outcome.out, outcome.err, left);
}

}  // namespace

Child::Child(std::unique_ptr<platform::posix::SpawnedChild> process)
    : process_(std::move(process)) {}

Child::~Child() {
  if (!finished_) {
    // Killing comes first because `finish` would otherwise wait up to the time limit for a child
    // that is still running.
    process_->kill();
    finish();
  }
}

bool Child::wait_for_output(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + k_time_limit;
  // Searches all output so far, not just the newest piece, so a text split between two reads is
  // found and one that has already arrived returns at once.
  while (outcome_.out.find(text) == std::string::npos) {
    if (!process_->output_open() || !pump(*process_, outcome_, deadline)) return false;
  }
  return true;
}

Outcome Child::finish() {
  // The process is waited for once; later calls return the stored outcome.
  if (finished_) return outcome_;
  const auto deadline = std::chrono::steady_clock::now() + k_time_limit;
  // Both streams are drained before the wait, since a child blocked on a full pipe would never
  // end. On time-out the kill lets the wait below return, and the output read so far is kept.
  while (process_->output_open() || process_->errors_open()) {
    if (!pump(*process_, outcome_, deadline)) {
      process_->kill();
      break;
    }
  }
  outcome_.exit_code = process_->wait();
  finished_ = true;
  return outcome_;
}

void Child::interrupt() {
  process_->interrupt();
}

Sandbox::Sandbox() {
  root_ = checked(platform::posix::make_temporary_folder("zavo-cli-"), "temporary folder");
  local_app_data_ = root_ + "/appdata";
  std::filesystem::create_directories(local_app_data_);
  // A namespace of named objects of its own keeps parallel tests from seeing each other's
  // listeners.
  const std::string runtime = root_ + "/run";
  std::filesystem::create_directories(runtime);
  // Replacing the permissions leaves the owner as the one user with access, whatever the umask
  // allowed when the folder was made.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  env_[platform::posix::k_test_runtime_folder_variable] = runtime;
  env_["LOCALAPPDATA"] = local_app_data_;
  env_["XDG_DATA_HOME"] = local_app_data_;
  // An empty value makes `start` remove the variable, so a setting in the test runner's own
  // environment does not reach the child.
  env_["ZAVO_SIM_MACHINE"] = "";
}

Sandbox::~Sandbox() {
  // The overload with an error code reports a failed removal there instead of throwing from the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::unique_ptr<Child> Sandbox::start(const std::string& program,
                                      const std::vector<std::string>& arguments) const {
  std::map<std::string, std::string> env;
  for (const auto& entry : platform::posix::SpawnedChild::current_environment()) {
    // Splits at the first equals sign, so `A=b=c` gives the name `A` and the value `b=c`. Entries
    // without one are dropped.
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env_) {
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  platform::posix::SpawnOptions options;
  for (const auto& [name, value] : env) options.environment.push_back(name + "=" + value);
  // Relative paths given to the child resolve inside the sandbox.
  options.working_folder = root_;
  options.input_file = stdin_path_;
  options.input_pipe = stdin_path_.empty();
  options.capture_output = true;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return std::make_unique<Child>(
      checked(platform::posix::SpawnedChild::start(argv, options), "posix_spawn"));
}

Outcome Sandbox::run(const std::vector<std::string>& arguments) const {
  // The temporary `Child` lives until `finish` has returned its copy of the outcome, and its
  // destructor then has nothing left to do.
  return start(ZAVO_PROGRAM, arguments)->finish();
}

std::vector<std::string> Sandbox::error_records() const {
  std::vector<std::string> records;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(local_app_data_, ec)) {
    // `rfind` at position 0 is a prefix test, so a name such as `zavo.log.1` is read as well.
    if (!entry.is_regular_file() || entry.path().filename().string().rfind("zavo.log", 0) != 0) {
      continue;
    }
    std::istringstream lines(read_text(entry.path().string()));
    for (std::string line; std::getline(lines, line);) {
      // Matches the raw text, without parsing JSON: a space after the colon would hide the record.
      if (line.find("\"level\":\"ERROR\"") != std::string::npos) records.push_back(line);
    }
  }
  return records;
}

std::string read_text(const std::string& path) {
  // Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as empty
  // text.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

}  // namespace zavo::cli_test
