#pragma once
// Files and folders with Windows semantics (CreateFileW share modes, ReplaceFileW, MoveFileExW).
// Paths are the backend's native text: Windows paths on win32 and sim, POSIX paths on posix;
// the core joins and splits them only through this interface.
//
// Thread safety: every member may be called from any thread. One open file is used by one
// thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/errors.h"

namespace zavo::platform {

// FILE_SHARE_* bits of CreateFileW.
inline constexpr std::uint32_t k_share_none = 0;
inline constexpr std::uint32_t k_share_read = 1;
inline constexpr std::uint32_t k_share_write = 2;
inline constexpr std::uint32_t k_share_delete = 4;

// An open file for writing. Closing is explicit so its failure can be reported; a file dropped
// without `close` is closed and the failure ignored.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // WriteFile: the number of bytes written, which may be fewer than asked (a short write).
  virtual Result<std::size_t, Win32Error> write(std::string_view bytes) = 0;
  // FlushFileBuffers.
  virtual Status<Win32Error> flush() = 0;
  virtual Status<Win32Error> close() = 0;
  // The file's size when it was opened plus what was written since.
  virtual std::uint64_t size() const = 0;
};

struct DirectoryEntry {
  std::string name;  // the entry's own name, not a path
  bool is_directory = false;
  std::uint64_t size = 0;
  std::uint64_t last_write_time = 0;  // FILETIME
  // A symbolic link or another name-surrogate reparse point; the other fields then describe
  // what it points at (posix) or the link itself (Windows).
  bool is_symbolic_link = false;
};

// Volume and file index (Windows) or device and inode (POSIX): equal for two names of one file.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class Files {
 public:
  virtual ~Files() = default;

  // --- path text -----------------------------------------------------------------------------
  virtual char separator() const = 0;
  // `base` and `name` joined with one separator.
  virtual std::string join(std::string_view base, std::string_view name) const = 0;
  // The folder part, or nothing when the path has none.
  virtual std::optional<std::string> parent(std::string_view path) const = 0;
  virtual std::string file_name(std::string_view path) const = 0;
  // GetFullPathNameW: absolute, "." and ".." resolved, separators normalised; no file access.
  virtual Result<std::string, Win32Error> full_path(std::string_view path) = 0;
  // The name the system ends up at when it opens `path`: absolute, every link of the part that
  // exists followed as an open follows it (GetFinalPathNameByHandleW of the file or its nearest
  // existing folder), the rest appended. Fails when the existing part cannot be examined.
  virtual Result<std::string, Win32Error> final_path(std::string_view path) = 0;

  // --- reading -------------------------------------------------------------------------------
  // The whole file, read with every share mode so writers and renamers are not blocked.
  // k_error_file_not_found / k_error_path_not_found tell a missing file.
  virtual Result<std::string, Win32Error> read_file(std::string_view path) = 0;
  // The same for a file of at most `limit` bytes; a longer one fails with k_error_file_too_large
  // and is not read.
  virtual Result<std::string, Win32Error> read_file_at_most(std::string_view path,
                                                            std::uint64_t limit) = 0;
  virtual Result<std::vector<DirectoryEntry>, Win32Error> list_directory(std::string_view path) = 0;
  // Nothing when the path does not exist.
  virtual Result<std::optional<FileIdentity>, Win32Error> identity(std::string_view path) = 0;
  virtual bool exists(std::string_view path) = 0;
  // A regular file, links followed: false for a folder, a missing path and one that cannot be
  // examined.
  virtual bool is_regular_file(std::string_view path) = 0;

  // --- writing -------------------------------------------------------------------------------
  // CREATE_NEW: fails with k_error_file_exists when the name is taken.
  virtual Result<std::unique_ptr<WritableFile>, Win32Error> create_new(std::string_view path,
                                                                       std::uint32_t share) = 0;
  // OPEN_ALWAYS with FILE_APPEND_DATA: writes go to the end; `size()` starts at the current size.
  virtual Result<std::unique_ptr<WritableFile>, Win32Error> open_append(std::string_view path,
                                                                        std::uint32_t share) = 0;
  // ReplaceFileW(replaced, replacement): the replacement takes the replaced file's name in one
  // step; the replaced file must exist.
  virtual Status<Win32Error> replace_file(std::string_view replaced,
                                          std::string_view replacement) = 0;
  // MoveFileExW with MOVEFILE_WRITE_THROUGH, plus MOVEFILE_REPLACE_EXISTING when asked. Without
  // replace an existing target fails with k_error_already_exists (or k_error_file_exists).
  virtual Status<Win32Error> move_file(std::string_view from, std::string_view to,
                                       bool replace_existing) = 0;
  virtual Status<Win32Error> delete_file(std::string_view path) = 0;
  // SetEndOfFile at `size` (no larger than the file), through a handle of its own that shares
  // everything: takes back the tail of a write that failed half way.
  virtual Status<Win32Error> truncate_file(std::string_view path, std::uint64_t size) = 0;
  // CreateDirectoryW: one level; k_error_already_exists when it is there.
  virtual Status<Win32Error> create_directory(std::string_view path) = 0;
  virtual Status<Win32Error> remove_directory(std::string_view path) = 0;
};

// Creates `path` and every missing folder above it; an existing folder is success, while an
// existing file of that name fails with k_error_already_exists.
Status<Win32Error> create_directories(Files& files, std::string_view path);

}  // namespace zavo::platform
