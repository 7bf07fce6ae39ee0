/*
 * Gives the contract tests a backend that works on the real system. It fills a Platform with the
 * Posix implementations and keeps their files in a fresh folder under the temporary one. A peer
 * runs its step in a forked child, using the kernel object inherited from the parent, and answer()
 * brings back the result.
 */
#include <filesystem>

#include "backends.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_environment.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_kernel.h"
#include "platform/posix/posix_processes.h"
#include "support/posix/forked_child.h"

namespace zavo::platform::testing {
namespace {

class PosixPeer final : public Peer {
 public:
  explicit PosixPeer(KernelObjects& kernel) : kernel_(kernel) {}
  void start(PeerStep step) override {
    auto started = posix::ForkedChild::start([this, step = std::move(step)] {
      static Keep keep;  // lives in the child until it is killed
      return step(kernel_, keep);
    });
    // A failed start leaves no child, and answer() then reports false.
    if (started) child_ = std::move(*started);
  }
  bool answer() override { return child_ && child_->answer(); }
  void kill() override {
    if (child_) child_->kill();
  }

 private:
  KernelObjects& kernel_;
  std::unique_ptr<posix::ForkedChild> child_;
};

class PosixBackend final : public Backend {
 public:
  // The kernel objects get a folder beside the root and not inside it, so listing the root shows
  // only what a test put there.
  PosixBackend()
      : root_((std::filesystem::temp_directory_path() / ("zavo-test-" + unique_suffix())).string()),
        kernel_(root_ + "-objects") {
    std::filesystem::create_directories(root_);
    platform_.clock = &clock_;
    platform_.environment = &environment_;
    platform_.files = &files_;
    platform_.kernel = &kernel_;
    platform_.processes = &processes_;
  }
  ~PosixBackend() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    std::filesystem::remove_all(root_ + "-objects", ignored);
  }
  Platform& platform() override { return platform_; }
  const std::string& root() override { return root_; }
  std::unique_ptr<Peer> make_peer() override { return std::make_unique<PosixPeer>(kernel_); }

 private:
  // Must stay declared before kernel_, whose path is built from it.
  std::string root_;
  posix::PosixClock clock_;
  posix::PosixEnvironment environment_;
  posix::PosixFiles files_;
  posix::PosixKernelObjects kernel_;
  posix::PosixProcesses processes_;
  Platform platform_;
};

}  // namespace

std::unique_ptr<Backend> make_posix_backend() {
  return std::make_unique<PosixBackend>();
}

}  // namespace zavo::platform::testing
