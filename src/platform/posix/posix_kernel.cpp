#include "platform/posix/posix_kernel.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "base/text.h"
#include "platform/local_event.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_errors.h"

namespace zavo::platform::posix {
namespace {

constexpr std::uint32_t k_magic = 0x5a4b4f31;  // "ZKO1"
constexpr std::uint32_t k_mutex = 1;
constexpr std::uint32_t k_event = 2;
constexpr std::uint32_t k_section = 3;

struct alignas(64) Header {
  std::uint32_t magic;
  std::uint32_t type;
  std::uint32_t size;  // the section's bytes
  std::uint32_t reserved;
};

struct MutexState {
  pthread_mutex_t mutex;
  std::uint32_t abandoned;  // a holder closed its handle without releasing
};

// A bare futex word rather than a condition variable: a waiter killed inside a process-shared
// condition variable's wait leaves counts behind that can block every later signal.
struct EventState {
  std::uint32_t signaled;
  std::uint32_t manual_reset;
};

constexpr std::size_t k_data_offset = sizeof(Header);

std::size_t mapping_size(std::uint32_t type, std::uint32_t size) {
  switch (type) {
    case k_mutex:
      return k_data_offset + sizeof(MutexState);
    case k_event:
      return k_data_offset + sizeof(EventState);
    default:
      return k_data_offset + size;
  }
}

// Windows names to file names: "Local\" is the session's own namespace, the same as no
// prefix; anything beyond letters, digits, '-', '_' and '.' is escaped.
Result<std::string, Win32Error> file_name_for(std::string_view name) {
  if (name.starts_with("Local\\")) name.remove_prefix(6);
  std::string_view rest = name.starts_with("Global\\") ? name.substr(7) : name;
  if (name.empty() || rest.empty()) return fail(k_error_invalid_name);
  if (rest.find('\\') != std::string_view::npos) return fail(k_error_bad_pathname);
  std::string file = name.starts_with("Global\\") ? "g." : "l.";
  constexpr char k_hex[] = "0123456789ABCDEF";
  for (unsigned char c : rest) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.';
    if (plain) {
      file.push_back(static_cast<char>(c));
    } else {
      file.push_back('%');
      file.push_back(k_hex[c >> 4]);
      file.push_back(k_hex[c & 15]);
    }
  }
  if (file.size() > 240) return fail(k_error_filename_exceeds_range);
  return file;
}

timespec deadline_after(Duration timeout) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (timeout < Duration::zero()) timeout = Duration::zero();
  std::int64_t total = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec +
                       std::min<std::int64_t>(timeout.count(), 100LL * 365 * 86400 * 1'000'000'000);
  timespec until{};
  until.tv_sec = static_cast<time_t>(total / 1'000'000'000);
  until.tv_nsec = static_cast<long>(total % 1'000'000'000);
  return until;
}

bool folder_is_ours(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// How long a create or open waits for the folder's lock: a holder that is stopped or hung must
// not hang every command with it.
constexpr std::int64_t k_folder_lock_wait_ms = 2000;
constexpr std::int64_t k_folder_lock_poll_ms = 5;

// Folders whose lock stayed taken for a whole wait in this process. Until the lock is seen free
// again, a create or open there tries once and fails at once: a stopped holder would otherwise
// cost every later object (each log record takes the diagnostics mutex) the full wait.
std::mutex g_stuck_folders_mutex;
std::set<std::string> g_stuck_folders;

bool folder_is_stuck(const std::string& folder) {
  std::lock_guard lock(g_stuck_folders_mutex);
  return g_stuck_folders.contains(folder);
}

void mark_folder_stuck(const std::string& folder, bool stuck) {
  std::lock_guard lock(g_stuck_folders_mutex);
  if (stuck) {
    g_stuck_folders.insert(folder);
  } else {
    g_stuck_folders.erase(folder);
  }
}

// An exclusive hold on the folder's lock file for the span of one create or open.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      error_ = win32_from_errno(errno);
      return;
    }
    const bool stuck = folder_is_stuck(folder);
    for (std::int64_t waited = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0;
         waited += k_folder_lock_poll_ms) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        // A file system without locks (some network homes) cannot keep holders apart.
        error_ = k_error_invalid_owner;
        note_error_detail(error_, "(the runtime folder " + folder + " cannot be locked)");
        return;
      }
      if (stuck || waited >= k_folder_lock_wait_ms) {
        mark_folder_stuck(folder, true);
        error_ = k_error_lock_violation;
        note_error_detail(error_,
                          "(the runtime folder " + folder + " is in use by another ZAVO process)");
        return;
      }
      timespec pause{0, k_folder_lock_poll_ms * 1'000'000};
      ::nanosleep(&pause, nullptr);
    }
    if (stuck) mark_folder_stuck(folder, false);
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  Win32Error error() const { return error_; }

 private:
  int fd_ = -1;
  Win32Error error_ = k_error_success;
};

// One process's hold on a named object: the open file with its shared lock and the mapping.
class Hold {
 public:
  Hold() = default;
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  ~Hold() { close(); }

  void close() {
    if (memory_ != nullptr) ::munmap(memory_, length_);
    memory_ = nullptr;
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    // The last holder removes the file; a crashed one leaves it to the next create.
    FolderLock lock(folder_);
    if (lock.error() != k_error_success) return;
    int probe = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (probe < 0) return;
    if (::flock(probe, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
    ::close(probe);
  }

  Header* header() { return static_cast<Header*>(memory_); }
  std::uint8_t* data() { return static_cast<std::uint8_t*>(memory_) + k_data_offset; }

  std::string folder_;
  std::string path_;
  int fd_ = -1;
  void* memory_ = nullptr;
  std::size_t length_ = 0;
};

void init_robust_mutex(pthread_mutex_t* mutex, bool recursive) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  if (recursive) pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void initialise(Hold& hold, std::uint32_t type, std::uint32_t size, bool manual_reset,
                bool initial_state) {
  std::memset(hold.memory_, 0, hold.length_);
  Header* header = hold.header();
  header->type = type;
  header->size = size;
  if (type == k_mutex) {
    auto* state = new (hold.data()) MutexState{};
    init_robust_mutex(&state->mutex, true);
  } else if (type == k_event) {
    auto* state = new (hold.data()) EventState{};
    state->signaled = initial_state ? 1 : 0;
    state->manual_reset = manual_reset ? 1 : 0;
  }
  __atomic_store_n(&header->magic, k_magic, __ATOMIC_RELEASE);
}

struct Opened {
  std::unique_ptr<Hold> hold;
  bool already_existed = false;
};

// Opens (and, when `create`, makes) the object `name` of `type` and takes a holder's lock on it.
Result<Opened, Win32Error> hold_object(PosixKernelObjects& objects, std::string_view name,
                                       std::uint32_t type, bool create, std::uint32_t size,
                                       bool manual_reset, bool initial_state) {
  auto folder = objects.folder();
  if (!folder) return fail(folder.error());
  auto file = file_name_for(name);
  if (!file) return fail(file.error());
  Opened opened;
  opened.hold = std::make_unique<Hold>();
  Hold& hold = *opened.hold;
  hold.folder_ = *folder;
  hold.path_ = *folder + "/" + *file;

  FolderLock lock(*folder);
  if (lock.error() != k_error_success) return fail(lock.error());
  int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  hold.fd_ = ::open(hold.path_.c_str(), flags, 0600);
  if (hold.fd_ < 0) {
    return fail(errno == ENOENT ? k_error_file_not_found : win32_from_errno(errno));
  }
  bool fresh = ::flock(hold.fd_, LOCK_EX | LOCK_NB) == 0;
  // Undoes this attempt without the folder lock, which is held here already.
  auto give_up = [&](Win32Error error) -> Result<Opened, Win32Error> {
    if (hold.memory_ != nullptr) ::munmap(hold.memory_, hold.length_);
    hold.memory_ = nullptr;
    if (fresh) ::unlink(hold.path_.c_str());
    ::close(hold.fd_);
    hold.fd_ = -1;
    return fail(error);
  };
  // Left behind by a holder that died: nobody holds the name.
  if (fresh && !create) return give_up(k_error_file_not_found);
  if (fresh) {
    hold.length_ = mapping_size(type, size);
    if (::ftruncate(hold.fd_, 0) != 0 ||
        ::ftruncate(hold.fd_, static_cast<off_t>(hold.length_)) != 0) {
      return give_up(win32_from_errno(errno));
    }
  } else {
    if (::flock(hold.fd_, LOCK_SH) != 0) return give_up(win32_from_errno(errno));
    Header header{};
    if (::pread(hold.fd_, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        header.magic != k_magic || header.type != type) {
      return give_up(k_error_invalid_handle);  // a name taken by another kind of object
    }
    hold.length_ = mapping_size(type, header.size);
    // A file shorter than its header claims would fault on the first touch past its end.
    struct stat info {};
    if (::fstat(hold.fd_, &info) != 0 || info.st_size < static_cast<off_t>(hold.length_)) {
      return give_up(k_error_invalid_handle);
    }
    opened.already_existed = true;
  }
  hold.memory_ = ::mmap(nullptr, hold.length_, PROT_READ | PROT_WRITE, MAP_SHARED, hold.fd_, 0);
  if (hold.memory_ == MAP_FAILED) {
    hold.memory_ = nullptr;
    return give_up(win32_from_errno(errno));
  }
  if (fresh) {
    initialise(hold, type, size, manual_reset, initial_state);
    // Holders share the lock; every taker of it goes through the folder lock, held here.
    if (::flock(hold.fd_, LOCK_SH) != 0) return give_up(win32_from_errno(errno));
  }
  return opened;
}

// A timed lock with a deadline on CLOCK_MONOTONIC.
int timed_lock(pthread_mutex_t* mutex, const timespec* until) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer does not see pthread_mutex_clocklock take the mutex (and then reports its
  // unlock as one of a free mutex): take the same deadline on the realtime clock instead.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::int64_t left = (static_cast<std::int64_t>(until->tv_sec) - now.tv_sec) * 1'000'000'000 +
                      (until->tv_nsec - now.tv_nsec);
  if (left < 0) left = 0;
  timespec real{};
  clock_gettime(CLOCK_REALTIME, &real);
  std::int64_t total = static_cast<std::int64_t>(real.tv_sec) * 1'000'000'000 + real.tv_nsec + left;
  timespec real_until{};
  real_until.tv_sec = static_cast<time_t>(total / 1'000'000'000);
  real_until.tv_nsec = static_cast<long>(total % 1'000'000'000);
  const int result = pthread_mutex_timedlock(mutex, &real_until);
  // Nor does it see a timed lock that takes a dead holder's mutex: tell it.
  if (result == EOWNERDEAD) {
    __tsan_mutex_pre_lock(mutex, __tsan_mutex_try_lock);
    __tsan_mutex_post_lock(mutex, __tsan_mutex_try_lock, 0);
  }
  return result;
#else
  return pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, until);
#endif
}

// Locks a robust mutex; a dead holder's mutex is made consistent and reported.
int lock_robust(pthread_mutex_t* mutex, const timespec* until) {
  int result = until != nullptr ? timed_lock(mutex, until) : pthread_mutex_lock(mutex);
  if (result == EOWNERDEAD) pthread_mutex_consistent(mutex);
  return result;
}

class PosixMutex final : public NamedMutex {
 public:
  explicit PosixMutex(std::unique_ptr<Hold> hold)
      : hold_(std::move(hold)), state_(reinterpret_cast<MutexState*>(hold_->data())) {}
  ~PosixMutex() override {
    // Closing a held mutex leaves it abandoned for the next waiter. Only the owning thread can
    // tell: its try-lock of the recursive mutex succeeds at once.
    if (depth_ > 0 && pthread_mutex_trylock(&state_->mutex) == 0) {
      // glibc keeps a recursive mutex's depth in __count: 1 means it was free until now.
      if (state_->mutex.__data.__count > 1) {
        __atomic_store_n(&state_->abandoned, 1, __ATOMIC_RELEASE);
      }
      for (int held = depth_ + 1; held > 0; --held) pthread_mutex_unlock(&state_->mutex);
    }
  }

  WaitResult wait(std::optional<Duration> timeout) override {
    timespec until{};
    if (timeout) until = deadline_after(*timeout);
    int result = lock_robust(&state_->mutex, timeout ? &until : nullptr);
    if (result == ETIMEDOUT) return WaitResult::Timeout;
    if (result != 0 && result != EOWNERDEAD) {
      last_error_ = win32_from_errno(result);
      return WaitResult::Failed;
    }
    ++depth_;
    bool closed_while_held = __atomic_exchange_n(&state_->abandoned, 0, __ATOMIC_ACQ_REL) != 0;
    return result == EOWNERDEAD || closed_while_held ? WaitResult::Abandoned : WaitResult::Signaled;
  }

  Status<Win32Error> release() override {
    int result = pthread_mutex_unlock(&state_->mutex);
    if (result == EPERM) return fail(k_error_not_owner);
    if (result != 0) return fail(win32_from_errno(result));
    if (depth_ > 0) --depth_;
    return {};
  }

  Win32Error last_error() const override { return last_error_; }

 private:
  std::unique_ptr<Hold> hold_;
  MutexState* state_;
  int depth_ = 0;  // times this handle took the mutex and has not released it
  Win32Error last_error_ = k_error_success;
};

class PosixEvent final : public NamedEvent {
 public:
  explicit PosixEvent(std::unique_ptr<Hold> hold)
      : hold_(std::move(hold)), state_(reinterpret_cast<EventState*>(hold_->data())) {}

  Status<Win32Error> set() override {
    __atomic_store_n(&state_->signaled, 1, __ATOMIC_SEQ_CST);
    // Every waiter wakes; for an auto-reset event one of them takes the state, the rest wait on.
    if (::syscall(SYS_futex, &state_->signaled, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0) < 0) {
      return fail(win32_from_errno(errno));
    }
    return {};
  }

  WaitResult wait(std::optional<Duration> timeout) override {
    timespec until{};
    if (timeout) until = deadline_after(*timeout);
    bool manual = __atomic_load_n(&state_->manual_reset, __ATOMIC_RELAXED) != 0;
    while (true) {
      std::uint32_t expected = 1;
      if (manual ? __atomic_load_n(&state_->signaled, __ATOMIC_ACQUIRE) == 1
                 : __atomic_compare_exchange_n(&state_->signaled, &expected, 0, false,
                                               __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        return WaitResult::Signaled;
      }
      // Sleeps only while the word is still 0; the deadline is absolute on CLOCK_MONOTONIC.
      long result = ::syscall(SYS_futex, &state_->signaled, FUTEX_WAIT_BITSET, 0,
                              timeout ? &until : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
      if (result == 0 || errno == EAGAIN || errno == EINTR) continue;
      if (errno == ETIMEDOUT) {
        expected = 1;
        if (manual ? __atomic_load_n(&state_->signaled, __ATOMIC_ACQUIRE) == 1
                   : __atomic_compare_exchange_n(&state_->signaled, &expected, 0, false,
                                                 __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
          return WaitResult::Signaled;
        }
        return WaitResult::Timeout;
      }
      last_error_ = win32_from_errno(errno);
      return WaitResult::Failed;
    }
  }

  Win32Error last_error() const override { return last_error_; }

 private:
  std::unique_ptr<Hold> hold_;
  EventState* state_;
  Win32Error last_error_ = k_error_success;
};

class PosixSection final : public SharedSection {
 public:
  explicit PosixSection(std::unique_ptr<Hold> hold) : hold_(std::move(hold)) {}
  std::span<std::uint8_t> view() override {
    return {hold_->data(), hold_->length_ - k_data_offset};
  }

 private:
  std::unique_ptr<Hold> hold_;
};

Win32Error refused_folder(const std::string& path) {
  note_error_detail(k_error_invalid_owner,
                    "(the runtime folder " + path + " is not a private folder of this user)");
  return k_error_invalid_owner;
}

}  // namespace

std::string machine_name() {
  std::string name;
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char bytes[64] = {};
    const ssize_t got = ::read(fd, bytes, sizeof bytes - 1);
    ::close(fd);
    for (ssize_t at = 0; at < got; ++at) {
      const char c = bytes[at];
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) name.push_back(c);
    }
    if (!name.empty()) return name;
  }
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) {
    for (const char* c = host; *c != '\0'; ++c) {
      const bool plain = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') ||
                         (*c >= '0' && *c <= '9') || *c == '-' || *c == '.';
      name.push_back(plain ? *c : '_');
    }
  }
  return name.empty() ? std::string("localhost") : name;
}

Result<std::string, Win32Error> runtime_folder_in_home(const std::string& home, std::uint32_t uid) {
  if (home.empty() || home.front() != '/') {
    note_error_detail(k_error_invalid_owner, "(the runtime folder of user " + to_decimal(uid) +
                                                 " has no home folder to live in)");
    return fail(k_error_invalid_owner);
  }
  std::string folder = home;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += (folder == "/" ? "" : "/");
  folder += ".zavo-run-" + machine_name();
  // Whoever may write to the home could replace the folder between our check and our use.
  struct stat info {};
  if (::stat(home.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid ||
      (info.st_mode & 022) != 0) {
    return fail(refused_folder(folder));
  }
  return folder;
}

Result<std::string, Win32Error> default_runtime_folder() {
  // A harness that runs programs side by side gives each group of them a namespace of its own.
  if (const char* test_folder = std::getenv(k_test_runtime_folder_variable);
      test_folder != nullptr && *test_folder != '\0') {
    if (*test_folder != '/') return fail(refused_folder(test_folder));
    return std::string(test_folder);
  }
  const uid_t uid = ::getuid();
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  std::string home;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    home = found->pw_dir;
  }
  return runtime_folder_in_home(home, uid);
}

PosixKernelObjects::PosixKernelObjects(std::optional<std::string> folder)
    : folder_(std::move(folder)) {}

Result<std::string, Win32Error> PosixKernelObjects::folder() {
  std::string path;
  if (folder_) {
    path = *folder_;
  } else {
    auto chosen = default_runtime_folder();
    if (!chosen) return fail(chosen.error());
    path = std::move(*chosen);
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(win32_from_errno(errno));
  // Another user's folder, or one others may reach into, could hand us forged objects. It is
  // refused rather than repaired: whoever made it so may still hold it open.
  if (!folder_is_ours(path)) return fail(refused_folder(path));
  return path;
}

Result<Created<NamedMutex>, Win32Error> PosixKernelObjects::create_mutex(std::string_view name) {
  auto opened = hold_object(*this, name, k_mutex, true, 0, false, false);
  if (!opened) return fail(opened.error());
  return Created<NamedMutex>{std::make_unique<PosixMutex>(std::move(opened->hold)),
                             opened->already_existed};
}

Result<std::unique_ptr<NamedMutex>, Win32Error> PosixKernelObjects::open_mutex(
    std::string_view name) {
  auto opened = hold_object(*this, name, k_mutex, false, 0, false, false);
  if (!opened) return fail(opened.error());
  return std::unique_ptr<NamedMutex>(std::make_unique<PosixMutex>(std::move(opened->hold)));
}

Result<Created<NamedEvent>, Win32Error> PosixKernelObjects::create_event(std::string_view name,
                                                                         bool manual_reset,
                                                                         bool initial_state) {
  auto opened = hold_object(*this, name, k_event, true, 0, manual_reset, initial_state);
  if (!opened) return fail(opened.error());
  return Created<NamedEvent>{std::make_unique<PosixEvent>(std::move(opened->hold)),
                             opened->already_existed};
}

Result<std::unique_ptr<Event>, Win32Error> PosixKernelObjects::create_unnamed_event(
    bool manual_reset, bool initial_state) {
  // Nothing outside the process sees it: it needs no file.
  static PosixClock clock;
  return std::unique_ptr<Event>(std::make_unique<LocalEvent>(clock, manual_reset, initial_state));
}

Result<std::unique_ptr<NamedEvent>, Win32Error> PosixKernelObjects::open_event(
    std::string_view name) {
  auto opened = hold_object(*this, name, k_event, false, 0, false, false);
  if (!opened) return fail(opened.error());
  return std::unique_ptr<NamedEvent>(std::make_unique<PosixEvent>(std::move(opened->hold)));
}

Result<Created<SharedSection>, Win32Error> PosixKernelObjects::create_section(std::string_view name,
                                                                              std::uint32_t size) {
  if (size == 0) return fail(k_error_invalid_parameter);
  auto opened = hold_object(*this, name, k_section, true, size, false, false);
  if (!opened) return fail(opened.error());
  return Created<SharedSection>{std::make_unique<PosixSection>(std::move(opened->hold)),
                                opened->already_existed};
}

Result<std::vector<std::uint8_t>, Win32Error> PosixKernelObjects::read_section(
    std::string_view name, std::uint32_t size) {
  auto opened = hold_object(*this, name, k_section, false, 0, false, false);
  if (!opened) return fail(opened.error());
  PosixSection section(std::move(opened->hold));
  auto view = section.view();
  if (size > view.size()) return fail(k_error_access_denied);
  return std::vector<std::uint8_t>(view.begin(), view.begin() + size);
}

}  // namespace zavo::platform::posix
