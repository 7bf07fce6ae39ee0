// Where the Linux named objects live and who may touch them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "backends.h"
#include "platform/errors.h"
#include "platform/posix/posix_kernel.h"
#include "support/posix/special_files.h"

namespace zavo::platform::testing {
namespace {

namespace fs = std::filesystem;

TEST(PosixKernelFolder, FollowsTheRuntimeDirectoryAndKeepsObjectsPrivate) {
  fs::path runtime = fs::temp_directory_path() / ("zavo-runtime-" + unique_suffix());
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  posix::PosixKernelObjects kernel;
  EXPECT_EQ(kernel.folder().value_or(""), (runtime / "zavo").string());
  {
    auto event = kernel.create_event("Local\\ZAVOShutdown-v1", false, false);
    ASSERT_TRUE(event);
    bool found = false;
    for (const auto& entry : fs::directory_iterator(runtime / "zavo")) {
      if (entry.path().filename() == ".lock") continue;
      found = true;
      EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(fs::status(runtime / "zavo").permissions() & fs::perms::all, fs::perms::owner_all);
  }
  // The last holder removes the object's file.
  std::size_t left = 0;
  for (const auto& entry : fs::directory_iterator(runtime / "zavo")) {
    if (entry.path().filename() != ".lock") ++left;
  }
  EXPECT_EQ(left, 0u);

  // A folder others may write to is not trusted.
  fs::permissions(runtime, fs::perms::all, fs::perm_options::replace);
  EXPECT_NE(kernel.folder().value_or(""), (runtime / "zavo").string());
  posix::PosixKernelObjects shared_folder(runtime.string());
  EXPECT_EQ(shared_folder.create_mutex("x").error(), k_error_invalid_owner);
  ::unsetenv("XDG_RUNTIME_DIR");
  fs::remove_all(runtime);
}

// One user, one namespace: without the variable the user's own run folder comes before the
// fallback, and a folder that is refused is named in the error.
TEST(PosixKernelFolder, OneFolderPerUserAndRefusalsNameTheFolder) {
  fs::path user = fs::temp_directory_path() / ("zavo-user-run-" + unique_suffix());
  fs::create_directory(user);
  fs::permissions(user, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(posix::choose_runtime_folder(std::nullopt, user, "/fallback").value_or(""),
            (user / "zavo").string());
  EXPECT_EQ(posix::choose_runtime_folder("", user, "/fallback").value_or(""),
            (user / "zavo").string());
  EXPECT_EQ(posix::choose_runtime_folder(std::nullopt, user / "missing", "/fallback").value_or(""),
            "/fallback");
  fs::permissions(user, fs::perms::all, fs::perm_options::replace);
  EXPECT_EQ(posix::choose_runtime_folder(std::nullopt, user, "/fallback").value_or(""),
            "/fallback");
  for (const std::string& refused : {user.string(), std::string("relative")}) {
    auto chosen = posix::choose_runtime_folder(refused, user, "/fallback");
    ASSERT_FALSE(chosen);
    EXPECT_NE(win32_error_text(chosen.error()).find("runtime folder " + refused + " "),
              std::string::npos)
        << win32_error_text(chosen.error());
  }
  fs::remove_all(user);
}

// A holder of the folder's lock that never lets go costs a bounded wait, and the error names
// the folder.
TEST(PosixKernelFolder, ALockThatStaysTakenIsAnErrorNamingTheFolder) {
  fs::path runtime = fs::temp_directory_path() / ("zavo-locked-" + unique_suffix());
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  posix::PosixKernelObjects kernel(runtime.string());
  posix::HeldFileLock held((runtime / ".lock").string());
  ASSERT_TRUE(held.held());
  auto created = kernel.create_mutex("Local\\ZAVOBusy");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), k_error_lock_violation);
  EXPECT_NE(win32_error_text(created.error()).find(runtime.string()), std::string::npos);
  held.release();
  EXPECT_TRUE(kernel.create_mutex("Local\\ZAVOBusy"));
  fs::remove_all(runtime);
}

TEST(PosixKernelNames, WindowsNamesMapToOneNamespace) {
  fs::path folder = fs::temp_directory_path() / ("zavo-objects-" + unique_suffix());
  posix::PosixKernelObjects kernel(folder.string());
  auto local = kernel.create_mutex("Local\\ZAVO Config/v1");
  ASSERT_TRUE(local);
  auto bare = kernel.create_mutex("ZAVO Config/v1");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->already_existed);
  auto global = kernel.create_mutex("Global\\ZAVO Config/v1");
  ASSERT_TRUE(global);
  EXPECT_FALSE(global->already_existed);
  EXPECT_EQ(kernel.create_mutex("Local\\a\\b").error(), k_error_bad_pathname);
  local->object.reset();
  bare->object.reset();
  global->object.reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zavo::platform::testing
