/*
 * Wraps the system calls that make FIFOs and socket names, look up or change file ownership, and
 * hold an flock. The two classes tie a descriptor to their lifetime and keep -1 when the open
 * fails, which their other methods check before using it.
 */
#include "support/posix/special_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

namespace zavo::platform::posix {

bool make_fifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0600) == 0;
}

bool make_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path has to leave one byte of sun_path for the terminating zero: with Linux's 108 bytes,
  // 107 characters are the longest accepted.
  if (path.size() >= sizeof address.sun_path) return false;
  std::copy(path.begin(), path.end(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

FifoReader::FifoReader(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

FifoReader::~FifoReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool FifoReader::has_data() {
  char byte = 0;
  // Takes one byte out of the FIFO each time it finds data. An empty FIFO gives 0 without a writer
  // and an error with one, since the descriptor does not block; both count as no data.
  return fd_ >= 0 && ::read(fd_, &byte, 1) > 0;
}

std::uint32_t current_user_id() {
  return ::getuid();
}

std::string account_home() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::optional<std::uint32_t> owner_of(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_uid;
}

bool give_to_nobody(const std::string& path) {
  constexpr uid_t k_nobody = 65534;
  return ::chown(path.c_str(), k_nobody, k_nobody) == 0;
}

HeldFileLock::HeldFileLock(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Waits here as long as another open of the file holds a conflicting lock.
  held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
}

HeldFileLock::~HeldFileLock() {
  release();
}

void HeldFileLock::release() {
  // The flock belongs to this open of the file, so closing its last descriptor lets the lock go.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  held_ = false;
}

}  // namespace zavo::platform::posix
