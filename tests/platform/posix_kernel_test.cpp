// Where the Linux named objects live and who may touch them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends.h"
#include "base/text.h"
#include "platform/errors.h"
#include "platform/posix/posix_kernel.h"
#include "support/error_of.h"
#include "support/posix/forked_child.h"
#include "support/posix/special_files.h"

namespace zavo::platform::testing {
namespace {

namespace fs = std::filesystem;

// A private folder under the temporary folder, removed at the end.
struct PrivateFolder {
  explicit PrivateFolder(const std::string& stem)
      : path(fs::temp_directory_path() / (stem + unique_suffix())) {
    fs::create_directory(path);
    // Sets exactly 0700 whatever the umask, because a runtime folder open to others is refused.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
  }
  ~PrivateFolder() { fs::remove_all(path); }
  fs::path path;
};

// Sets or unsets a variable for the span of a scope.
struct ScopedVariable {
  ScopedVariable(const char* name, const char* value) : name(name) {
    // The old text is copied, since the pointer from getenv may go stale once the variable
    // changes. If it was unset, before stays empty, and the destructor unsets the variable instead
    // of setting it to empty text.
    if (const char* kept = std::getenv(name)) before = kept;
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedVariable() {
    if (before) {
      ::setenv(name, before->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Only the pointer is kept, so the name must outlive this object.
  const char* name;
  std::optional<std::string> before;
};

// One user, one namespace: whatever the variables say, every process lands in the same folder
// under the home of the user's account, so they share the locks and signals.
TEST(PosixKernelFolder, TheAccountAloneChoosesTheFolder) {
  PrivateFolder elsewhere("zavo-elsewhere-");
  // The test folder variable is cleared so that the rule for the account gives the answer.
  ScopedVariable no_test_folder(posix::k_test_runtime_folder_variable, nullptr);
  const std::string home = posix::account_home();
  ASSERT_FALSE(home.empty());
  // A home of "/" would give a double slash, so it counts as empty: "/" becomes "/.zavo-run-" plus
  // the machine name, and "/home/u" becomes "/home/u/.zavo-run-" plus that name.
  const std::string expected = (home == "/" ? "" : home) + "/.zavo-run-" + posix::machine_name();
  ASSERT_EQ(posix::runtime_folder_in_home(home, posix::current_user_id()).value_or(""), expected);
  // Four values of HOME against three of XDG_RUNTIME_DIR make twelve runs. The cast gives the null
  // the same type as the others, without which the list has no single element type.
  for (const char* home_variable :
       {static_cast<const char*>(nullptr), "", elsewhere.path.c_str(), home.c_str()}) {
    for (const char* runtime_variable :
         {static_cast<const char*>(nullptr), "", elsewhere.path.c_str()}) {
      SCOPED_TRACE(std::string("HOME=") + (home_variable ? home_variable : "(unset)") +
                   " XDG_RUNTIME_DIR=" + (runtime_variable ? runtime_variable : "(unset)"));
      // Both variables go back to their earlier values at the end of each round, so no round sees
      // the one before.
      ScopedVariable home_set("HOME", home_variable);
      ScopedVariable runtime_set("XDG_RUNTIME_DIR", runtime_variable);
      EXPECT_EQ(posix::default_runtime_folder().value_or(""), expected);
      // An object made without a folder must come to the same place as the free function, or two
      // processes could miss each other's locks.
      EXPECT_EQ(posix::PosixKernelObjects().folder().value_or(""), expected);
    }
  }
}

// A home that someone else may write to could have the folder swapped under us: no folder is
// chosen in it, and the error names the folder it would have been.
TEST(PosixKernelFolder, AHomeNotOursAloneHoldsNoFolder) {
  PrivateFolder base("zavo-homes-");
  const std::uint32_t uid = posix::current_user_id();
  // refused starts as true, so the two accepted homes have to say false themselves. foreign marks
  // the home that is handed to another user.
  struct Case {
    const char* name;
    fs::perms modes;
    bool foreign = false;
    bool refused = true;
  };
  const Case cases[] = {
      {"private", fs::perms::owner_all, false, false},
      {"readable by all",
       fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
           fs::perms::group_exec | fs::perms::others_exec,
       false, false},
      {"writable by the group", fs::perms::owner_all | fs::perms::group_all},
      {"writable by all", fs::perms::all},
      {"another user's", fs::perms::owner_all, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = base.path / ("home-" + unique_suffix());
    fs::create_directory(home);
    // Applied after the folder is made, so the umask cannot take away the very bits the case is
    // about.
    fs::permissions(home, c.modes, fs::perm_options::replace);
    if (c.foreign && !posix::give_to_nobody(home.string())) continue;  // needs the privilege
    const std::string folder = home.string() + "/.zavo-run-" + posix::machine_name();
    auto chosen = posix::runtime_folder_in_home(home.string(), uid);
    if (!c.refused) {
      // Others may read or enter the home. What counts is who can write to it, since that is what
      // lets someone replace a folder inside.
      EXPECT_EQ(chosen.value_or(""), folder);
      continue;
    }
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error(), k_error_invalid_owner);
    // The space after the folder makes sure that the whole path is named and not just the start of
    // a longer one.
    EXPECT_NE(win32_error_text(chosen.error()).find("runtime folder " + folder + " "),
              std::string::npos)
        << win32_error_text(chosen.error());
  }
  // A home that is empty, relative or missing cannot be checked for its owner, so it is refused
  // with the same code as an unsuitable one.
  for (const std::string& home :
       std::vector<std::string>{"", "relative/home", (base.path / "missing").string()}) {
    SCOPED_TRACE(home);
    auto chosen = posix::runtime_folder_in_home(home, uid);
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error(), k_error_invalid_owner);
    EXPECT_NE(win32_error_text(chosen.error()).find("runtime folder "), std::string::npos);
  }
}

TEST(PosixKernelFolder, ObjectsArePrivateAndTheLastHolderRemovesThem) {
  PrivateFolder runtime("zavo-objects-");
  // The test does not create this folder. The kernel object has to, and with private modes.
  const fs::path folder = runtime.path / "zavo";
  posix::PosixKernelObjects kernel(folder.string());
  {
    auto event = kernel.create_event("Local\\ZAVOShutdown-v1", false, false);
    ASSERT_TRUE(event);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    bool found = false;
    for (const auto& entry : fs::directory_iterator(folder)) {
      // The folder's own lock file is no named object, and it is passed over here and in the count
      // below.
      if (entry.path().filename() == ".lock") continue;
      found = true;
      EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    }
    // Without this check a folder with no object file would pass, since the loop would have
    // nothing to test.
    EXPECT_TRUE(found);
  }
  // The event was closed at the end of the scope above. As its last holder it must have taken its
  // file along.
  std::size_t left = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != ".lock") ++left;
  }
  EXPECT_EQ(left, 0u);
}

// A folder that is not this user's alone could hand out forged objects: it is refused, not
// repaired, and the error names it.
TEST(PosixKernelFolder, AFolderNotOursAloneIsRefusedByName) {
  PrivateFolder runtime("zavo-refused-");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"readable by the group",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         // One extra read bit is enough for refusal. The rule is stricter than for the home, where
         // reading is allowed.
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read,
                         fs::perm_options::replace);
       }},
      {"writable by all",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
       }},
      {"a link to a private folder",
       [&](const fs::path& folder) {
         fs::create_directory(runtime.path / "real");
         // The target is private and would be accepted by itself, so the link is the only ground
         // for refusal.
         fs::permissions(runtime.path / "real", fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directory_symlink(runtime.path / "real", folder);
       }},
      {"another user's",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
         (void)posix::give_to_nobody(folder.string());  // only a privileged run can
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = runtime.path / ("case-" + unique_suffix());
    c.make(folder);
    // Handing the folder over fails quietly without the privilege. If it still belongs to this
    // user, the case would test an acceptable folder and is skipped.
    if (std::string_view(c.name) == "another user's" &&
        posix::owner_of(folder.string()) == posix::current_user_id()) {
      continue;
    }
    // symlink_status looks at the link itself and does not follow it, so the comparison at the end
    // also holds for the linked case.
    const auto before = fs::symlink_status(folder).permissions();
    // Construction reports nothing. The folder is judged when the first object is created.
    posix::PosixKernelObjects kernel(folder.string());
    auto created = kernel.create_mutex("Local\\ZAVOConfigProfiles-v1");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), k_error_invalid_owner);
    EXPECT_NE(win32_error_text(created.error()).find("runtime folder " + folder.string() + " "),
              std::string::npos)
        << win32_error_text(created.error());
    EXPECT_EQ(fs::symlink_status(folder).permissions(), before);
  }
}

// A holder of the folder's lock that never lets go (a stopped process) costs one bounded wait;
// after it, the process's later creates fail at once with the same error, until the lock is
// free again.
TEST(PosixKernelFolder, ALockThatStaysTakenCostsOneWait) {
  PrivateFolder runtime("zavo-locked-");
  const std::string lock_path = (runtime.path / ".lock").string();
  posix::PosixKernelObjects kernel(runtime.path.string());
  auto holder = posix::ForkedChild::start([lock_path] {
    // The lock is allocated once and never deleted, so it stays held after the step returns and
    // for as long as the child lives.
    static posix::HeldFileLock* held = new posix::HeldFileLock(lock_path);
    return held->held();
  });
  ASSERT_TRUE(holder);
  // Waits until the child has the lock. Stopping it earlier could freeze it before it got that
  // far.
  ASSERT_TRUE((*holder)->answer());
  (*holder)->stop();

  const auto first_started = std::chrono::steady_clock::now();
  auto first = kernel.create_mutex("Local\\ZAVOBusy");
  const auto first_took = std::chrono::steady_clock::now() - first_started;
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), k_error_lock_violation);
  EXPECT_NE(win32_error_text(first.error())
                .find(runtime.path.string() + " is in use by another ZAVO process"),
            std::string::npos)
      << win32_error_text(first.error());
  // The first create must really have waited for the lock and not given up at the first try.
  EXPECT_GE(first_took, std::chrono::milliseconds(1900));

  const auto next_started = std::chrono::steady_clock::now();
  // Another kind of object under another name: what was learned from the first wait belongs to the
  // folder, not to one object.
  auto next = kernel.create_event("Local\\ZAVOBusyEvent", false, false);
  const auto next_took = std::chrono::steady_clock::now() - next_started;
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(), k_error_lock_violation);
  EXPECT_NE(win32_error_text(next.error()).find(runtime.path.string()), std::string::npos);
  // Far below the first wait, so this create cannot have waited that long again.
  EXPECT_LT(next_took, std::chrono::milliseconds(500));

  (*holder)->kill();
  // The child's death frees its lock. The same kernel object must notice, so the quick failure
  // cannot be a verdict kept for good.
  EXPECT_TRUE(kernel.create_mutex("Local\\ZAVOBusy"));
}

TEST(PosixKernelNames, WindowsNamesMapToOneNamespace) {
  fs::path folder = fs::temp_directory_path() / ("zavo-objects-" + unique_suffix());
  posix::PosixKernelObjects kernel(folder.string());
  // The name has a space and a slash, which a file name cannot take as it is, so it must be
  // converted and still be the same for every caller.
  auto local = kernel.create_mutex("Local\\ZAVO Config/v1");
  ASSERT_TRUE(local);
  auto bare = kernel.create_mutex("ZAVO Config/v1");
  ASSERT_TRUE(bare);
  // A name without a prefix means the Local one, so this finds the mutex created above.
  EXPECT_TRUE(bare->already_existed);
  auto global = kernel.create_mutex("Global\\ZAVO Config/v1");
  ASSERT_TRUE(global);
  // Global is kept apart: the same name is new there although the Local mutex is still open.
  EXPECT_FALSE(global->already_existed);
  // A backslash may only end the prefix. One inside the rest of the name is refused.
  EXPECT_EQ(error_of(kernel.create_mutex("Local\\a\\b")), k_error_bad_pathname);
  // The objects are closed while their folder still exists, and only then is the folder removed.
  local->object.reset();
  bare->object.reset();
  global->object.reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zavo::platform::testing
