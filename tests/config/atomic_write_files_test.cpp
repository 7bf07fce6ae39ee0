// The atomic write on the build's real file system: POSIX renames in the Linux build,
// ReplaceFileW and MoveFileExW in the Windows build (run under Wine).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/text.h"
#include "config/atomic_write.h"
#include "config/document.h"
#include "platform/environment.h"
#include "platform/platform.h"

namespace zavo::config {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder path of its own under the system's temporary folder, removed before and
// after. The process id in the name keeps test processes that run at the same time apart.
class AtomicWriteOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = &platform::default_platform();
    root = fs::temp_directory_path() /
           ("zavo-atomic-write-" + to_decimal(platform->environment->process_id()));
    // Clears what an earlier run with the same id left behind; a missing folder is no error. The
    // root is not created here, so the first write has to make it.
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }

  static std::string read(const fs::path& path) {
    // Binary mode shows the bytes as stored; text mode on Windows would turn CR LF into LF and
    // hide a wrong line end.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Looks at direct entries only, and throws when the folder does not exist, so call it after a
  // write has made the folder.
  std::size_t temp_files(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".tmp") ++count;
    }
    return count;
  }

  platform::Platform* platform = nullptr;
  fs::path root;
};

TEST_F(AtomicWriteOnDisk, CreatesReplacesAndRefusesToOverwriteExclusively) {
  const fs::path folder = root / "nested" / "ZAVO";
  const std::string path = (folder / "config-v2.json").string();
  AppConfig config = default_app_config();

  ASSERT_TRUE(write_config_file(*platform, path, config));
  EXPECT_EQ(read(path), print_app_config_json(config) + "\n");

  config.selected_group_id.reset();
  // The path now exists, so this write has to replace a file where the first one created it.
  ASSERT_TRUE(write_config_file(*platform, path, config));
  EXPECT_EQ(read(path), print_app_config_json(config) + "\n");

  // The path is taken, so the exclusive write must fail, keep the second write's text and remove
  // its temporary file.
  auto exclusive = write_config_file_exclusive(*platform, path, default_app_config());
  ASSERT_FALSE(exclusive);
  EXPECT_TRUE(exclusive.error().starts_with("could not atomically create " + path + ": "))
      << exclusive.error();
  EXPECT_EQ(read(path), print_app_config_json(config) + "\n");
  EXPECT_EQ(temp_files(folder), 0u);

  const std::string fresh = (folder / "export.json").string();
  ASSERT_TRUE(write_config_file_exclusive(*platform, fresh, config));
  EXPECT_EQ(read(fresh), print_app_config_json(config) + "\n");
  EXPECT_EQ(temp_files(folder), 0u);
}

}  // namespace
}  // namespace zavo::config
