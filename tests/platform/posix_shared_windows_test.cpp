// Windows shared between two machines that stand for two programs, each with a window manager of
// its own, over the real named objects of one runtime folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/posix/posix_kernel.h"
#include "platform/posix/posix_shared_windows.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_window_manager.h"
#include "support/error_of.h"
#include "support/eventually.h"
#include "support/posix/spawned_child.h"

namespace zavo::platform::testing {
namespace {

namespace fs = std::filesystem;

struct Program {
  explicit Program(const std::string& folder) : kernel(folder), shared(kernel) {
    windows.set_shared_windows(&shared);
  }
  posix::PosixKernelObjects kernel;
  posix::PosixSharedWindows shared;
  sim::Machine machine;
  sim::SimWindowManager& windows = sim::attach_window_manager(machine);
};

class SharedWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = posix::make_temporary_folder("zavo-shared-");
    ASSERT_TRUE(made);
    root_ = *made;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string folder() const { return (root_ / "run").string(); }
  fs::path root_;
};

TEST_F(SharedWindows, AHostFoundByClassTakesRegisteredMessagesUntilItsWindowGoes) {
  Program host(folder());
  Program caller(folder());
  const WindowProcedure quiet = [](WindowHandle, std::uint32_t, std::uintptr_t,
                                   std::intptr_t) -> std::intptr_t { return 0; };
  ASSERT_TRUE(host.windows.register_class({"ProbeHost", 0, quiet, sim::k_sim_module}));
  auto window = host.windows.create_window(
      {0, "ProbeHost", "", k_ws_popup, 0, 0, 0, 0, 0, sim::k_sim_module});
  ASSERT_TRUE(window);
  EXPECT_EQ(caller.windows.find_window("ProbeHost"), 0u) << "found before it was shared";
  ASSERT_TRUE(host.windows.share_window(*window));

  const WindowHandle found = caller.windows.find_window("probehost");
  ASSERT_NE(found, 0u);
  EXPECT_EQ(caller.windows.window_thread_process_id(found).process_id,
            host.windows.window_thread_process_id(*window).process_id);

  // The caller's identifier differs from the host's; the name is what crosses.
  (void)host.windows.register_window_message("Probe.First");
  const std::uint32_t open = *caller.windows.register_window_message("Probe.Open");
  ASSERT_TRUE(caller.windows.post_message(found, open, 7, -3));
  EXPECT_FALSE(caller.windows.post_message(found, k_wm_user, 0, 0)) << "not a registered one";
  std::optional<WindowMessage> got;
  ASSERT_TRUE(zavo::testing::eventually([&] {
    got = host.windows.peek_message(0, 0, 0, k_pm_remove);
    return got.has_value();
  }));
  EXPECT_EQ(*got,
            (WindowMessage{*window, *host.windows.register_window_message("Probe.Open"), 7, -3}));

  ASSERT_TRUE(host.windows.destroy_window(*window));
  EXPECT_EQ(caller.windows.find_window("ProbeHost"), 0u);
  EXPECT_EQ(error_of(caller.windows.post_message(found, open, 0, 0)),
            k_error_invalid_window_handle);
}

}  // namespace
}  // namespace zavo::platform::testing
