#pragma once
// Another program started as a child process, for tests that run real programs: its standard
// streams go to files, to the parent's own, or through pipes that the parent reads.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/errors.h"

namespace zavo::platform::posix {

struct SpawnOptions {
  // The child's whole environment, each entry "NAME=value".
  std::vector<std::string> environment;
  // The child's working folder; empty: the parent's.
  std::string working_folder;
  // Standard input is read from this file; empty: the parent's standard input.
  std::string input_file;
  // Instead, standard input is a pipe the parent keeps open, writing nothing, until the child
  // is reaped: a read there waits.
  bool input_pipe = false;
  // Standard output and standard error go through pipes that `read_ready` reads.
  bool capture_output = false;
  // Without `capture_output`: standard output is written to this file, created or emptied;
  // empty: the parent's standard output. Standard error is then the parent's.
  std::string output_file;
};

class SpawnedChild {
 public:
  // Starts `arguments[0]` (a path) with `arguments` as its argument list.
  static Result<std::unique_ptr<SpawnedChild>, Win32Error> start(
      const std::vector<std::string>& arguments, const SpawnOptions& options);
  // Kills and reaps a child that was not waited for, and closes the pipes.
  ~SpawnedChild();
  SpawnedChild(const SpawnedChild&) = delete;
  SpawnedChild& operator=(const SpawnedChild&) = delete;

  // The calling process's environment, each entry "NAME=value".
  static std::vector<std::string> current_environment();

  // Waits up to `wait` for either captured stream to have data, and appends what is there to
  // `out` and `err`; a stream at its end is closed. False when `wait` is not positive or the
  // streams cannot be polled.
  bool read_ready(std::string& out, std::string& err, std::chrono::milliseconds wait);
  bool output_open() const { return out_fd_ >= 0; }
  bool errors_open() const { return err_fd_ >= 0; }

  // Sends SIGKILL; `wait` still reaps the child. False when the signal could not be sent.
  bool kill();
  // Sends SIGINT, as Ctrl+C at a terminal does.
  bool interrupt();
  // Waits for the child's end (once; later calls give the same code): its exit code, or 128
  // and the signal number when a signal ended it.
  int wait();

 private:
  SpawnedChild(int pid, int out_fd, int err_fd, int in_fd)
      : pid_(pid), out_fd_(out_fd), err_fd_(err_fd), in_fd_(in_fd) {}
  int pid_;
  int out_fd_;
  int err_fd_;
  int in_fd_;
  bool reaped_ = false;
  int exit_code_ = -1;
};

// Creates a new folder only this user can enter, named `prefix` and six random characters,
// in the system's temporary folder; its path.
Result<std::string, Win32Error> make_temporary_folder(const std::string& prefix);

}  // namespace zavo::platform::posix
