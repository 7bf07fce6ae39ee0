// Behaviour every Files backend shares: exclusive create, replace and move, append size,
// listing, and the codes that tell a missing file from a missing folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "backends.h"
#include "platform/files.h"
#include "support/error_of.h"
#include "support/posix/special_files.h"

namespace zavo::platform::testing {
namespace {

// The fixture gives each test an empty root of its own. Paths are built with the backend's own
// join, so the tests name files without knowing where the root is.
class FilesContract : public ::testing::TestWithParam<BackendKind> {
 protected:
  void SetUp() override { backend_ = make_backend(GetParam()); }
  Files& files() { return *backend_->platform().files; }
  std::string path(std::string_view name) { return files().join(backend_->root(), name); }
  // Goes through create_new, so a test can write a given name only once while the file exists. A
  // failed assertion here ends only this helper, not the test that called it.
  void write(std::string_view name, std::string_view bytes) {
    auto file = files().create_new(path(name), k_share_read);
    ASSERT_TRUE(file) << "create_new failed with " << file.error();
    // A failed write counts as 0 bytes, so for non-empty text this one check catches both an error
    // and a short write.
    ASSERT_EQ((*file)->write(bytes).value_or(0), bytes.size());
    ASSERT_TRUE((*file)->close());
  }
  std::unique_ptr<Backend> backend_;
};

TEST_P(FilesContract, CreateNewIsExclusive) {
  write("a.json", "first");
  auto again = files().create_new(path("a.json"), k_share_read);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), k_error_file_exists);
  // The refused create must not have truncated the file either.
  EXPECT_EQ(files().read_file(path("a.json")).value_or(""), "first");
}

TEST_P(FilesContract, MissingFileAndMissingFolderAreTold) {
  EXPECT_EQ(error_of(files().read_file(path("none.json"))), k_error_file_not_found);
  // Here the folder is what is missing, and the code says so. A caller can then create the folder
  // instead of treating the file as absent.
  EXPECT_EQ(error_of(files().read_file(path("no-folder/none.json"))), k_error_path_not_found);
  EXPECT_EQ(error_of(files().create_new(path("no-folder/x"), 0)), k_error_path_not_found);
  EXPECT_EQ(error_of(files().list_directory(path("no-folder"))), k_error_path_not_found);
  // Unlike a read, asking for the identity of a missing file succeeds, and the value inside is
  // empty.
  EXPECT_FALSE(files().identity(path("none.json")).value());
}

TEST_P(FilesContract, ReplaceTakesTheReplacedName) {
  write("config.json", "old");
  write("config.json.tmp", "new");
  // Taken while the new file still has its temporary name, to be compared after the replace.
  auto before = files().identity(path("config.json.tmp")).value();
  // The replaced name comes first and the replacement second.
  ASSERT_TRUE(files().replace_file(path("config.json"), path("config.json.tmp")));
  EXPECT_EQ(files().read_file(path("config.json")).value_or(""), "new");
  EXPECT_FALSE(files().exists(path("config.json.tmp")));
  // The same identity under the new name shows that the file itself moved, and that its bytes were
  // not copied into the old one.
  EXPECT_EQ(files().identity(path("config.json")).value(), before);
  // The replaced file must exist; nothing moves when it does not.
  write("other.tmp", "x");
  EXPECT_EQ(error_of(files().replace_file(path("absent.json"), path("other.tmp"))),
            k_error_file_not_found);
  // After a failed replace the new content is still under its temporary name, so the caller has
  // lost nothing.
  EXPECT_TRUE(files().exists(path("other.tmp")));
}

TEST_P(FilesContract, MoveWithAndWithoutReplace) {
  write("from", "1");
  write("to", "2");
  // The last argument permits overwriting. Without it an existing target is refused with a
  // different code from the one create_new gives, and both files stay as they were.
  EXPECT_EQ(error_of(files().move_file(path("from"), path("to"), false)), k_error_already_exists);
  EXPECT_EQ(files().read_file(path("to")).value_or(""), "2");
  ASSERT_TRUE(files().move_file(path("from"), path("to"), true));
  EXPECT_EQ(files().read_file(path("to")).value_or(""), "1");
  EXPECT_FALSE(files().exists(path("from")));
  ASSERT_TRUE(files().move_file(path("to"), path("fresh"), false));
  EXPECT_EQ(files().read_file(path("fresh")).value_or(""), "1");
  // Permission to overwrite does not excuse a missing source.
  EXPECT_EQ(error_of(files().move_file(path("gone"), path("x"), true)), k_error_file_not_found);
}

TEST_P(FilesContract, AppendStartsAtTheCurrentSize) {
  {
    // Opening for append creates the file when it is missing. The inner scope ends this handle
    // before the file is opened again.
    auto log = files().open_append(path("zavo.log"), k_share_read | k_share_delete);
    ASSERT_TRUE(log);
    EXPECT_EQ((*log)->size(), 0u);
    ASSERT_TRUE((*log)->write("12345"));
    EXPECT_EQ((*log)->size(), 5u);
    ASSERT_TRUE((*log)->close());
  }
  auto log = files().open_append(path("zavo.log"), k_share_read | k_share_delete);
  ASSERT_TRUE(log);
  // The size counts what was in the file before this handle opened it: 5 bytes from the first
  // round, then 5 + 3 = 8 after the next write.
  EXPECT_EQ((*log)->size(), 5u);
  ASSERT_TRUE((*log)->write("678"));
  ASSERT_TRUE((*log)->flush());
  EXPECT_EQ((*log)->size(), 8u);
  ASSERT_TRUE((*log)->close());
  EXPECT_EQ(files().read_file(path("zavo.log")).value_or(""), "12345678");
}

TEST_P(FilesContract, ListingNamesSizesAndFolders) {
  write("b.txt", "22");
  write("a.txt", "1");
  ASSERT_TRUE(files().create_directory(path("logs")));
  // A single create_directory reports a folder that is already there, while create_directories
  // accepts it.
  EXPECT_EQ(error_of(files().create_directory(path("logs"))), k_error_already_exists);
  auto entries = files().list_directory(backend_->root());
  ASSERT_TRUE(entries);
  // The order of a listing is not part of the contract, so the entries are sorted before they are
  // checked by index.
  std::sort(entries->begin(), entries->end(),
            [](const auto& x, const auto& y) { return x.name < y.name; });
  // Exactly three entries also means that the folder's own "." and ".." are left out.
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "a.txt");
  EXPECT_EQ((*entries)[0].size, 1u);
  EXPECT_EQ((*entries)[1].name, "b.txt");
  EXPECT_EQ((*entries)[1].size, 2u);
  EXPECT_FALSE((*entries)[1].is_directory);
  EXPECT_EQ((*entries)[2].name, "logs");
  EXPECT_TRUE((*entries)[2].is_directory);
  EXPECT_GT((*entries)[0].last_write_time, 116444736000000000u);  // after 1970
}

TEST_P(FilesContract, DeleteAndRemoveDirectory) {
  ASSERT_TRUE(create_directories(files(), path("x/y/z")));
  // The second call finds the whole path in place and must succeed too, so callers can run it
  // without checking first.
  ASSERT_TRUE(create_directories(files(), path("x/y/z")));
  write("x/y/z/f", "1");
  // Removal is not recursive: the file has to be deleted before its folder can go.
  EXPECT_EQ(error_of(files().remove_directory(path("x/y/z"))), k_error_dir_not_empty);
  ASSERT_TRUE(files().delete_file(path("x/y/z/f")));
  EXPECT_EQ(error_of(files().delete_file(path("x/y/z/f"))), k_error_file_not_found);
  ASSERT_TRUE(files().remove_directory(path("x/y/z")));
  EXPECT_FALSE(files().exists(path("x/y/z")));
}

TEST_P(FilesContract, RegularFileTestFollowsLinks) {
  write("file", "1");
  ASSERT_TRUE(files().create_directory(path("folder")));
  EXPECT_TRUE(files().is_regular_file(path("file")));
  EXPECT_FALSE(files().is_regular_file(path("folder")));
  EXPECT_FALSE(files().is_regular_file(path("missing")));
  // A path that goes on below a regular file is answered with a plain false, like a missing one.
  EXPECT_FALSE(files().is_regular_file(path("file/below")));
  // The links below are made on the real disk through std::filesystem, so only the Posix kind is
  // asked about them.
  if (GetParam() != BackendKind::Posix) return;
  std::filesystem::create_symlink(path("file"), path("to-file"));
  std::filesystem::create_symlink(path("folder"), path("to-folder"));
  // The target was never created. The link itself exists, but following it leads to nothing, so
  // the answer must be false.
  std::filesystem::create_symlink(path("missing"), path("dangling"));
  EXPECT_TRUE(files().is_regular_file(path("to-file")));
  EXPECT_FALSE(files().is_regular_file(path("to-folder")));
  EXPECT_FALSE(files().is_regular_file(path("dangling")));
}

TEST_P(FilesContract, AFileIsNotAFolder) {
  write("f", "1");
  // create_directories accepts an existing folder as its last step, but not an existing file.
  EXPECT_EQ(error_of(create_directories(files(), path("f"))), k_error_already_exists);
  // With a file in the middle of the path only the failure is fixed, not its code.
  EXPECT_FALSE(create_directories(files(), path("f/sub")));
  EXPECT_EQ(files().read_file(path("f")).value_or(""), "1");
}

TEST_P(FilesContract, PathText) {
  std::string file = path("f.txt");
  // The parent comes back without a trailing separator, equal to the root as the backend gives it.
  EXPECT_EQ(files().parent(file).value_or(""), backend_->root());
  EXPECT_EQ(files().file_name(file), "f.txt");
  // Folder "a" is never created, so root/a/../f.txt has to be reduced to root/f.txt as text,
  // without looking at the disk.
  auto full = files().full_path(files().join(files().join(backend_->root(), "a"), "..") +
                                files().separator() + "f.txt");
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, file);
}

// A file over the limit is refused whole; one at the limit is read.
TEST_P(FilesContract, BoundedReadRefusesOnlyWhatIsOverTheLimit) {
  write("seven.json", "1234567");
  EXPECT_EQ(files().read_file_at_most(path("seven.json"), 7).value_or(""), "1234567");
  // Seven bytes against a limit of 6 give an error and not the first six bytes, so a caller cannot
  // mistake a cut file for a whole one.
  EXPECT_EQ(error_of(files().read_file_at_most(path("seven.json"), 6)), k_error_file_too_large);
  EXPECT_EQ(error_of(files().read_file_at_most(path("none.json"), 6)), k_error_file_not_found);
}

INSTANTIATE_TEST_SUITE_P(Backends, FilesContract,
                         ::testing::Values(BackendKind::Sim, BackendKind::Posix),
                         [](const auto& info) { return backend_name(info.param); });

// Only a regular file is read whole: a device never ends and a FIFO would wait for a writer.
TEST(PosixFiles, ReadsOnlyRegularFilesAndKeepsFoldersPrivate) {
  auto backend = make_backend(BackendKind::Posix);
  // The reference is into the backend, which must outlive it and removes the root when it ends.
  Files& files = *backend->platform().files;
  const std::string fifo = files.join(backend->root(), "fifo");
  ASSERT_TRUE(posix::make_fifo(fifo));
  const std::string socket = files.join(backend->root(), "socket");
  ASSERT_TRUE(posix::make_socket(socket));
  for (const std::string& path : {std::string("/dev/zero"), fifo, socket}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(error_of(files.read_file(path)), k_error_not_supported);
  }
  for (const std::string& path : {fifo, socket}) {
    SCOPED_TRACE(path);
    // Appending refuses them as well: opening a FIFO for writing can block until a reader comes.
    EXPECT_EQ(error_of(files.open_append(path, k_share_read)), k_error_not_supported);
  }
  // Links that lead round in a circle name nothing that can be resolved.
  const std::string loop = files.join(backend->root(), "loop");
  // The link points at itself, so following it can never reach a file.
  std::filesystem::create_symlink(loop, loop);
  EXPECT_EQ(error_of(files.read_file(loop)), k_error_cant_resolve_filename);
  // The code at the end carries the Win32 number in its low half: 0x0781 is 1921.
  EXPECT_EQ(win32_error_text(k_error_cant_resolve_filename),
            "The name of the file cannot be resolved by the system. (0x80070781)");
  const std::string folder = files.join(backend->root(), "made");
  ASSERT_TRUE(files.create_directory(folder));
  // The mask keeps only the nine access bits, so a set-group-ID bit inherited from the parent
  // folder does not matter. What is left must be 0700.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace zavo::platform::testing
