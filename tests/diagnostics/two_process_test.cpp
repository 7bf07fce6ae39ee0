// The log on real files and real processes: the start-up clean-up on a real folder, and two
// processes writing into one log folder at once, serialised by the machine-wide mutex.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "base/text.h"
#include "base/version.h"
#include "diagnostics/local_app_data.h"
#include "diagnostics/record.h"
#include "diagnostics/report.h"
#include "diagnostics/startup.h"
#include "diagnostics/writer.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/posix/posix_kernel.h"
#include "platform/processes.h"
#include "support/error_of.h"
#include "support/posix/spawned_child.h"
#include "support/posix/special_files.h"

namespace zavo::diagnostics {
namespace {

namespace fs = std::filesystem;
namespace posix = platform::posix;

// Reads in binary so that the length equals the bytes on disk, which the size checks rely on. A
// file that cannot be opened reads as empty text, so the log files are checked for existence
// first.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Names the folder by the current clock count to keep runs apart, and clears anything already
// there. The caller removes it at the end of the test.
fs::path fresh_folder() {
  fs::path folder =
      fs::temp_directory_path() /
      ("zavo-log-test-" + to_decimal(std::chrono::system_clock::now().time_since_epoch().count()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(RealFolderCleanup, PassesOverLinksAndFolders) {
  fs::path folder = fresh_folder();
  std::ofstream(folder / "target.txt") << "kept";
  std::ofstream(folder / "latest.log") << "old";
  // Both this link and the folder below carry a name that would be removed at once if it belonged
  // to a regular file. The two names differ only in letter case, so the test needs a file system
  // that tells them apart.
  fs::create_symlink(folder / "target.txt", folder / "error.log");
  fs::create_directory(folder / "ERROR.LOG");

  platform::Platform& platform = platform::default_platform();
  CleanupResult result =
      clean_legacy_logs(platform, folder.string(), platform.clock->system_time());
  EXPECT_EQ(result.removed, 1u);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_FALSE(fs::exists(folder / "latest.log"));
  // The link itself must remain, and so must its target: the clean-up neither deletes the link nor
  // follows it.
  EXPECT_TRUE(fs::is_symlink(folder / "error.log"));
  EXPECT_TRUE(fs::exists(folder / "target.txt"));
  EXPECT_TRUE(fs::is_directory(folder / "ERROR.LOG"));
  fs::remove_all(folder);
}

// Records what would have been started.
struct RecordingProcesses final : platform::Processes {
  // Refuses every call, so opening the folder through run() instead of start_detached() would fail
  // the test.
  Result<platform::RunOutput, platform::Win32Error> run(const platform::RunRequest&) override {
    return fail(platform::k_error_not_supported);
  }
  // Puts the program and its arguments into one flat list, so a single comparison covers what was
  // started and with which folder.
  Status<platform::Win32Error> start_detached(const std::string& program,
                                              const std::vector<std::string>& arguments) override {
    started.push_back(program);
    started.insert(started.end(), arguments.begin(), arguments.end());
    return {};
  }
  bool is_running(std::uint32_t) override { return true; }
  std::vector<std::string> started;
};

TEST(RealFolderOpen, UsesTheDesktopOpenerByFullPath) {
  fs::path folder = fresh_folder();
  // Works on a copy, so replacing the two pointers leaves the process-wide platform as it was. The
  // copy does not own the objects; they are locals that live until the test ends.
  platform::Platform platform = platform::default_platform();
  testing::LocalAppDataEnvironment environment(*platform.environment, folder.string());
  RecordingProcesses processes;
  platform.environment = &environment;
  platform.processes = &processes;

  fs::path logs = folder / "ZAVO" / "logs";
  auto opened = open_log_folder(platform);
  // The expected result depends on the machine running the test. With the opener in /usr/bin that
  // path must be used, and with none in the three folders the start must fail. If it is only in
  // one of the other two, the result is not checked.
  if (fs::exists("/usr/bin/xdg-open")) {
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(processes.started, (std::vector<std::string>{"/usr/bin/xdg-open", logs.string()}));
  } else if (!fs::exists("/usr/local/bin/xdg-open") && !fs::exists("/bin/xdg-open")) {
    EXPECT_EQ(error_of(opened), "Couldn\u2019t open the log folder: " +
                                    platform::win32_error_text(platform::k_error_file_not_found));
  }
  // The folder must exist in each of these cases, even when no opener was found.
  EXPECT_TRUE(fs::is_directory(logs));
  fs::remove_all(folder);
}

// A log path that is a pipe or a device must not hold the program (nor, through the
// diagnostics mutex, every other one) or swallow records unseen: one warning, then a normal run.
TEST(NotAFileLog, TheProgramsRunOnWithOneWarning) {
  if (platform::default_platform().kernel == nullptr) GTEST_SKIP() << "no named objects here";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  // Declared outside the cases because the second one fills it through its reference capture. The
  // reading end has to stay open while the programs run.
  std::unique_ptr<posix::FifoReader> reader;
  // Each case goes wrong differently if the path is opened like a normal log. Opening a pipe for
  // writing can wait until a reader comes; with a reader present the open works and records vanish
  // into the pipe; and /dev/zero accepts any write and never reaches an end when read.
  const Case cases[] = {
      {"a pipe nobody reads", [](const fs::path& log) { ASSERT_TRUE(posix::make_fifo(log)); }},
      {"a pipe with a reader",
       [&](const fs::path& log) {
         ASSERT_TRUE(posix::make_fifo(log));
         reader = std::make_unique<posix::FifoReader>(log.string());
         ASSERT_TRUE(reader->open());
       }},
      {"a link to a device", [](const fs::path& log) { fs::create_symlink("/dev/zero", log); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path folder = fresh_folder();
    fs::path log = folder / "ZAVO" / "logs" / "zavo.log";
    fs::create_directories(log.parent_path());
    fs::create_directory(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    c.make(log);

    posix::SpawnOptions options;
    // Both children get the same data folder and the same runtime folder, so they meet at the same
    // log path, and neither touches the user's own log.
    options.environment = {
        "LOCALAPPDATA=" + folder.string(),
        std::string(posix::k_test_runtime_folder_variable) + "=" + (folder / "run").string()};
    options.working_folder = folder.string();
    options.capture_output = true;
    // Two at once: the second must not wait behind the first.
    std::vector<std::unique_ptr<posix::SpawnedChild>> programs;
    for (int i = 0; i < 2; ++i) {
      auto started = posix::SpawnedChild::start({ZAVO_PROGRAM, "--version"}, options);
      ASSERT_TRUE(started);
      programs.push_back(std::move(*started));
    }
    // One limit of 30 seconds covers both programs together, not each of them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (auto& program : programs) {
      std::string out, err;
      // Drains both streams until the child closes them. Waiting for the exit first could hang,
      // since a child blocked on a full pipe does not end.
      while (program->output_open() || program->errors_open()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!program->read_ready(out, err, left)) break;
      }
      const bool ended = !program->output_open() && !program->errors_open();
      // A program that is still running must be killed before wait(), which is given no time limit
      // here.
      if (!ended) program->kill();
      EXPECT_TRUE(ended) << "the program was held";
      // The warning goes to the error stream alone; the exit code and the normal output are those
      // of an undisturbed run.
      EXPECT_EQ(program->wait(), 0);
      EXPECT_EQ(out, "zavo " + std::string(k_product_version) + "\n");
      EXPECT_EQ(err, "warning: diagnostics initialization failed: " + log.string() +
                         " is not a regular file; log records are kept in memory only\n");
    }
    if (reader) {
      // The refusal has to come before any write, so not a single byte may have reached the
      // reader.
      EXPECT_FALSE(reader->has_data()) << "a record went into the pipe";
      reader.reset();
    }
    fs::remove_all(folder);
  }
}

TEST(TwoProcesses, ShareTheLogWithoutTearingOrReordering) {
  // Makes 40,000 records in total, enough for at least two rotations: the loop below demands all
  // three files.
  constexpr int k_each = 20'000;
  if (platform::default_platform().kernel == nullptr) GTEST_SKIP() << "no named objects here";
  fs::path folder = fresh_folder();
  fs::path errors = folder / "stderr.txt";

  std::string writer = ZAVO_STRESS_WRITER;
  // Starts both writers in the background so that they overlap, then waits for both. Appending
  // with 2>> lets them share one error file without overwriting each other.
  std::string command = "'" + writer + "' '" + folder.string() + "' a " + to_decimal(k_each) +
                        " 2>>'" + errors.string() + "' & '" + writer + "' '" + folder.string() +
                        "' b " + to_decimal(k_each) + " 2>>'" + errors.string() + "' & wait";
  ASSERT_EQ(std::system(("sh -c \"" + command + "\"").c_str()), 0);
  // A shell's plain wait returns zero whatever the writers returned, so a failed start shows up
  // here, through the message the writer prints.
  EXPECT_EQ(read_all(errors), "");

  fs::path logs = folder / "ZAVO" / "logs";
  std::map<std::string, int> next;  // tag -> the number its next record must carry
  std::map<std::string, int> last;
  std::size_t lines = 0;
  // Goes from the oldest file to the newest, so that the numbers run on from one file into the
  // next.
  for (const char* name : {"zavo.log.2", "zavo.log.1", "zavo.log"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(logs / name));
    std::string text = read_all(logs / name);
    EXPECT_LE(text.size(), k_max_log_bytes);
    // A file is rotated only when the next line would not fit, so a rotated one is nearly full.
    if (std::string_view(name) != "zavo.log") {
      // A rotated file plus the line that did not fit exceeds the cap. With a line of 200 bytes,
      // for example, the file must hold more than the cap minus 200; 400 leaves room for the
      // longest line expected here.
      EXPECT_GT(text.size(), k_max_log_bytes - 400);
    }
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      start = end + 1;
      ++lines;
      auto record = parse_log_record(line);
      ASSERT_TRUE(record) << line;
      // Records from other modules, such as those written at start-up, carry no number and are
      // passed over.
      if (record->module != "stress") continue;
      std::string tag = record->stage;
      // Skips the tag and the colon: "a:17" gives 17. Building the message again on the next line
      // catches trailing text, which stoi would ignore.
      int n = std::stoi(record->message.substr(tag.size() + 1));
      ASSERT_EQ(record->message, tag + ":" + to_decimal(n));
      // Whole files drop out at rotation, so each process's records run on without a gap.
      if (next.count(tag)) {
        // The first record seen of a tag may have any number, because earlier ones may have gone
        // with a dropped file. From then on each must be exactly one higher.
        ASSERT_EQ(n, next[tag]) << tag;
      }
      next[tag] = n + 1;
      last[tag] = n;
    }
  }
  // The last number of each writer is 19,999. This catches records lost at the end, where no later
  // number would reveal the gap.
  EXPECT_EQ(last["a"], k_each - 1);
  EXPECT_EQ(last["b"], k_each - 1);
  EXPECT_GT(lines, 20'000u);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zavo::diagnostics
