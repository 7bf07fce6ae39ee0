// The store and the signals between real processes of this machine: many writers at once,
// writers killed half way, and a signal from one process to a listener in another.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "config/document.h"
#include "config/import_export_target.h"
#include "config/store.h"
#include "platform/platform.h"
#include "platform/posix/posix_kernel.h"
#include "support/posix/spawned_child.h"

namespace zavo::config {
namespace {

namespace fs = std::filesystem;
using platform::posix::SpawnedChild;
using Worker = std::unique_ptr<SpawnedChild>;

class StoreProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto folder = platform::posix::make_temporary_folder("zavo-store-");
    ASSERT_TRUE(folder);
    root_ = *folder;
    folder_ = root_ / "ZAVO";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The workers need named kernel objects that work across processes.
  static bool have_kernel_objects() { return platform::default_platform().kernel != nullptr; }

  // Starts the worker with LOCALAPPDATA at the test's folder, its output going to `output`,
  // with `extra` replacing what the test's environment has ("NAME=" leaves NAME out).
  Worker start(const std::vector<std::string>& arguments, const fs::path& output,
               const std::vector<std::string>& extra = {}) {
    platform::posix::SpawnOptions options;
    options.environment = {"LOCALAPPDATA=" + root_.string()};
    options.environment.insert(options.environment.end(), extra.begin(), extra.end());
    auto replaced = [&](const std::string& entry) {
      for (const std::string& own : options.environment) {
        if (entry.substr(0, entry.find('=') + 1) == own.substr(0, own.find('=') + 1)) return true;
      }
      return false;
    };
    for (auto& entry : SpawnedChild::current_environment()) {
      if (!replaced(entry)) options.environment.push_back(std::move(entry));
    }
    std::erase_if(options.environment,
                  [](const std::string& entry) { return entry.ends_with('='); });
    options.output_file = output.string();
    std::vector<std::string> argv = {ZAVO_STORE_WORKER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto started = SpawnedChild::start(argv, options);
    EXPECT_TRUE(started);
    return started ? std::move(*started) : nullptr;
  }
  static int wait_exit(const Worker& worker) { return worker ? worker->wait() : -1; }
  // Runs the worker to its end; its standard output.
  std::string run(const std::vector<std::string>& arguments) {
    fs::path output = root_ / "run.out";
    EXPECT_EQ(wait_exit(start(arguments, output)), 0);
    return read(output);
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ConfigProfiles stored() {
    std::string text = read(folder_ / "config-profiles-v1.json");
    auto parsed = parse_config_profiles(text);
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
    if (!parsed) return {};
    auto valid = validate_config_profiles(*parsed);
    EXPECT_TRUE(valid) << (valid ? "" : valid.error());
    return *parsed;
  }
  static std::optional<std::string> first_target(const ConfigProfiles& profiles) {
    return profiles.profiles.at(0).config.groups.at(0).route.mirror()->target_id;
  }
  std::vector<fs::path> temporary_files() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().extension() == ".tmp") found.push_back(entry.path());
    }
    return found;
  }

  fs::path root_;
  fs::path folder_;
};

// Half the writers run where the session's runtime variable names a private folder of their
// own, as a login shell has it and cron does not: they still share one lock with the others.
TEST_F(StoreProcessesTest, ConcurrentWritersLoseNoChange) {
  if (!have_kernel_objects()) GTEST_SKIP() << "no cross-process kernel objects";
  constexpr int k_processes = 8;
  constexpr int k_changes = 200;
  const fs::path runtime = root_ / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  std::vector<Worker> workers;
  for (int i = 0; i < k_processes; ++i) {
    // In the user's own namespace, as the programs run outside tests.
    std::vector<std::string> environment = {
        std::string(platform::posix::k_test_runtime_folder_variable) + "="};
    environment.push_back("XDG_RUNTIME_DIR=" + (i % 2 == 0 ? runtime.string() : std::string()));
    workers.push_back(start({"changes", "w" + to_decimal(i), to_decimal(k_changes)},
                            root_ / ("w" + to_decimal(i) + ".out"), environment));
  }
  for (const Worker& worker : workers) EXPECT_EQ(wait_exit(worker), 0);

  // Every change got its own revision, one after another from the first-run store's 1.
  std::set<std::uint64_t> revisions;
  std::uint64_t last_revision = 0;
  std::string last_target;
  for (int i = 0; i < k_processes; ++i) {
    std::istringstream lines(read(root_ / ("w" + to_decimal(i) + ".out")));
    std::uint64_t revision = 0;
    std::string target;
    int count = 0;
    while (lines >> revision >> target) {
      EXPECT_TRUE(revisions.insert(revision).second) << "revision " << revision << " twice";
      if (revision > last_revision) last_revision = revision, last_target = target;
      ++count;
    }
    EXPECT_EQ(count, k_changes);
  }
  ASSERT_EQ(revisions.size(), std::size_t{k_processes * k_changes});
  EXPECT_EQ(*revisions.begin(), 2u);
  EXPECT_EQ(*revisions.rbegin(), 1u + k_processes * k_changes);

  ConfigProfiles profiles = stored();
  ASSERT_EQ(profiles.profiles.size(), 1u);
  EXPECT_EQ(profiles.profiles[0].revision, 1u + k_processes * k_changes);
  EXPECT_EQ(first_target(profiles), last_target);
  EXPECT_TRUE(temporary_files().empty());
}

TEST_F(StoreProcessesTest, WriterKilledWhileSavingLeavesAWholeStore) {
  if (!have_kernel_objects()) GTEST_SKIP() << "no cross-process kernel objects";
  run({"save-loop", "1"});
  std::uint64_t revision = stored().profiles.at(0).revision;
  std::mt19937 random(20261221);
  std::uniform_int_distribution<int> delay_us(500, 15000);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Worker worker = start({"save-loop", "1000000"}, root_ / "loop.out");
    ASSERT_TRUE(worker);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_TRUE(worker->kill());
    worker->wait();

    // Each document names the revision it was saved at, so a mixed or torn file shows.
    ConfigProfiles profiles = stored();
    ASSERT_EQ(profiles.profiles.size(), 1u);
    std::uint64_t now = profiles.profiles[0].revision;
    EXPECT_GE(now, revision);
    if (now > 1) {
      EXPECT_EQ(first_target(profiles), "t" + to_decimal(now));
    }
    revision = now;

    auto leftovers = temporary_files();
    EXPECT_LE(leftovers.size(), 1u);
    for (const auto& path : leftovers) fs::remove(path);
  }
}

TEST_F(StoreProcessesTest, ReloadSignalReachesAListenerInAnotherProcess) {
  if (!have_kernel_objects()) GTEST_SKIP() << "no cross-process kernel objects";
  EXPECT_EQ(run({"signal-reload"}), "reload=not-running\n");

  fs::path output = root_ / "listener.out";
  Worker listener = start({"listen-reload", "1"}, output);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (read(output).find("listening") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(run({"signal-reload"}), "reload=signaled\n");
  EXPECT_EQ(wait_exit(listener), 0);
  EXPECT_EQ(read(output), "listening\nreload 1\n");
  EXPECT_EQ(run({"signal-reload"}), "reload=not-running\n");
}

TEST_F(StoreProcessesTest, OneTrayHostUntilItsProcessEnds) {
  if (!have_kernel_objects()) GTEST_SKIP() << "no cross-process kernel objects";
  fs::path output = root_ / "host.out";
  Worker host = start({"hold-tray", "60"}, output);
  ASSERT_TRUE(host);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (read(output).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(read(output), "claimed\n");
  EXPECT_EQ(run({"hold-tray", "0"}), "held elsewhere\n");
  EXPECT_EQ(run({"hold-tray", "0"}), "held elsewhere\n");
  // A host that dies without letting go leaves nothing behind.
  ASSERT_TRUE(host->kill());
  host->wait();
  EXPECT_EQ(run({"hold-tray", "0"}), "claimed\n");
}

TEST_F(StoreProcessesTest, ExportRefusesOtherNamesOfTheStoreFile) {
  fs::create_directories(folder_ / "sub");
  std::ofstream(folder_ / "config-profiles-v1.json") << "{}";
  platform::Platform& p = platform::default_platform();
  ConfigStorePaths paths{(folder_ / "config-profiles-v1.json").string(),
                         (folder_ / "config-v2.json").string()};
  const std::string store_refusal = "refusing to export over the config profile store";
  const std::string overrides_refusal = "refusing to export over the display overrides file";
  fs::create_symlink(paths.profiles_path, root_ / "soft.json");
  fs::create_hard_link(paths.profiles_path, root_ / "hard.json");
  // Through a linked folder ".." is the link's parent, not the one the text shows.
  fs::create_directories(root_ / "X");
  fs::create_directory_symlink(folder_ / "sub", root_ / "X" / "lnk");
  const std::string via_link = (root_ / "X" / "lnk").string() + "/../";
  struct Case {
    std::string target;
    std::string refusal;
  };
  const Case cases[] = {
      {(root_ / "soft.json").string(), store_refusal},
      {(root_ / "hard.json").string(), store_refusal},
      {via_link + "config-profiles-v1.json", store_refusal},
      {via_link + "display-overrides-v1.json", overrides_refusal},
  };
  for (bool store_exists : {true, false}) {
    for (const Case& c : cases) {
      // A rename replaces a dangling link itself, so only the folder link can reach a store
      // that is not there yet.
      if (!store_exists && !c.target.starts_with(via_link)) continue;
      SCOPED_TRACE(c.target);
      auto checked = check_export_target(p, paths, c.target, true);
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message, c.refusal);
    }
    fs::remove(folder_ / "config-profiles-v1.json");
  }
  // A file of its own is fine with --force, refused without.
  std::ofstream(root_ / "other.json") << "{}";
  EXPECT_TRUE(check_export_target(p, paths, (root_ / "other.json").string(), true));
  EXPECT_FALSE(check_export_target(p, paths, (root_ / "other.json").string(), false));
  EXPECT_TRUE(check_export_target(p, paths, (root_ / "new.json").string(), false));
  EXPECT_TRUE(check_export_target(p, paths, via_link + "sub/new.json", false));
}

}  // namespace
}  // namespace zavo::config
