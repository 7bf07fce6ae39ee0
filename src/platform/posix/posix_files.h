/*
 * Declares the file operations the program runs on a POSIX system, behind the general Files
 * interface. Paths are passed as text on each call, and failures come back as Win32 codes, so
 * callers need not know errno. The two opening calls return a separate object that carries the
 * descriptor and the writes that follow.
 */
#pragma once
// Files on the real file system. Share modes have no POSIX counterpart and are not enforced;
// replace and move are atomic renames followed by a sync of the folder that received the name.
#include "platform/files.h"

namespace zavo::platform::posix {

// Has no data members: nothing is remembered from one call to the next.
class PosixFiles final : public Files {
 public:
  char separator() const override { return '/'; }
  std::string join(std::string_view base, std::string_view name) const override;
  std::optional<std::string> parent(std::string_view path) const override;
  std::string file_name(std::string_view path) const override;
  // Tidies the text without following links; final_path does follow them.
  Result<std::string, Win32Error> full_path(std::string_view path) override;
  Result<std::string, Win32Error> final_path(std::string_view path) override;

  Result<std::string, Win32Error> read_file(std::string_view path) override;
  Result<std::string, Win32Error> read_file_at_most(std::string_view path,
                                                    std::uint64_t limit) override;
  Result<std::vector<DirectoryEntry>, Win32Error> list_directory(std::string_view path) override;
  // An empty value means that the path does not exist.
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
  // Refuses a size beyond the present end.
  Status<Win32Error> truncate_file(std::string_view path, std::uint64_t size) override;
  Status<Win32Error> create_directory(std::string_view path) override;
  Status<Win32Error> remove_directory(std::string_view path) override;
};

}  // namespace zavo::platform::posix
