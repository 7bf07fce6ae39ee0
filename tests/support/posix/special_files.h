#pragma once
// Files that are not plain files, and a lock held the way another process would hold it, for
// tests of what the posix backend does with them.
#include <string>

namespace zavo::platform::posix {

// Makes a FIFO at `path` (owner only); false when it cannot.
bool make_fifo(const std::string& path);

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
