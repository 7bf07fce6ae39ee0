#include "platform/files.h"

namespace zavo::platform {
namespace {

// "Already exists" is success only when what exists is a folder: a file of that name would let
// the caller carry on and fail later with a text about some other path.
Status<Win32Error> existing_folder(Files& files, std::string_view path) {
  auto listed = files.list_directory(path);
  if (!listed &&
      (listed.error() == k_error_path_not_found || listed.error() == k_error_directory)) {
    return fail(k_error_already_exists);
  }
  return {};
}

}  // namespace

Status<Win32Error> create_directories(Files& files, std::string_view path) {
  auto created = files.create_directory(path);
  if (created) return {};
  if (created.error() == k_error_already_exists) return existing_folder(files, path);
  if (created.error() != k_error_path_not_found && created.error() != k_error_file_not_found) {
    return created;
  }
  auto parent = files.parent(path);
  if (!parent || *parent == path) return created;
  if (auto up = create_directories(files, *parent); !up) return up;
  created = files.create_directory(path);
  if (created) return {};
  if (created.error() == k_error_already_exists) return existing_folder(files, path);
  return created;
}

}  // namespace zavo::platform
