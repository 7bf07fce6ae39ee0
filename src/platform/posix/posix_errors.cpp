#include "platform/posix/posix_errors.h"

#include <cerrno>

namespace zavo::platform::posix {

Win32Error win32_from_errno(int error) {
  switch (error) {
    case 0:
      return k_error_success;
    case ENOENT:
      return k_error_file_not_found;
    case ENOTDIR:
      return k_error_path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return k_error_access_denied;
    case EBADF:
      return k_error_invalid_handle;
    case ENOMEM:
      return k_error_not_enough_memory;
    case EBUSY:
    case ETXTBSY:
      return k_error_sharing_violation;
    case EEXIST:
      return k_error_file_exists;
    case EINVAL:
      return k_error_invalid_parameter;
    case EPIPE:
      return k_error_broken_pipe;
    case ENOSPC:
    case EDQUOT:
      return k_error_disk_full;
    // Links that lead round in a circle, or too deep: the name cannot be resolved.
    case ELOOP:
      return k_error_cant_resolve_filename;
    case ENAMETOOLONG:
      return k_error_filename_exceeds_range;
    case ENOTEMPTY:
      return k_error_dir_not_empty;
    case ETIMEDOUT:
      return k_error_timeout;
    // A socket or a device without its driver: nothing a file call can use.
    case ENXIO:
    case ENOSYS:
    case EOPNOTSUPP:
      return k_error_not_supported;
    case ECANCELED:
      return k_error_cancelled;
    default:
      return k_error_gen_failure;
  }
}

}  // namespace zavo::platform::posix
