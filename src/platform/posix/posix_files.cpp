/*
 * Carries out file operations with POSIX calls and reports failures as Win32 codes. Path functions
 * such as join, parent and full_path work on text alone, while final_path asks the system to
 * resolve links. Reads and appends open first and then check the kind of file on the descriptor,
 * so the check and the use concern the same file. Files opened for writing are handed out as
 * objects that own their descriptor. Renames finish by syncing the target's folder, which is what
 * makes the new name last through a crash.
 */
#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_errors.h"

namespace zavo::platform::posix {
namespace {

// "a" gives ".", "/a" gives "/" and "/a/b" gives "/a", so the result can be opened as it stands.
std::string folder_of(std::string_view path) {
  auto last = path.find_last_of('/');
  if (last == std::string_view::npos) return ".";
  if (last == 0) return "/";
  return std::string(path.substr(0, last));
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ENOENT tells a missing file only when its folder is there; otherwise the path is missing.
Win32Error missing(std::string_view path) {
  return is_directory(folder_of(path)) ? k_error_file_not_found : k_error_path_not_found;
}

// Takes the errno value as an argument because missing() calls stat, which may overwrite errno
// itself.
Win32Error error_for(int error, std::string_view path) {
  if (error == ENOENT) return missing(path);
  return win32_from_errno(error);
}

// Best effort: the rename has already happened by now, so a failure here is not reported to the
// caller.
void sync_folder(std::string_view path) {
  int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Owns the descriptor until close() or destruction; after close() further calls return
// k_error_invalid_handle. The size is the length at opening plus what this object wrote, so growth
// caused by other writers does not show in it.
class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // May take fewer bytes than it was given. The caller must look at the returned count and write
  // the rest itself.
  Result<std::size_t, Win32Error> write(std::string_view bytes) override {
    if (fd_ < 0) return fail(k_error_invalid_handle);
    while (true) {
      ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written >= 0) {
        size_ += static_cast<std::uint64_t>(written);
        return static_cast<std::size_t>(written);
      }
      if (errno != EINTR) return fail(win32_from_errno(errno));
    }
  }

  Status<Win32Error> flush() override {
    if (fd_ < 0) return fail(k_error_invalid_handle);
    if (::fsync(fd_) != 0) return fail(win32_from_errno(errno));
    return {};
  }

  Status<Win32Error> close() override {
    if (fd_ < 0) return fail(k_error_invalid_handle);
    int fd = fd_;
    // Forgotten before the close, whatever its result, so that the destructor cannot close a
    // number that by then may belong to another file.
    fd_ = -1;
    // On Linux the descriptor is released even when close reports EINTR, so that counts as success
    // and must not be retried.
    if (::close(fd) != 0 && errno != EINTR) return fail(win32_from_errno(errno));
    return {};
  }

  std::uint64_t size() const override { return size_; }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

// Leaves exactly one slash at the seam when the base ends in at most one: "/a" and "/b" give
// "/a/b". An empty base adds none, so "" and "/b" give "b".
std::string PosixFiles::join(std::string_view base, std::string_view name) const {
  std::string joined(base);
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  joined.append(name);
  return joined;
}

// "/a/b/" gives "/a" and "/a" gives "/"; "/" itself and a bare "a" have no parent.
std::optional<std::string> PosixFiles::parent(std::string_view path) const {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto last = path.find_last_of('/');
  if (last == std::string_view::npos || path == "/") return std::nullopt;
  if (last == 0) return std::string("/");
  return std::string(path.substr(0, last));
}

std::string PosixFiles::file_name(std::string_view path) const {
  auto last = path.find_last_of('/');
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

// Works on the text only: the path need not exist and links are not followed. "/a/./b/../c"
// becomes the parts a, b, then a again after "..", then c, and comes out as "/a/c".
Result<std::string, Win32Error> PosixFiles::full_path(std::string_view path) {
  if (path.empty()) return fail(k_error_invalid_name);
  std::string combined;
  if (path.front() != '/') {
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return fail(win32_from_errno(errno));
    cwd.resize(cwd.find('\0'));
    combined = cwd + "/" + std::string(path);
  } else {
    combined = std::string(path);
  }
  // The parts are views into combined, which must stay unchanged until text has been built.
  std::vector<std::string_view> parts;
  std::string_view rest = combined;
  while (!rest.empty()) {
    auto end = rest.find('/');
    std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root ".." has nothing to remove and is ignored, so "/../a" is "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string text;
  for (auto part : parts) {
    text.push_back('/');
    text.append(part);
  }
  return text.empty() ? std::string("/") : text;
}

// Unlike full_path this follows links. If /a is a link to /b and /b holds no "new", "/a/new/x"
// fails to resolve twice, leaves x and new in the tail, resolves /a to /b and returns "/b/new/x".
Result<std::string, Win32Error> PosixFiles::final_path(std::string_view path) {
  if (path.empty()) return fail(k_error_invalid_name);
  std::string typed(path);
  if (typed.front() != '/') {
    auto cwd = full_path(".");
    if (!cwd) return fail(cwd.error());
    typed = join(*cwd, typed);
  }
  // The part as typed is resolved by the system, links and ".." in the order an open meets
  // them; whatever does not exist yet is appended after it.
  std::vector<std::string> missing_tail;
  std::string existing = typed;
  while (true) {
    if (char* resolved = ::realpath(existing.c_str(), nullptr)) {
      std::string text(resolved);
      ::free(resolved);
      // The tail was collected from the last name to the first, so it is walked backwards.
      for (auto part = missing_tail.rbegin(); part != missing_tail.rend(); ++part) {
        text = join(text, *part);
      }
      // Names from the tail were never resolved and may include "." or "..", which full_path
      // removes.
      return full_path(text);
    }
    // Only a missing part is a reason to walk up. Other failures, such as a folder that may not be
    // searched, would make a guessed path misleading.
    if (errno != ENOENT && errno != ENOTDIR) return fail(win32_from_errno(errno));
    auto up = parent(existing);
    if (!up || *up == existing) return fail(k_error_path_not_found);
    missing_tail.push_back(file_name(existing));
    existing = *up;
  }
}

Result<std::string, Win32Error> PosixFiles::read_file(std::string_view path) {
  return read_file_at_most(path, std::numeric_limits<std::uint64_t>::max());
}

// Returns the whole file or an error, never a shortened text. The limit is checked against the
// reported size, before memory is reserved, and again after each block.
Result<std::string, Win32Error> PosixFiles::read_file_at_most(std::string_view path,
                                                              std::uint64_t limit) {
  std::string name(path);
  // Without O_NONBLOCK a FIFO would hold the open until some writer came along.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(error_for(errno, path));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return fail(k_error_access_denied);
  }
  // Only a regular file has an end: a device or a pipe could be read for ever.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(k_error_not_supported);
  }
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    ::close(fd);
    return fail(k_error_file_too_large);
  }
  std::string bytes;
  // The size is only a hint: files under /proc report 0 yet have content, so the loop reads until
  // the system says the end is reached.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      Win32Error error = win32_from_errno(errno);
      ::close(fd);
      return fail(error);
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() > limit) {
      ::close(fd);
      return fail(k_error_file_too_large);
    }
  }
  ::close(fd);
  return bytes;
}

Result<std::vector<DirectoryEntry>, Win32Error> PosixFiles::list_directory(std::string_view path) {
  std::string name(path);
  DIR* folder = ::opendir(name.c_str());
  if (folder == nullptr) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) return fail(k_error_path_not_found);
    return fail(win32_from_errno(error));
  }
  std::vector<DirectoryEntry> entries;
  while (dirent* entry = ::readdir(folder)) {
    std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    struct stat info {};
    // Follows a link to describe its target. When the target is gone, the second call describes
    // the link itself, so a dangling link is still listed.
    if (::fstatat(::dirfd(folder), entry->d_name, &info, 0) != 0 &&
        ::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // gone while we looked
    }
    bool directory = S_ISDIR(info.st_mode);
    struct stat link {};
    // Asked separately because info may describe the link's target, where the link no longer
    // shows.
    bool symbolic_link =
        ::fstatat(::dirfd(folder), entry->d_name, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode);
    entries.push_back(DirectoryEntry{
        .name = std::string(entry_name),
        .is_directory = directory,
        .size = directory ? 0 : static_cast<std::uint64_t>(info.st_size),
        .last_write_time = filetime_from_unix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec),
        .is_symbolic_link = symbolic_link});
  }
  ::closedir(folder);
  // readdir promises no order; sorting by name bytes gives callers the same order each time.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

// A missing path is an empty value, not an error. Device and inode together name the file, so two
// hard links to it compare equal.
Result<std::optional<FileIdentity>, Win32Error> PosixFiles::identity(std::string_view path) {
  std::string name(path);
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<FileIdentity>();
    return fail(win32_from_errno(errno));
  }
  return std::optional<FileIdentity>(FileIdentity{.volume = static_cast<std::uint64_t>(info.st_dev),
                                                  .file = static_cast<std::uint64_t>(info.st_ino)});
}

// Looks at the name itself, so a dangling link exists here although is_regular_file, which follows
// links, says no.
bool PosixFiles::exists(std::string_view path) {
  std::string name(path);
  struct stat info {};
  return ::lstat(name.c_str(), &info) == 0;
}

bool PosixFiles::is_regular_file(std::string_view path) {
  std::string name(path);
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Result<std::unique_ptr<WritableFile>, Win32Error> PosixFiles::create_new(std::string_view path,
                                                                         std::uint32_t) {
  std::string name(path);
  // O_EXCL makes the check and the creation one step: of two processes creating the same name only
  // one succeeds, and an existing link is refused too.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(error_for(errno, path));
  return std::unique_ptr<WritableFile>(new PosixWritableFile(fd, 0));
}

Result<std::unique_ptr<WritableFile>, Win32Error> PosixFiles::open_append(std::string_view path,
                                                                          std::uint32_t) {
  std::string name(path);
  // Without O_NONBLOCK a FIFO would hold the open until some reader came along.
  int fd =
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return fail(error_for(errno, path));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    Win32Error error = win32_from_errno(errno);
    ::close(fd);
    return fail(error);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return fail(k_error_access_denied);
  }
  // Appends are for files: a pipe could block a write, a device swallow it.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(k_error_not_supported);
  }
  // The count starts at the present length, because O_APPEND puts each write at the end of the
  // file.
  return std::unique_ptr<WritableFile>(
      new PosixWritableFile(fd, static_cast<std::uint64_t>(info.st_size)));
}

// Both names must exist already, unlike move_file, which accepts a missing target. lstat and
// rename act on the names themselves, so a link is replaced rather than the file it points to.
Status<Win32Error> PosixFiles::replace_file(std::string_view replaced,
                                            std::string_view replacement) {
  std::string target(replaced), source(replacement);
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) return fail(error_for(errno, replaced));
  if (S_ISDIR(info.st_mode)) return fail(k_error_access_denied);
  if (::lstat(source.c_str(), &info) != 0) return fail(error_for(errno, replacement));
  if (S_ISDIR(info.st_mode)) return fail(k_error_access_denied);
  if (::rename(source.c_str(), target.c_str()) != 0) {
    return fail(k_error_unable_to_move_replacement);
  }
  sync_folder(target);
  return {};
}

Status<Win32Error> PosixFiles::move_file(std::string_view from, std::string_view to,
                                         bool replace_existing) {
  std::string source(from), target(to);
  struct stat info {};
  if (::lstat(source.c_str(), &info) != 0) return fail(error_for(errno, from));
  if (replace_existing) {
    if (::rename(source.c_str(), target.c_str()) != 0) {
      // The source was found just above, so ENOENT is taken to mean that the target's folder is
      // missing.
      if (errno == ENOENT) return fail(k_error_path_not_found);
      return fail(win32_from_errno(errno));
    }
  } else if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
             0) {
    int error = errno;
    if (error == EEXIST) return fail(k_error_already_exists);
    if (error == ENOENT) return fail(k_error_path_not_found);
    // EINVAL and ENOSYS are the answers when the flag is not supported; everything else is a real
    // failure.
    if (error != EINVAL && error != ENOSYS) return fail(win32_from_errno(error));
    // A file system without no-replace renames: a hard link claims the name just as atomically.
    if (S_ISDIR(info.st_mode)) return fail(k_error_not_supported);
    // link fails when the target exists, which keeps the no-replace rule. Until the unlink below,
    // both names lead to the same file.
    if (::link(source.c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) return fail(k_error_already_exists);
      return fail(win32_from_errno(errno));
    }
    ::unlink(source.c_str());
  }
  sync_folder(target);
  return {};
}

Status<Win32Error> PosixFiles::delete_file(std::string_view path) {
  std::string name(path);
  if (::unlink(name.c_str()) != 0) {
    if (errno == EISDIR || errno == EPERM) return fail(k_error_access_denied);
    return fail(error_for(errno, path));
  }
  return {};
}

// Only shortens: ftruncate would fill a larger size with zeros, so that is refused, while the
// present size is accepted. A link as the last part of the path is not followed.
Status<Win32Error> PosixFiles::truncate_file(std::string_view path, std::uint64_t size) {
  std::string name(path);
  int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(error_for(errno, path));
  struct stat info {};
  // Each branch records its error before the shared close, which could change errno.
  Win32Error error = k_error_success;
  if (::fstat(fd, &info) != 0) {
    error = win32_from_errno(errno);
  } else if (!S_ISREG(info.st_mode)) {
    error = k_error_access_denied;
  } else if (size > static_cast<std::uint64_t>(info.st_size)) {
    error = k_error_invalid_parameter;
  } else if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    error = win32_from_errno(errno);
  }
  ::close(fd);
  if (error != k_error_success) return fail(error);
  return {};
}

// Makes one level only; a missing parent gives k_error_path_not_found.
Status<Win32Error> PosixFiles::create_directory(std::string_view path) {
  std::string name(path);
  // Owner only, as the per-user profile folders are on Windows.
  if (::mkdir(name.c_str(), 0700) != 0) {
    if (errno == EEXIST) return fail(k_error_already_exists);
    if (errno == ENOENT) return fail(k_error_path_not_found);
    return fail(win32_from_errno(errno));
  }
  return {};
}

Status<Win32Error> PosixFiles::remove_directory(std::string_view path) {
  std::string name(path);
  if (::rmdir(name.c_str()) != 0) {
    if (errno == ENOTDIR) return fail(k_error_directory);
    // POSIX lets a system report a folder that is not empty with either code.
    if (errno == ENOTEMPTY || errno == EEXIST) return fail(k_error_dir_not_empty);
    return fail(error_for(errno, path));
  }
  return {};
}

}  // namespace zavo::platform::posix
