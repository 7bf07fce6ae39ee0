#pragma once
// Child processes of the real system: spawned by full path with the arguments as given (no
// shell), standard input from /dev/null, standard output and error read together with poll,
// the child killed at the time-out.
#include "platform/processes.h"

namespace zavo::platform::posix {

class PosixProcesses final : public Processes {
 public:
  Result<RunOutput, Win32Error> run(const RunRequest& request) override;
  Status<Win32Error> start_detached(const std::string& program,
                                    const std::vector<std::string>& arguments) override;
  bool is_running(std::uint32_t process_id) override;
};

}  // namespace zavo::platform::posix
