// The tray and the console as real programs beside each other, in a runtime folder and a
// LOCALAPPDATA of their own: the console reaches the tray that runs in the background, a second
// tray hands over at once, and a process stopped while it holds the store lock freezes nobody.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_kernel.h"
#include "support/posix/spawned_child.h"

namespace zavo::tray_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::posix::SpawnedChild;
using namespace std::chrono_literals;

struct Ran {
  int exit_code = -1;
  Clock::duration took{};
  std::string out;
};

class TrayProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = platform::posix::make_temporary_folder("zavo-tray-");
    ASSERT_TRUE(made);
    root_ = *made;
    fs::create_directory(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory(root_ / "local");
  }
  void TearDown() override {
    if (holder_) {
      holder_->kill();
      holder_->wait();
    }
    if (tray_) {
      (void)run(ZAVO_PROGRAM, {"shutdown"});
      tray_.reset();
    }
    fs::remove_all(root_);
  }

  std::vector<std::string> environment() const {
    std::vector<std::string> own = {"LOCALAPPDATA=" + (root_ / "local").string(),
                                    std::string(platform::posix::k_test_runtime_folder_variable) +
                                        "=" + (root_ / "run").string(),
                                    "QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=qt.qpa.*=false"};
    for (auto& entry : SpawnedChild::current_environment()) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = false;
      for (const std::string& mine : own) replaced = replaced || mine.starts_with(name);
      if (!replaced) own.push_back(std::move(entry));
    }
    return own;
  }
  std::unique_ptr<SpawnedChild> start(const std::string& program,
                                      std::vector<std::string> arguments,
                                      const std::string& output) const {
    platform::posix::SpawnOptions options;
    options.environment = environment();
    options.input_file = "/dev/null";
    options.output_file = (root_ / output).string();
    arguments.insert(arguments.begin(), program);
    auto started = SpawnedChild::start(arguments, options);
    EXPECT_TRUE(started);
    return started ? std::move(*started) : nullptr;
  }
  // Runs a program to its end; what it wrote to both streams, in `out`.
  Ran run(const std::string& program, std::vector<std::string> arguments) const {
    const auto began = Clock::now();
    platform::posix::SpawnOptions options;
    options.environment = environment();
    options.input_file = "/dev/null";
    options.capture_output = true;
    arguments.insert(arguments.begin(), program);
    auto child = SpawnedChild::start(arguments, options);
    EXPECT_TRUE(child);
    Ran ran;
    if (!child) return ran;
    std::string err;
    while ((*child)->output_open() || (*child)->errors_open()) {
      if (!(*child)->read_ready(ran.out, err, 100ms) && Clock::now() - began > 60s) break;
    }
    ran.exit_code = (*child)->wait();
    ran.took = Clock::now() - began;
    ran.out += err;
    return ran;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string log() const { return read(root_ / "local" / "ZAVO" / "logs" / "zavo.log"); }
  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
  }
  // Whether the log comes to hold `times` records with `part` within `limit`.
  bool log_holds(const std::string& part, std::size_t times, Clock::duration limit) const {
    const auto deadline = Clock::now() + limit;
    while (count(log(), part) < times) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  void start_tray() {
    tray_ = start(ZAVO_TRAY, {"--background"}, "tray.out");
    ASSERT_TRUE(tray_);
    ASSERT_TRUE(log_holds(k_loop_started, 1, 30s)) << log();
  }
  // Whether the tray ends within `limit`; its exit code in `code`.
  bool tray_ends(Clock::duration limit, int& code) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (log().find(k_loop_stopped) != std::string::npos) break;
      std::this_thread::sleep_for(10ms);
    }
    if (log().find(k_loop_stopped) == std::string::npos) return false;
    code = tray_->wait();
    tray_.reset();
    return Clock::now() < deadline + 1s;
  }

  // The tray host window's section, as any program of the user may open it.
  std::unique_ptr<platform::SharedSection> host_section() {
    if (!kernel_) {
      kernel_ = std::make_unique<platform::posix::PosixKernelObjects>((root_ / "run").string());
    }
    auto opened = kernel_->create_section("Local\\ZAVOWindow-zavotrayhostwindow", 64);
    EXPECT_TRUE(opened);
    if (!opened) return nullptr;
    EXPECT_TRUE(opened->already_existed);
    return std::move(opened->object);
  }
  void start_holder() {
    holder_ = start(ZAVO_LOCK_HOLDER, {}, "holder.out");
    ASSERT_TRUE(holder_);
    const auto deadline = Clock::now() + 10s;
    while (read(root_ / "holder.out") != "held\n" && Clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(read(root_ / "holder.out"), "held\n");
  }

  static constexpr const char* k_loop_started = "UI toolkit event loop started";
  static constexpr const char* k_loop_stopped = "UI toolkit event loop stopped";
  static constexpr const char* k_shown = "\"stage\":\"flyout-activate\"";
  fs::path root_;
  std::unique_ptr<platform::posix::PosixKernelObjects> kernel_;
  std::unique_ptr<SpawnedChild> tray_;
  std::unique_ptr<SpawnedChild> holder_;
};

TEST_F(TrayProcesses, TheConsoleReachesTheBackgroundTrayAndASecondTrayHandsOver) {
  start_tray();
  EXPECT_EQ(count(log(), k_shown), 0u) << "a background start shows nothing";
  for (std::size_t time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    const Ran ui = run(ZAVO_PROGRAM, {"ui"});
    EXPECT_EQ(ui.exit_code, 0) << ui.out;
    EXPECT_LT(ui.took, 2s);
    EXPECT_TRUE(log_holds(k_shown, time, 1s)) << log();
  }
  const Ran second = run(ZAVO_TRAY, {"--background"});
  EXPECT_EQ(second.exit_code, 0) << log();
  EXPECT_LT(second.took, 2s);
  EXPECT_EQ(count(log(), k_shown), 2u) << "a background start hands over no open request";
  EXPECT_EQ(run(ZAVO_PROGRAM, {"shutdown"}).exit_code, 0);
  int code = -1;
  EXPECT_TRUE(tray_ends(3s, code));
  EXPECT_EQ(code, 0);
}

TEST_F(TrayProcesses, AStoppedLockHolderFailsChangesAndReloadsButFreezesNobody) {
  start_tray();
  start_holder();
  const std::string in_use = "The ZAVO profile store is in use by another ZAVO process; try again.";

  const Ran change = run(ZAVO_PROGRAM, {"config", "clear-target"});
  EXPECT_NE(change.exit_code, 0);
  // The console's store wait is 10 s; the rest is room for a busy machine to start and end it.
  EXPECT_LT(change.took, 15s);
  EXPECT_NE(change.out.find(in_use), std::string::npos) << change.out;

  // The tray's reload fails soon with that text, and its loop takes posted work again.
  const Ran reload = run(ZAVO_PROGRAM, {"config", "reload"});
  EXPECT_EQ(reload.exit_code, 0) << reload.out;
  EXPECT_TRUE(log_holds(in_use, 1, 3s)) << log();
  EXPECT_EQ(run(ZAVO_PROGRAM, {"ui"}).exit_code, 0);
  EXPECT_TRUE(log_holds("external open request", 1, 3s)) << log();
  // The first show may wait for the store once more, as briefly.
  EXPECT_TRUE(log_holds(k_shown, 1, 6s)) << log();

  EXPECT_EQ(run(ZAVO_PROGRAM, {"shutdown"}).exit_code, 0);
  int code = -1;
  EXPECT_TRUE(tray_ends(3s, code)) << log();
}

// A tray killed while another program keeps its window's section open is no tray: a new one
// takes its place and the console reaches that.
TEST_F(TrayProcesses, AKilledTrayIsReplacedWhileItsSectionIsHeldOpen) {
  start_tray();
  auto section = host_section();
  ASSERT_TRUE(section);
  ASSERT_TRUE(tray_->kill());
  tray_->wait();
  tray_.reset();

  tray_ = start(ZAVO_TRAY, {"--background"}, "tray2.out");
  ASSERT_TRUE(tray_);
  ASSERT_TRUE(log_holds(k_loop_started, 2, 30s)) << log();
  const Ran ui = run(ZAVO_PROGRAM, {"ui"});
  EXPECT_EQ(ui.exit_code, 0) << ui.out;
  EXPECT_TRUE(log_holds(k_shown, 1, 3s)) << log();
}

// What another program wrote into the window's section: claims it never handed over in every
// slot, or garbage over the whole of it. Neither keeps the console from the tray for long.
TEST_F(TrayProcesses, APoisonedOrOverwrittenSectionStillLetsTheConsoleIn) {
  start_tray();
  auto section = host_section();
  ASSERT_TRUE(section);
  std::span<std::uint8_t> bytes = section->view();
  ASSERT_GE(bytes.size(), 16 + 16 * 128u);
  for (std::size_t slot = 0; slot < 16; ++slot) {
    const std::uint64_t claimed_long_ago = (1u << 2) | 1u;
    std::memcpy(bytes.data() + 16 + slot * 128, &claimed_long_ago, sizeof claimed_long_ago);
  }
  const Ran first = run(ZAVO_PROGRAM, {"ui"});
  EXPECT_EQ(first.exit_code, 0) << first.out;
  EXPECT_TRUE(log_holds(k_shown, 1, 3s)) << log();

  std::memset(bytes.data(), 0x5A, bytes.size());
  const Ran second = run(ZAVO_PROGRAM, {"ui"});
  EXPECT_EQ(second.exit_code, 0) << second.out;
  EXPECT_LT(second.took, 10s);
  EXPECT_TRUE(log_holds(k_shown, 2, 3s)) << log();
}

// A tray started while a stopped process holds the store lock starts after one wait, never
// calls the store invalid, and loads it at the next reload once the lock is free.
TEST_F(TrayProcesses, ATrayStartedBesideAHeldStoreLockLoadsTheStoreLater) {
  start_holder();
  const auto began = Clock::now();
  start_tray();
  EXPECT_LT(Clock::now() - began, 6s) << "one store wait, not one for each read";
  holder_->kill();
  holder_->wait();
  holder_.reset();
  EXPECT_EQ(run(ZAVO_PROGRAM, {"config", "reload"}).exit_code, 0);
  EXPECT_TRUE(log_holds("loaded profile=", 1, 5s)) << log();
  EXPECT_EQ(log().find("invalid"), std::string::npos) << log();
}

}  // namespace
}  // namespace zavo::tray_test
