// Windows shared between two machines that stand for two programs, each with a window manager of
// its own, over the real named objects of one runtime folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_kernel.h"
#include "platform/posix/posix_mailbox.h"
#include "platform/posix/posix_shared_windows.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_window_manager.h"
#include "support/error_of.h"
#include "support/eventually.h"
#include "support/posix/forked_child.h"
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
  const std::uint32_t host_open = *host.windows.register_window_message("Probe.Open");
  const std::uint32_t open = *caller.windows.register_window_message("Probe.Open");
  // A name the host never registered is dropped there, not registered for it.
  const std::uint32_t unknown = *caller.windows.register_window_message("Probe.Unknown");
  ASSERT_TRUE(caller.windows.post_message(found, unknown, 1, 1));
  ASSERT_TRUE(caller.windows.post_message(found, open, 7, -3));
  ASSERT_TRUE(caller.windows.post_message(found, open, 8, -4));
  EXPECT_FALSE(caller.windows.post_message(found, k_wm_user, 0, 0)) << "not a registered one";
  std::vector<WindowMessage> got;
  ASSERT_TRUE(zavo::testing::eventually([&] {
    while (auto message = host.windows.peek_message(0, 0, 0, k_pm_remove)) got.push_back(*message);
    return got.size() >= 2;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  while (auto message = host.windows.peek_message(0, 0, 0, k_pm_remove)) got.push_back(*message);
  EXPECT_EQ(got,
            (std::vector<WindowMessage>{{*window, host_open, 7, -3}, {*window, host_open, 8, -4}}));

  // One window per class: a second window of the class is not shared beside the first.
  auto second = host.windows.create_window(
      {0, "ProbeHost", "", k_ws_popup, 0, 0, 0, 0, 0, sim::k_sim_module});
  ASSERT_TRUE(second);
  EXPECT_EQ(host.windows.share_window(*second).error(), k_error_class_already_exists);
  EXPECT_TRUE(host.windows.destroy_window(*second));
  EXPECT_EQ(caller.windows.find_window("ProbeHost"), found);

  ASSERT_TRUE(host.windows.destroy_window(*window));
  EXPECT_EQ(caller.windows.find_window("ProbeHost"), 0u);
  EXPECT_EQ(error_of(caller.windows.post_message(found, open, 0, 0)),
            k_error_invalid_window_handle);
}

// The publisher's and a poster's side over the named objects alone, as two processes see them.
struct Received {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::uintptr_t>> messages;
  sim::SharedWindows::Deliver deliver() {
    return [this](std::string_view message, std::uintptr_t wparam, std::intptr_t) {
      std::lock_guard held(mutex);
      messages.emplace_back(std::string(message), wparam);
    };
  }
  std::size_t count() {
    std::lock_guard held(mutex);
    return messages.size();
  }
};

constexpr std::string_view k_class = "ProbeHost";
const std::string k_section = "Local\\ZAVOWindow-probehost";

TEST_F(SharedWindows, AFullMailboxRefusesAndEmptiesAgain) {
  posix::PosixKernelObjects kernel(folder());
  posix::PosixSharedWindows host(kernel);
  posix::PosixSharedWindows poster(kernel);
  std::mutex gate;
  std::unique_lock closed(gate);
  std::atomic<bool> waiting{false};
  std::atomic<std::size_t> delivered{0};
  // The first delivery waits at the gate, so nothing more is read until it opens.
  ASSERT_TRUE(host.publish(k_class, 10, 11, [&](std::string_view, std::uintptr_t, std::intptr_t) {
    waiting = true;
    std::lock_guard passed(gate);
    ++delivered;
  }));
  ASSERT_TRUE(poster.post(k_class, "Probe.Open", 0, 0));
  ASSERT_TRUE(zavo::testing::eventually([&] { return waiting.load(); }));
  std::size_t accepted = 0;
  while (poster.post(k_class, "Probe.Open", 0, 0)) ++accepted;
  EXPECT_EQ(accepted, posix::k_mailbox_slots);
  EXPECT_EQ(poster.post(k_class, "Probe.Open", 0, 0).error(), k_error_not_enough_quota);
  closed.unlock();
  EXPECT_TRUE(zavo::testing::eventually([&] { return delivered.load() == accepted + 1; }));
  EXPECT_TRUE(poster.post(k_class, "Probe.Open", 0, 0));
  EXPECT_TRUE(zavo::testing::eventually([&] { return delivered.load() == accepted + 2; }));
}

// A publisher that was killed is no window, even while another program keeps its section
// open, and a new publisher takes its place.
TEST_F(SharedWindows, AKilledPublisherIsNoWindowAndANewOneTakesItsPlace) {
  const std::string run = folder();
  auto child = posix::ForkedChild::start([run] {
    static auto* kernel = new posix::PosixKernelObjects(run);
    static auto* shared = new posix::PosixSharedWindows(*kernel);
    return shared->publish(k_class, 4242, 7, [](std::string_view, std::uintptr_t, std::intptr_t) {})
        .has_value();
  });
  ASSERT_TRUE(child);
  ASSERT_TRUE((*child)->answer());
  posix::PosixKernelObjects kernel(run);
  posix::PosixSharedWindows caller(kernel);
  EXPECT_EQ(caller.find(k_class).value_or(sim::SharedWindows::Found{}).process_id, 4242u);
  auto held = kernel.create_section(k_section, 64);
  ASSERT_TRUE(held);
  ASSERT_TRUE(held->already_existed);
  (*child)->kill();

  EXPECT_FALSE(caller.find(k_class));
  auto posted = caller.post(k_class, "Probe.Open", 0, 0);
  ASSERT_FALSE(posted);
  EXPECT_EQ(posted.error(), k_error_invalid_window_handle);
  EXPECT_EQ(win32_error_text(posted.error()), "Invalid window handle. (0x80070578)");

  posix::PosixSharedWindows host(kernel);
  Received received;
  ASSERT_TRUE(host.publish(k_class, 99, 1, received.deliver()));
  EXPECT_EQ(caller.find(k_class).value_or(sim::SharedWindows::Found{}).process_id, 99u);
  ASSERT_TRUE(caller.post(k_class, "Probe.Open", 5, 0));
  EXPECT_TRUE(zavo::testing::eventually([&] { return received.count() == 1; }));

  // One window per class, in this process and in any other.
  EXPECT_EQ(host.publish(k_class, 99, 1, received.deliver()).error(), k_error_class_already_exists);
  EXPECT_EQ(caller.publish(k_class, 98, 1, received.deliver()).error(),
            k_error_class_already_exists);
  ASSERT_TRUE(caller.post(k_class, "Probe.Open", 6, 0));
  EXPECT_TRUE(zavo::testing::eventually([&] { return received.count() == 2; }));
}

// Claims that posters never handed over (they died between claim and hand-over) are taken back,
// and bytes written over the section are put right by the publisher's next renewal.
TEST_F(SharedWindows, AbandonedClaimsAndGarbageDoNotKeepTheWindowUnreachable) {
  posix::PosixKernelObjects kernel(folder());
  posix::PosixSharedWindows host(kernel);
  posix::PosixSharedWindows caller(kernel);
  Received received;
  ASSERT_TRUE(host.publish(k_class, 10, 11, received.deliver()));
  auto section = kernel.create_section(k_section, 64);
  ASSERT_TRUE(section);
  std::span<std::uint8_t> bytes = section->object->view();
  ASSERT_GE(bytes.size(), posix::window_section_size());
  // Every slot claimed at the monotonic clock's first millisecond and left so.
  constexpr std::size_t k_header = 16;
  constexpr std::size_t k_slot = 128;
  for (std::size_t slot = 0; slot < posix::k_mailbox_slots; ++slot) {
    const std::uint64_t writing = (1u << 2) | 1u;
    std::memcpy(bytes.data() + k_header + slot * k_slot, &writing, sizeof writing);
  }
  ASSERT_TRUE(caller.post(k_class, "Probe.Open", 1, 0));
  EXPECT_TRUE(zavo::testing::eventually([&] { return received.count() == 1; }));

  std::memset(bytes.data(), 0xA5, bytes.size());
  EXPECT_FALSE(caller.find(k_class));
  EXPECT_EQ(caller.post(k_class, "Probe.Open", 2, 0).error(), k_error_invalid_window_handle);
  ASSERT_TRUE(host.renew(k_class));
  EXPECT_EQ(caller.find(k_class).value_or(sim::SharedWindows::Found{}).process_id, 10u);
  ASSERT_TRUE(caller.post(k_class, "Probe.Open", 3, 0));
  EXPECT_TRUE(zavo::testing::eventually([&] { return received.count() == 2; }));
  EXPECT_TRUE(host.renew(k_class)) << "an intact window is left as it is";
}

// A section shorter than a window's layout is never read or written past its end.
TEST_F(SharedWindows, AShortSectionIsRefused) {
  std::vector<std::uint8_t> short_section(posix::window_section_size() - 8, 0);
  EXPECT_FALSE(posix::publish_window(short_section, {1, 2}));
  EXPECT_FALSE(posix::read_window(short_section));
  EXPECT_EQ(posix::post_to_mailbox(short_section, "Probe.Open", 0, 0, 0).error(),
            k_error_invalid_window_handle);
  posix::drain_mailbox(short_section, 0, [](std::string_view, std::uintptr_t, std::intptr_t) {
    ADD_FAILURE() << "delivered from a short section";
  });

  // Over the named objects: a smaller section of the window's name, made first by another
  // program, holds no window, and a file shorter than its header claims is not mapped.
  posix::PosixKernelObjects kernel(folder());
  auto small = kernel.create_section(k_section, 64);
  ASSERT_TRUE(small);
  posix::PosixSharedWindows host(kernel);
  Received received;
  EXPECT_EQ(host.publish(k_class, 10, 11, received.deliver()).error(), k_error_invalid_handle);
  EXPECT_FALSE(host.find(k_class));
  fs::resize_file(fs::path(folder()) / "l.ZAVOWindow-probehost", 70);
  EXPECT_EQ(kernel.create_section(k_section, 64).error(), k_error_invalid_handle);
}

}  // namespace
}  // namespace zavo::platform::testing
