#pragma once
// Runs the real `zavo` program as a child process in a private LOCALAPPDATA and captures what
// it prints.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zavo::platform::posix {
class SpawnedChild;
}

namespace zavo::cli_test {

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A child process started by `Sandbox::start`, read and reaped by its owner.
class Child {
 public:
  explicit Child(std::unique_ptr<platform::posix::SpawnedChild> process);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads standard output until it holds `text`; false when the child ends or time runs out.
  bool wait_for_output(const std::string& text);
  // Reads the rest of both streams and waits for the child's end.
  Outcome finish();
  // Ctrl+C: SIGINT.
  void interrupt();

 private:
  std::unique_ptr<platform::posix::SpawnedChild> process_;
  Outcome outcome_;
  bool finished_ = false;
};

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The temporary folder that stands in for LOCALAPPDATA.
  const std::string& local_app_data() const { return local_app_data_; }
  // A path inside the sandbox (outside LOCALAPPDATA).
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  // Sets (or, with an empty value, removes) a variable of the child's environment.
  void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
  // What the child reads as standard input; /dev/null unless set.
  void set_stdin(const std::string& path) { stdin_path_ = path; }
  // Standard input an open pipe that nothing is written to.
  void set_stdin_open_pipe() { stdin_path_.clear(); }

  Outcome run(const std::vector<std::string>& arguments) const;
  // Starts `program` with the same environment, without waiting for it.
  std::unique_ptr<Child> start(const std::string& program,
                               const std::vector<std::string>& arguments) const;

  // The lines of the diagnostic log that hold ERROR records.
  std::vector<std::string> error_records() const;

 private:
  std::string root_;
  std::string local_app_data_;
  std::map<std::string, std::string> env_;
  std::string stdin_path_ = "/dev/null";
};

std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);

}  // namespace zavo::cli_test
