#include "main/zavo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zavo::cli_test {
namespace {

constexpr auto k_time_limit = std::chrono::seconds(60);

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Reads what is ready on the two streams into `out` and `err`, waiting at most until
// `deadline`; closes a stream at its end. False when time ran out.
bool pump(int& out_fd, int& err_fd, Outcome& outcome,
          std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  if (poll(fds, 2, static_cast<int>(left.count())) < 0) return errno == EINTR;
  int* owners[2] = {&out_fd, &err_fd};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    } else {
      close(fds[i].fd);
      *owners[i] = -1;
    }
  }
  return true;
}

}  // namespace

Child::~Child() {
  if (!finished_) {
    kill(pid_, SIGKILL);
    finish();
  }
}

bool Child::wait_for_output(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + k_time_limit;
  while (outcome_.out.find(text) == std::string::npos) {
    if (out_fd_ < 0 || !pump(out_fd_, err_fd_, outcome_, deadline)) return false;
  }
  return true;
}

Outcome Child::finish() {
  if (finished_) return outcome_;
  const auto deadline = std::chrono::steady_clock::now() + k_time_limit;
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    if (!pump(out_fd_, err_fd_, outcome_, deadline)) {
      kill(pid_, SIGKILL);
      break;
    }
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
  out_fd_ = err_fd_ = -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  outcome_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  finished_ = true;
  return outcome_;
}

Sandbox::Sandbox() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zavo-cli-XXXXXX").string();
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  root_ = pattern;
  local_app_data_ = root_ + "/appdata";
  std::filesystem::create_directories(local_app_data_);
  // The named kernel objects live under the runtime folder: a private one keeps parallel
  // tests from seeing each other's listeners.
  const std::string runtime = root_ + "/run";
  std::filesystem::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  env_["XDG_RUNTIME_DIR"] = runtime;
  env_["LOCALAPPDATA"] = local_app_data_;
  env_["XDG_DATA_HOME"] = local_app_data_;
  env_["ZAVO_SIM_MACHINE"] = "";
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::unique_ptr<Child> Sandbox::start(const std::string& program,
                                      const std::vector<std::string>& arguments) const {
  std::map<std::string, std::string> env;
  for (char** p = environ; *p != nullptr; ++p) {
    std::string entry(*p);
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
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : argv_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  check(pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
  check(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path_.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, root_.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    errno = spawned;
    check(false, "posix_spawn");
  }
  return std::make_unique<Child>(pid, out_pipe[0], err_pipe[0]);
}

Outcome Sandbox::run(const std::vector<std::string>& arguments) const {
  return start(ZAVO_PROGRAM, arguments)->finish();
}

std::vector<std::string> Sandbox::error_records() const {
  std::vector<std::string> records;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(local_app_data_, ec)) {
    if (!entry.is_regular_file() || entry.path().filename().string().rfind("zavo.log", 0) != 0) {
      continue;
    }
    std::istringstream lines(read_text(entry.path().string()));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("\"level\":\"ERROR\"") != std::string::npos) records.push_back(line);
    }
  }
  return records;
}

std::string read_text(const std::string& path) {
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
