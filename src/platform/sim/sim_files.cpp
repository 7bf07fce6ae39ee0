/*
 * Simulates a Windows file system in memory: a tree of nodes for each drive, with sharing rules
 * enforced through the handles open on a node. Paths are split into parts, then located in the
 * tree, and operations work on the parent and node this gives. One mutex guards the tree; split
 * and locate expect it to be held, while public methods take it themselves, after checking for an
 * injected fault where they have one. The put, contents and counting helpers bypass faults and
 * sharing.
 */
#include "platform/sim/sim_files.h"

#include <algorithm>

#include "base/text.h"
#include "platform/windows_paths.h"

namespace zavo::platform::sim {

// One open of a file. The node's list and the writer share it, and closing removes it from the
// list by pointer, so equal rights on two handles do not confuse them.
struct SimFiles::Handle {
  std::uint32_t access = 0;  // the same bits as the share mode: read, write, delete
  std::uint32_t share = 0;
};

// A file or directory. The parent's map owns it, and an open writer holds a second reference, so a
// file deleted or replaced while open lives on, out of the tree, until that writer is destroyed.
struct SimFiles::Node {
  bool directory = false;
  std::string name;
  std::string data;
  std::uint64_t id = 0;
  std::uint64_t last_write = 0;
  char drive = 'C';
  // Not an owner, which would make a cycle with children. It is null for a drive's root and for a
  // node taken out of the tree.
  Node* parent = nullptr;
  std::map<std::string, std::shared_ptr<Node>> children;  // keyed by the folded name
  std::vector<std::shared_ptr<Handle>> handles;
};

// The outcome of a lookup. A parent with a null node means the name is free, and parent, name and
// key are what is needed to create it there.
struct SimFiles::Located {
  std::shared_ptr<Node> parent;  // null for a drive's root
  std::string name;
  std::string key;
  std::shared_ptr<Node> node;  // null when nothing has the name
};

namespace {

using Node = SimFiles::Node;
using Handle = SimFiles::Handle;

std::string fold(std::string_view name) {
  return ascii_lowercase(name);
}

using windows_paths::is_separator;

// True when an open handle on `node` keeps a new opener with `access` and `share` out.
bool conflicts(const Node& node, std::uint32_t access, std::uint32_t share) {
  for (const auto& handle : node.handles) {
    // Sharing must agree both ways. If a writer is open that shares only reading, a new reader
    // passes the first test, but still conflicts unless it shares writing itself.
    if ((access & ~handle->share) != 0 || (handle->access & ~share) != 0) return true;
  }
  return false;
}

// True when every open handle shares the given right; a node with no handles allows everything.
bool allows(const Node& node, std::uint32_t share_bit) {
  for (const auto& handle : node.handles) {
    if ((handle->share & share_bit) == 0) return false;
  }
  return true;
}

// Walks up the parents and counts the node itself as within.
bool is_within(const Node* node, const Node* ancestor) {
  for (; node != nullptr; node = node->parent) {
    if (node == ancestor) return true;
  }
  return false;
}

}  // namespace

// A handle for appending. It holds the mutex and the node by shared pointer, so it can be
// destroyed after the SimFiles, but write, flush and close use the SimFiles and need it alive.
class SimWritableFile final : public WritableFile {
 public:
  SimWritableFile(SimFiles& files, std::shared_ptr<Node> node, std::shared_ptr<Handle> handle)
      : files_(files),
        mutex_(files.mutex_),
        node_(std::move(node)),
        handle_(std::move(handle)),
        size_(node_->data.size()) {}
  // Releases the handle without asking for a close fault, so dropping a file does not use one up.
  ~SimWritableFile() override { (void)close_handle(); }

  Result<std::size_t, Win32Error> write(std::string_view bytes) override {
    FaultAction action = files_.faults_.next(k_files_write);
    // Sleeps before the lock is taken, so a slow write does not hold up other files.
    if (action.delay > Duration::zero()) files_.clock_.sleep(action.delay);
    std::lock_guard<std::mutex> held(*mutex_);
    if (!handle_) return fail(k_error_invalid_handle);
    if (action.error) return fail(*action.error);
    // A short write succeeds with fewer bytes: of 10 bytes with a limit of 4, the first 4 are
    // appended and 4 is returned. Callers must send the rest themselves.
    if (action.short_write && *action.short_write < bytes.size()) {
      bytes = bytes.substr(0, *action.short_write);
    }
    node_->data.append(bytes);
    node_->last_write = files_.clock_.system_time();
    size_ += bytes.size();
    return bytes.size();
  }

  Status<Win32Error> flush() override {
    auto injected = files_.faults_.check(k_files_flush);
    std::lock_guard<std::mutex> held(*mutex_);
    if (!handle_) return fail(k_error_invalid_handle);
    if (injected) return fail(*injected);
    return {};
  }

  Status<Win32Error> close() override {
    auto injected = files_.faults_.check(k_files_close);
    // The handle is released even when a failure is injected, so the file does not stay locked and
    // a second close reports an invalid handle.
    if (!close_handle()) return fail(k_error_invalid_handle);
    if (injected) return fail(*injected);
    return {};
  }

  std::uint64_t size() const override { return size_; }

 private:
  bool close_handle() {
    std::lock_guard<std::mutex> held(*mutex_);
    if (!handle_) return false;
    // Taking the handle off the node is what ends its hold on sharing.
    std::erase(node_->handles, handle_);
    handle_.reset();
    return true;
  }

  SimFiles& files_;
  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<Node> node_;
  std::shared_ptr<Handle> handle_;
  std::uint64_t size_;
};

SimFiles::SimFiles(Clock& clock, Faults& faults)
    : clock_(clock), faults_(faults), mutex_(std::make_shared<std::mutex>()) {
  add_drive('C');
}

SimFiles::~SimFiles() = default;

std::string SimFiles::join(std::string_view base, std::string_view name) const {
  return windows_paths::join(base, name);
}

std::optional<std::string> SimFiles::parent(std::string_view path) const {
  return windows_paths::parent(path);
}

std::string SimFiles::file_name(std::string_view path) const {
  return windows_paths::file_name(path);
}

// Turns a path into a drive such as "C:" and its clean parts, without looking at the tree. It
// reads the current directory, so the mutex must be held.
Result<std::vector<std::string>, Win32Error> SimFiles::split(std::string_view path) const {
  // The prefix goes first, because its two leading backslashes would otherwise look like a network
  // path.
  if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
  if (path.empty()) return fail(k_error_invalid_name);
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return fail(k_error_bad_pathname);  // network paths: this machine has no network
  }
  std::string drive;
  std::string_view rest;
  std::string combined;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return fail(k_error_invalid_name);
    drive = std::string(1, letter) + ":";
    // What follows the colon is read from the drive's root, with or without a separator: "d:logs"
    // gives "D:" and "logs".
    rest = path.substr(2);
  } else {
    drive = current_directory_.substr(0, 2);
    if (is_separator(path[0])) {
      rest = path;
    } else {
      // The joined text is kept in a variable declared outside, since rest is only a view of it. A
      // doubled backslash after a root directory does no harm, as empty parts are skipped.
      combined = current_directory_.substr(2) + "\\" + std::string(path);
      rest = combined;
    }
  }
  std::vector<std::string> parts{drive};
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    std::string_view part = rest.substr(start, end - start);
    // Steps past the separator. After the last part this is one more than the size, which ends the
    // loop.
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The drive is never popped, so going above the root stays there: "C:\a\..\..\b" gives "C:"
      // and "b".
      if (parts.size() > 1) parts.pop_back();
      continue;
    }
    for (char c : part) {
      if (static_cast<unsigned char>(c) < 32 ||
          std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
        return fail(k_error_invalid_name);
      }
    }
    parts.emplace_back(part);
  }
  return parts;
}

// Normalises the text only, and the path need not exist: "c:/a//b/." gives "C:\a\b", and a drive
// alone gives "C:\".
Result<std::string, Win32Error> SimFiles::full_path(std::string_view path) {
  if (auto injected = faults_.check(k_files_full_path)) return fail(*injected);
  std::lock_guard<std::mutex> held(*mutex_);
  auto parts = split(path);
  if (!parts) return fail(parts.error());
  std::string text = (*parts)[0] + "\\";
  for (std::size_t i = 1; i < parts->size(); ++i) {
    if (i > 1) text.push_back('\\');
    text += (*parts)[i];
  }
  return text;
}

// The simulated file system has no links: the final form is the full one.
Result<std::string, Win32Error> SimFiles::final_path(std::string_view path) {
  if (auto injected = faults_.check(k_files_final_path)) return fail(*injected);
  // No lock is taken here, since full_path takes the same non-recursive mutex. A fault injected
  // for full_path also reaches this call.
  return full_path(path);
}

// Walks from the drive's root by folded names. If only the last part is missing, the result is a
// success with a null node; a missing or non-directory part before it is an error. For "C:\a\b"
// without b, the parent is a and the name is b.
Result<SimFiles::Located, Win32Error> SimFiles::locate(std::string_view path) {
  auto parts = split(path);
  if (!parts) return fail(parts.error());
  auto drive = drives_.find((*parts)[0][0]);
  if (drive == drives_.end()) return fail(k_error_path_not_found);
  Located located;
  // A path that is only a drive skips the loop, which leaves the parent null. Callers use that to
  // recognise a root.
  located.node = drive->second;
  for (std::size_t i = 1; i < parts->size(); ++i) {
    if (!located.node || !located.node->directory) return fail(k_error_path_not_found);
    located.parent = located.node;
    located.name = (*parts)[i];
    located.key = fold(located.name);
    auto child = located.parent->children.find(located.key);
    located.node = child == located.parent->children.end() ? nullptr : child->second;
  }
  return located;
}

Result<std::string, Win32Error> SimFiles::read_file(std::string_view path) {
  if (auto injected = faults_.check(k_files_read_file)) return fail(*injected);
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  if (!located) return fail(located.error());
  if (!located->node) return fail(k_error_file_not_found);
  if (located->node->directory) return fail(k_error_access_denied);
  // Reading shares everything, so only an open handle that does not share reading can keep it out.
  if (conflicts(*located->node, k_share_read, k_share_read | k_share_write | k_share_delete)) {
    return fail(k_error_sharing_violation);
  }
  return located->node->data;
}

Result<std::string, Win32Error> SimFiles::read_file_at_most(std::string_view path,
                                                            std::uint64_t limit) {
  // The lock and the fault check are those of read_file. A file of exactly the limit is accepted.
  auto read = read_file(path);
  if (read && read->size() > limit) return fail(k_error_file_too_large);
  return read;
}

Result<std::vector<DirectoryEntry>, Win32Error> SimFiles::list_directory(std::string_view path) {
  if (auto injected = faults_.check(k_files_list_directory)) return fail(*injected);
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  if (!located) return fail(located.error());
  if (!located->node || !located->node->directory) return fail(k_error_path_not_found);
  std::vector<DirectoryEntry> entries;
  // The map is ordered by folded name, so entries come out sorted without regard to case, with
  // their names as written.
  for (const auto& [key, child] : located->node->children) {
    entries.push_back(DirectoryEntry{.name = child->name,
                                     .is_directory = child->directory,
                                     .size = child->directory ? 0 : child->data.size(),
                                     .last_write_time = child->last_write});
  }
  return entries;
}

Result<std::optional<FileIdentity>, Win32Error> SimFiles::identity(std::string_view path) {
  if (auto injected = faults_.check(k_files_identity)) return fail(*injected);
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  if (!located) {
    // A missing folder means there is no such file, which is an empty answer and not an error.
    // Malformed paths still fail.
    if (located.error() == k_error_path_not_found) return std::optional<FileIdentity>();
    return fail(located.error());
  }
  if (!located->node) return std::optional<FileIdentity>();
  return std::optional<FileIdentity>(FileIdentity{
      .volume = static_cast<std::uint64_t>(located->node->drive), .file = located->node->id});
}

// Has no fault of its own, and any path error counts as absent.
bool SimFiles::exists(std::string_view path) {
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  return located && located->node;
}

bool SimFiles::is_regular_file(std::string_view path) {
  // With only a bool to return, an injected failure looks like a missing file.
  if (faults_.check(k_files_is_regular_file)) return false;
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  return located && located->node && !located->node->directory;
}

// Shared by create_new and open_append. An existing file keeps its contents, since writes go to
// the end. The lookup, the creation and the new handle happen under one lock, so nobody can take
// the name in between.
Result<std::unique_ptr<WritableFile>, Win32Error> SimFiles::open_for_write(FaultOperation operation,
                                                                           std::string_view path,
                                                                           std::uint32_t share,
                                                                           bool create_only) {
  if (auto injected = faults_.check(operation)) return fail(*injected);
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  if (!located) return fail(located.error());
  if (!located->parent) return fail(k_error_access_denied);  // a drive's root
  auto node = located->node;
  if (node) {
    // Comes before the directory check, so create_new reports any taken name, even a directory's,
    // as existing.
    if (create_only) return fail(k_error_file_exists);
    if (node->directory) return fail(k_error_access_denied);
    // The open handles here are all writers, so a second one gets in only if both share writing.
    if (conflicts(*node, k_share_write, share)) return fail(k_error_sharing_violation);
  } else {
    node = std::make_shared<Node>();
    node->name = located->name;
    node->id = next_id_++;
    node->drive = located->parent->drive;
    node->parent = located->parent.get();
    node->last_write = clock_.system_time();
    located->parent->children[located->key] = node;
  }
  auto handle = std::make_shared<Handle>(Handle{.access = k_share_write, .share = share});
  node->handles.push_back(handle);
  return std::unique_ptr<WritableFile>(new SimWritableFile(*this, node, handle));
}

Result<std::unique_ptr<WritableFile>, Win32Error> SimFiles::create_new(std::string_view path,
                                                                       std::uint32_t share) {
  return open_for_write(k_files_create_new, path, share, true);
}

Result<std::unique_ptr<WritableFile>, Win32Error> SimFiles::open_append(std::string_view path,
                                                                        std::uint32_t share) {
  return open_for_write(k_files_open_append, path, share, false);
}

// Puts the replacement's node under the replaced name. The node keeps its data and id, so the path
// then has the replacement's identity. All checks come first, so a refusal changes nothing.
Status<Win32Error> SimFiles::replace_file(std::string_view replaced, std::string_view replacement) {
  if (auto injected = faults_.check(k_files_replace_file)) return fail(*injected);
  std::lock_guard<std::mutex> held(*mutex_);
  auto target = locate(replaced);
  if (!target) return fail(target.error());
  auto source = locate(replacement);
  if (!source) return fail(source.error());
  if (!target->node || !source->node) return fail(k_error_file_not_found);
  if (!target->parent || !source->parent || target->node->directory || source->node->directory) {
    return fail(k_error_access_denied);
  }
  // Two spellings of one path reach the same node, and a file cannot replace itself.
  if (target->node == source->node) return fail(k_error_sharing_violation);
  // A handle that does not share deletion blocks either side, but the error code tells which: this
  // one for the replaced file, a sharing violation for the replacement.
  if (!allows(*target->node, k_share_delete)) return fail(k_error_unable_to_remove_replaced);
  if (!allows(*source->node, k_share_delete)) return fail(k_error_sharing_violation);
  auto moving = source->node;
  source->parent->children.erase(source->key);
  target->node->parent = nullptr;
  moving->name = target->node->name;  // the replaced file's name stays as it was written
  moving->parent = target->parent.get();
  target->parent->children[target->key] = moving;
  return {};
}

Status<Win32Error> SimFiles::move_file(std::string_view from, std::string_view to,
                                       bool replace_existing) {
  if (auto injected = faults_.check(k_files_move_file)) return fail(*injected);
  std::lock_guard<std::mutex> held(*mutex_);
  auto source = locate(from);
  if (!source) return fail(source.error());
  if (!source->node) return fail(k_error_file_not_found);
  if (!source->parent) return fail(k_error_access_denied);
  auto target = locate(to);
  if (!target) return fail(target.error());
  if (!target->parent) return fail(k_error_access_denied);
  auto moving = source->node;
  if (!allows(*moving, k_share_delete)) return fail(k_error_sharing_violation);
  // A target that is the moving node itself is allowed, so a rename can change only the case of a
  // name.
  if (target->node && target->node != moving) {
    if (!replace_existing) return fail(k_error_already_exists);
    if (target->node->directory || moving->directory) return fail(k_error_access_denied);
    if (!allows(*target->node, k_share_delete)) return fail(k_error_access_denied);
    // Nothing can fail after this detachment: both sides are files here, so the directory check
    // below does not apply.
    target->node->parent = nullptr;
  }
  // Moving a directory below itself would cut it off from the drive in a loop. For "C:\a" to
  // "C:\a\b" the target's parent is a itself, so the move is refused.
  if (moving->directory && is_within(target->parent.get(), moving.get())) {
    return fail(k_error_sharing_violation);
  }
  // The old entry must go before the new one is set. In a rename from "a.txt" to "A.txt" both keys
  // are equal, and the other order would erase the file just placed.
  source->parent->children.erase(source->key);
  moving->name = target->name;
  moving->parent = target->parent.get();
  moving->drive = target->parent->drive;
  target->parent->children[target->key] = moving;
  return {};
}

Status<Win32Error> SimFiles::delete_file(std::string_view path) {
  if (auto injected = faults_.check(k_files_delete_file)) return fail(*injected);
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  if (!located) return fail(located.error());
  if (!located->node) return fail(k_error_file_not_found);
  if (!located->parent || located->node->directory) return fail(k_error_access_denied);
  // Open handles that all share deletion do not stop it. The name is free at once, while their
  // writers go on with the detached node.
  if (!allows(*located->node, k_share_delete)) return fail(k_error_sharing_violation);
  located->node->parent = nullptr;
  located->parent->children.erase(located->key);
  return {};
}

Status<Win32Error> SimFiles::truncate_file(std::string_view path, std::uint64_t size) {
  if (auto injected = faults_.check(k_files_truncate_file)) return fail(*injected);
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  if (!located) return fail(located.error());
  if (!located->node) return fail(k_error_file_not_found);
  if (located->node->directory) return fail(k_error_access_denied);
  if (!allows(*located->node, k_share_write)) return fail(k_error_sharing_violation);
  // Only shrinking is possible; the present size is accepted and leaves the data unchanged.
  if (size > located->node->data.size()) return fail(k_error_invalid_parameter);
  located->node->data.resize(static_cast<std::size_t>(size));
  located->node->last_write = clock_.system_time();
  return {};
}

Status<Win32Error> SimFiles::create_directory(std::string_view path) {
  if (auto injected = faults_.check(k_files_create_directory)) return fail(*injected);
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  if (!located) return fail(located.error());
  // This also covers a drive's root, the one case without a parent, so the parent can be used
  // below without a check.
  if (located->node) return fail(k_error_already_exists);
  auto node = std::make_shared<Node>();
  node->directory = true;
  node->name = located->name;
  node->id = next_id_++;
  node->drive = located->parent->drive;
  node->parent = located->parent.get();
  node->last_write = clock_.system_time();
  located->parent->children[located->key] = node;
  return {};
}

Status<Win32Error> SimFiles::remove_directory(std::string_view path) {
  if (auto injected = faults_.check(k_files_remove_directory)) return fail(*injected);
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  if (!located) return fail(located.error());
  if (!located->node) return fail(k_error_file_not_found);
  if (!located->node->directory) return fail(k_error_directory);
  if (!located->parent) return fail(k_error_access_denied);
  // Only an empty directory can go, so no children are left under a detached node.
  if (!located->node->children.empty()) return fail(k_error_dir_not_empty);
  located->node->parent = nullptr;
  located->parent->children.erase(located->key);
  return {};
}

void SimFiles::add_drive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  std::lock_guard<std::mutex> held(*mutex_);
  // Adding a drive again keeps its contents.
  if (drives_.contains(letter)) return;
  auto root = std::make_shared<Node>();
  root->directory = true;
  root->id = next_id_++;
  root->drive = letter;
  drives_[letter] = root;
}

// Creates the drive and every missing folder on the way, one level at a time.
void SimFiles::put_directory(std::string_view path) {
  // The lock covers only the split, because add_drive takes it again.
  auto parts = [&] {
    std::lock_guard<std::mutex> held(*mutex_);
    return split(path);
  }();
  if (!parts) return;
  std::string current = (*parts)[0] + "\\";
  add_drive(current[0]);
  for (std::size_t i = 1; i < parts->size(); ++i) {
    current = join(current, (*parts)[i]);
    std::lock_guard<std::mutex> held(*mutex_);
    auto located = locate(current);
    if (!located || (located->node && located->node->directory)) continue;
    if (located->node) return;  // a file is in the way
    auto node = std::make_shared<Node>();
    node->directory = true;
    node->name = located->name;
    node->id = next_id_++;
    node->drive = located->parent->drive;
    node->parent = located->parent.get();
    node->last_write = clock_.system_time();
    located->parent->children[located->key] = node;
  }
}

void SimFiles::put_file(std::string_view path, std::string_view bytes) {
  // Runs before the lock, since put_directory locks for itself.
  if (auto folder = parent(path)) put_directory(*folder);
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  if (!located || !located->parent) return;
  auto node = located->node;
  if (node && node->directory) return;
  if (!node) {
    node = std::make_shared<Node>();
    node->name = located->name;
    node->id = next_id_++;
    node->drive = located->parent->drive;
    node->parent = located->parent.get();
    located->parent->children[located->key] = node;
  }
  // An existing file is overwritten in place, so it keeps its id and its open handles.
  node->data = std::string(bytes);
  node->last_write = clock_.system_time();
}

// The directory need not exist. Its text is normalised because split cuts it after two characters
// to get the drive.
void SimFiles::set_current_directory(std::string_view path) {
  std::lock_guard<std::mutex> held(*mutex_);
  auto parts = split(path);
  if (!parts) return;
  std::string text = (*parts)[0];
  for (std::size_t i = 1; i < parts->size(); ++i) text += "\\" + (*parts)[i];
  // A root is stored as "C:\", other directories without a backslash at the end.
  if (parts->size() == 1) text += "\\";
  current_directory_ = text;
}

std::optional<std::string> SimFiles::contents(std::string_view path) {
  std::lock_guard<std::mutex> held(*mutex_);
  auto located = locate(path);
  if (!located || !located->node || located->node->directory) return std::nullopt;
  return located->node->data;
}

// Counts open handles, not distinct files, by walking each drive with a list of nodes still to
// visit. Handles on files deleted or replaced while open are outside the tree and not counted.
std::size_t SimFiles::open_file_count() {
  std::lock_guard<std::mutex> held(*mutex_);
  std::size_t count = 0;
  std::vector<const Node*> pending;
  for (const auto& [letter, root] : drives_) pending.push_back(root.get());
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    count += node->handles.size();
    for (const auto& [key, child] : node->children) pending.push_back(child.get());
  }
  return count;
}

}  // namespace zavo::platform::sim
