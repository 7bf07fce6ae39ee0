#pragma once
// Files that are not plain files, and a lock held the way another process would hold it, for
// tests of what the posix backend does with them.
#include <cstdint>
#include <optional>
#include <string>

namespace zavo::platform::posix {

// Makes a FIFO at `path` (owner only); false when it cannot.
bool make_fifo(const std::string& path);

// Binds a local socket at `path` and closes it, leaving the socket's name; false when it cannot.
bool make_socket(const std::string& path);

// The read end of the FIFO at `path`, opened without waiting for a writer, kept open while the
// reader lives, so writers' opens succeed.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  bool open() const { return fd_ >= 0; }
  // Whether anything was written into the FIFO and is waiting to be read.
  bool has_data();

 private:
  int fd_ = -1;
};

// The calling process's user id.
std::uint32_t current_user_id();
// The home of the calling process's user as the password database gives it ("" without one).
std::string account_home();
// The user id that owns `path` itself (a link is not followed); nothing when it cannot be seen.
std::optional<std::uint32_t> owner_of(const std::string& path);
// Gives `path` to the unprivileged "nobody" user; false without the privilege to.
bool give_to_nobody(const std::string& path);

// An exclusive flock on `path` (created if missing) for as long as the holder lives: to this
// process's other opens of the file it looks like another process holding it.
class HeldFileLock {
 public:
  explicit HeldFileLock(const std::string& path);
  ~HeldFileLock();
  HeldFileLock(const HeldFileLock&) = delete;
  HeldFileLock& operator=(const HeldFileLock&) = delete;
  bool held() const { return held_; }
  void release();

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace zavo::platform::posix
