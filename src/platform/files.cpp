#include "platform/files.h"

namespace zavo::platform {

Status<Win32Error> create_directories(Files& files, std::string_view path) {
  auto created = files.create_directory(path);
  if (created || created.error() == k_error_already_exists) return {};
  if (created.error() != k_error_path_not_found && created.error() != k_error_file_not_found) {
    return created;
  }
  auto parent = files.parent(path);
  if (!parent || *parent == path) return created;
  if (auto up = create_directories(files, *parent); !up) return up;
  created = files.create_directory(path);
  if (created || created.error() == k_error_already_exists) return {};
  return created;
}

}  // namespace zavo::platform
