#pragma once
// The simulated machine's file system: an in-memory tree of drives, folders and files with
// Windows paths ("C:\Users\user\AppData\Local"), names compared without regard to case and
// kept as first written, CreateFileW share modes between open files, and the failure codes
// Windows gives. Fault operations: one per fallible member of `Files`, plus `k_files_write`,
// `k_files_flush` and `k_files_close` for open files (a short write applies to `k_files_write`).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sim/faults.h"

namespace zavo::platform::sim {

inline constexpr FaultOperation k_files_close{"files.close"};
inline constexpr FaultOperation k_files_create_directory{"files.create_directory"};
inline constexpr FaultOperation k_files_create_new{"files.create_new"};
inline constexpr FaultOperation k_files_delete_file{"files.delete_file"};
inline constexpr FaultOperation k_files_final_path{"files.final_path"};
inline constexpr FaultOperation k_files_flush{"files.flush"};
inline constexpr FaultOperation k_files_full_path{"files.full_path"};
inline constexpr FaultOperation k_files_identity{"files.identity"};
inline constexpr FaultOperation k_files_is_regular_file{"files.is_regular_file"};
inline constexpr FaultOperation k_files_list_directory{"files.list_directory"};
inline constexpr FaultOperation k_files_move_file{"files.move_file"};
inline constexpr FaultOperation k_files_open_append{"files.open_append"};
inline constexpr FaultOperation k_files_read_file{"files.read_file"};
inline constexpr FaultOperation k_files_remove_directory{"files.remove_directory"};
inline constexpr FaultOperation k_files_replace_file{"files.replace_file"};
inline constexpr FaultOperation k_files_truncate_file{"files.truncate_file"};
inline constexpr FaultOperation k_files_write{"files.write"};

class SimFiles final : public Files {
 public:
  SimFiles(Clock& clock, Faults& faults);
  ~SimFiles() override;
  SimFiles(const SimFiles&) = delete;
  SimFiles& operator=(const SimFiles&) = delete;

  char separator() const override { return '\\'; }
  std::string join(std::string_view base, std::string_view name) const override;
  std::optional<std::string> parent(std::string_view path) const override;
  std::string file_name(std::string_view path) const override;
  Result<std::string, Win32Error> full_path(std::string_view path) override;
  Result<std::string, Win32Error> final_path(std::string_view path) override;

  Result<std::string, Win32Error> read_file(std::string_view path) override;
  // Sim files are in memory already: the limit is checked after the read.
  Result<std::string, Win32Error> read_file_at_most(std::string_view path,
                                                    std::uint64_t limit) override;
  Result<std::vector<DirectoryEntry>, Win32Error> list_directory(std::string_view path) override;
  Result<std::optional<FileIdentity>, Win32Error> identity(std::string_view path) override;
  bool exists(std::string_view path) override;
  bool is_regular_file(std::string_view path) override;

  Result<std::unique_ptr<WritableFile>, Win32Error> create_new(std::string_view path,
                                                               std::uint32_t share) override;
  Result<std::unique_ptr<WritableFile>, Win32Error> open_append(std::string_view path,
                                                                std::uint32_t share) override;
  Status<Win32Error> replace_file(std::string_view replaced, std::string_view replacement) override;
  Status<Win32Error> move_file(std::string_view from, std::string_view to,
                               bool replace_existing) override;
  Status<Win32Error> delete_file(std::string_view path) override;
  Status<Win32Error> truncate_file(std::string_view path, std::uint64_t size) override;
  Status<Win32Error> create_directory(std::string_view path) override;
  Status<Win32Error> remove_directory(std::string_view path) override;

  // --- setting the machine up (no faults, no share checks) -----------------------------------
  // Adds a drive ("D:"); C: always exists.
  void add_drive(char letter);
  // Writes a whole file, creating missing folders.
  void put_file(std::string_view path, std::string_view bytes);
  // Creates a folder and its parents.
  void put_directory(std::string_view path);
  // The working folder relative paths are resolved against (initially "C:\").
  void set_current_directory(std::string_view path);
  // The bytes of a file, or nothing when there is no such file.
  std::optional<std::string> contents(std::string_view path);
  // How many files are open (not closed yet) under any name.
  std::size_t open_file_count();

  struct Node;
  struct Handle;

 private:
  struct Located;
  Result<std::vector<std::string>, Win32Error> split(std::string_view path) const;
  Result<Located, Win32Error> locate(std::string_view path);
  Result<std::unique_ptr<WritableFile>, Win32Error> open_for_write(FaultOperation operation,
                                                                   std::string_view path,
                                                                   std::uint32_t share,
                                                                   bool create_only);

  Clock& clock_;
  Faults& faults_;
  std::shared_ptr<std::mutex> mutex_;
  std::map<char, std::shared_ptr<Node>> drives_;
  std::string current_directory_ = "C:\\";
  std::uint64_t next_id_ = 1;
  friend class SimWritableFile;
};

}  // namespace zavo::platform::sim
