#pragma once
// Child processes: run a program to completion with its output captured, or start one detached.
//
// Thread safety: every member may be called from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace zavo::platform {

struct RunRequest {
  std::string program;  // a full path: programs are never looked up by bare name
  // Each passed as one argument, quoted as the OS needs; one holding a NUL character is refused
  // with k_error_invalid_parameter before anything starts.
  std::vector<std::string> arguments;
  // When the child runs longer, it is killed with every process it started meanwhile.
  std::optional<Duration> timeout;
  bool hide_window = true;
  // Keeps only the last this many bytes of each stream; a chatty child then costs no more
  // memory than twice this.
  std::optional<std::size_t> output_limit = std::nullopt;
};

struct RunOutput {
  std::uint32_t exit_code = 0;
  std::string standard_output;
  std::string standard_error;
  bool timed_out = false;  // killed at the time-out; exit_code is then meaningless
  // posix: the signal that ended the child (exit_code is then 128 + it); 0 when it exited.
  std::uint32_t signal = 0;
};

// Appends `bytes` to one captured stream. With a limit, the stream is cut back to its last
// `limit` bytes whenever it grows to twice that, and once more by `finish_output`.
inline void append_output(std::string& stream, std::string_view bytes,
                          std::optional<std::size_t> limit) {
  stream.append(bytes);
  if (limit && stream.size() >= 2 * *limit) stream.erase(0, stream.size() - *limit);
}
inline void finish_output(std::string& stream, std::optional<std::size_t> limit) {
  if (limit && stream.size() > *limit) stream.erase(0, stream.size() - *limit);
}

class Processes {
 public:
  virtual ~Processes() = default;
  // Standard input is the null device; standard output and error are read concurrently so a
  // chatty child cannot block on a full pipe. The child inherits no other handle.
  virtual Result<RunOutput, Win32Error> run(const RunRequest& request) = 0;
  // Starts the program and does not wait for it.
  virtual Status<Win32Error> start_detached(const std::string& program,
                                            const std::vector<std::string>& arguments) = 0;
  // Whether a process with this id is running now (a reused id counts as running).
  virtual bool is_running(std::uint32_t process_id) = 0;
};

}  // namespace zavo::platform
