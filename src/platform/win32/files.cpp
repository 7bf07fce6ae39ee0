#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/win32/win32.h"
#include "platform/windows_paths.h"

namespace zavo::platform::win32 {
namespace {

Win32Error last_error() {
  return static_cast<Win32Error>(GetLastError());
}

std::uint64_t ticks_of(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

class Win32WritableFile final : public WritableFile {
 public:
  Win32WritableFile(HANDLE handle, std::uint64_t size) : handle_(handle), size_(size) {}
  ~Win32WritableFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  Result<std::size_t, Win32Error> write(std::string_view bytes) override {
    if (handle_ == INVALID_HANDLE_VALUE) return fail(k_error_invalid_handle);
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), asked, &written, nullptr)) return fail(last_error());
    size_ += written;
    return static_cast<std::size_t>(written);
  }

  Status<Win32Error> flush() override {
    if (handle_ == INVALID_HANDLE_VALUE) return fail(k_error_invalid_handle);
    if (!FlushFileBuffers(handle_)) return fail(last_error());
    return {};
  }

  Status<Win32Error> close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return fail(k_error_invalid_handle);
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) return fail(last_error());
    return {};
  }

  std::uint64_t size() const override { return size_; }

 private:
  HANDLE handle_;
  std::uint64_t size_;
};

}  // namespace

std::string Win32Files::join(std::string_view base, std::string_view name) const {
  return windows_paths::join(base, name);
}

std::optional<std::string> Win32Files::parent(std::string_view path) const {
  return windows_paths::parent(path);
}

std::string Win32Files::file_name(std::string_view path) const {
  return windows_paths::file_name(path);
}

Result<std::string, Win32Error> Win32Files::full_path(std::string_view path) {
  std::wstring wide = to_wide(path);
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
    if (length == 0) return fail(last_error());
    if (length < out.size()) {
      out.resize(length);
      return from_wide(out);
    }
    out.resize(length);
  }
}

Result<std::string, Win32Error> Win32Files::final_path(std::string_view path) {
  auto full = full_path(path);
  if (!full) return full;
  // The nearest existing name, opened with no access so anything may be looked at; what is
  // not there yet follows its folder's final name.
  std::string existing = *full;
  std::string tail;
  for (;;) {
    std::wstring wide = to_wide(existing);
    HANDLE handle =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      std::wstring out(MAX_PATH, L'\0');
      DWORD length = 0;
      for (;;) {
        length = GetFinalPathNameByHandleW(handle, out.data(), static_cast<DWORD>(out.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0 || length < out.size()) break;
        out.resize(length + 1);
      }
      Win32Error error = length == 0 ? last_error() : k_error_success;
      CloseHandle(handle);
      if (length == 0) return fail(error);
      out.resize(length);
      std::string text = from_wide(out);
      if (text.starts_with("\\\\?\\UNC\\")) {
        text.erase(2, 6);  // \\?\UNC\server\share -> \\server\share
      } else if (text.starts_with("\\\\?\\")) {
        text.erase(0, 4);
      }
      return tail.empty() ? text : join(text, tail);
    }
    Win32Error error = last_error();
    if (!is_not_found(error)) return fail(error);
    auto up = parent(existing);
    if (!up || *up == existing) return fail(error);
    std::string name = file_name(existing);
    tail = tail.empty() ? name : join(name, tail);
    existing = *up;
  }
}

Result<std::string, Win32Error> Win32Files::read_file(std::string_view path) {
  return read_file_at_most(path, std::numeric_limits<std::uint64_t>::max());
}

Result<std::string, Win32Error> Win32Files::read_file_at_most(std::string_view path,
                                                              std::uint64_t limit) {
  std::wstring wide = to_wide(path);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_error());
  // Only a disk file has an end: a device or a pipe could be read for ever.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return fail(k_error_not_supported);
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle, &size) && static_cast<std::uint64_t>(size.QuadPart) > limit) {
    CloseHandle(handle);
    return fail(k_error_file_too_large);
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      Win32Error error = last_error();
      CloseHandle(handle);
      return fail(error);
    }
    if (got == 0) break;
    data.append(buffer, got);
    // A file that grows while it is read is held to the same limit.
    if (data.size() > limit) {
      CloseHandle(handle);
      return fail(k_error_file_too_large);
    }
  }
  CloseHandle(handle);
  return data;
}

Result<std::vector<DirectoryEntry>, Win32Error> Win32Files::list_directory(std::string_view path) {
  std::wstring pattern = to_wide(join(path, "*"));
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    Win32Error error = last_error();
    if (error == k_error_file_not_found) {
      // An empty root has no "." entry; a missing folder is a missing path.
      std::wstring folder = to_wide(path);
      const DWORD attributes = GetFileAttributesW(folder.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::vector<DirectoryEntry>();
      }
      return fail(k_error_path_not_found);
    }
    return fail(error);
  }
  std::vector<DirectoryEntry> entries;
  do {
    std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries.push_back(DirectoryEntry{
        .name = from_wide(name),
        .is_directory = folder,
        .size =
            folder ? 0
                   : ((static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow),
        .last_write_time = ticks_of(found.ftLastWriteTime),
        // dwReserved0 holds the reparse tag; bit 29 marks a name surrogate (a link).
        .is_symbolic_link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                            (found.dwReserved0 & 0x20000000u) != 0});
  } while (FindNextFileW(search, &found));
  Win32Error error = last_error();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return fail(error);
  return entries;
}

Result<std::optional<FileIdentity>, Win32Error> Win32Files::identity(std::string_view path) {
  std::wstring wide = to_wide(path);
  HANDLE handle =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Win32Error error = last_error();
    if (is_not_found(error)) {
      return std::optional<FileIdentity>();
    }
    return fail(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  Win32Error error = last_error();
  CloseHandle(handle);
  if (!ok) return fail(error);
  return std::optional<FileIdentity>(FileIdentity{
      .volume = info.dwVolumeSerialNumber,
      .file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow});
}

bool Win32Files::exists(std::string_view path) {
  std::wstring wide = to_wide(path);
  return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Win32Files::is_regular_file(std::string_view path) {
  // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows links to what they name; no access
  // is asked for, so any file that can be examined can be opened.
  std::wstring wide = to_wide(path);
  HANDLE handle =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return ok && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Result<std::unique_ptr<WritableFile>, Win32Error> Win32Files::create_new(std::string_view path,
                                                                         std::uint32_t share) {
  std::wstring wide = to_wide(path);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, share, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_error());
  return std::unique_ptr<WritableFile>(std::make_unique<Win32WritableFile>(handle, 0));
}

Result<std::unique_ptr<WritableFile>, Win32Error> Win32Files::open_append(std::string_view path,
                                                                          std::uint32_t share) {
  std::wstring wide = to_wide(path);
  HANDLE handle = CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, share, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_error());
  // Appends are for files on a disk, not pipes or devices.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return fail(k_error_not_supported);
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) {
    Win32Error error = last_error();
    CloseHandle(handle);
    return fail(error);
  }
  return std::unique_ptr<WritableFile>(
      std::make_unique<Win32WritableFile>(handle, static_cast<std::uint64_t>(size.QuadPart)));
}

Status<Win32Error> Win32Files::replace_file(std::string_view replaced,
                                            std::string_view replacement) {
  std::wstring to = to_wide(replaced), from = to_wide(replacement);
  if (!ReplaceFileW(to.c_str(), from.c_str(), nullptr, 0, nullptr, nullptr))
    return fail(last_error());
  return {};
}

Status<Win32Error> Win32Files::move_file(std::string_view from, std::string_view to,
                                         bool replace_existing) {
  std::wstring source = to_wide(from), target = to_wide(to);
  DWORD flags = MOVEFILE_WRITE_THROUGH | (replace_existing ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(source.c_str(), target.c_str(), flags)) return fail(last_error());
  return {};
}

Status<Win32Error> Win32Files::delete_file(std::string_view path) {
  std::wstring wide = to_wide(path);
  if (!DeleteFileW(wide.c_str())) return fail(last_error());
  return {};
}

Status<Win32Error> Win32Files::create_directory(std::string_view path) {
  std::wstring wide = to_wide(path);
  if (!CreateDirectoryW(wide.c_str(), nullptr)) return fail(last_error());
  return {};
}

Status<Win32Error> Win32Files::truncate_file(std::string_view path, std::uint64_t size) {
  std::wstring wide = to_wide(path);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_error());
  LARGE_INTEGER current{};
  Win32Error error = k_error_success;
  if (!GetFileSizeEx(handle, &current)) {
    error = last_error();
  } else if (size > static_cast<std::uint64_t>(current.QuadPart)) {
    error = k_error_invalid_parameter;
  } else {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
      error = last_error();
    }
  }
  CloseHandle(handle);
  if (error != k_error_success) return fail(error);
  return {};
}

Status<Win32Error> Win32Files::remove_directory(std::string_view path) {
  std::wstring wide = to_wide(path);
  if (!RemoveDirectoryW(wide.c_str())) return fail(last_error());
  return {};
}

}  // namespace zavo::platform::win32
