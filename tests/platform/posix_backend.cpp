#include <filesystem>

#include "backends.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_environment.h"
#include "platform/posix/posix_files.h"

namespace zavo::platform::testing {
namespace {

class PosixBackend final : public Backend {
 public:
  PosixBackend() {
    root_ = (std::filesystem::temp_directory_path() / ("zavo-test-" + unique_suffix())).string();
    std::filesystem::create_directories(root_);
    platform_.clock = &clock_;
    platform_.environment = &environment_;
    platform_.files = &files_;
  }
  ~PosixBackend() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Platform& platform() override { return platform_; }
  const std::string& root() override { return root_; }

 private:
  posix::PosixClock clock_;
  posix::PosixEnvironment environment_;
  posix::PosixFiles files_;
  Platform platform_;
  std::string root_;
};

}  // namespace

std::unique_ptr<Backend> make_posix_backend() {
  return std::make_unique<PosixBackend>();
}

}  // namespace zavo::platform::testing
