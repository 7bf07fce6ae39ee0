/*
 * Turns result codes into English text from a fixed table, with an optional detail that other code
 * has noted for the same code. Details are noted under a Win32 code but stored under its HRESULT
 * form, the form lookups use, so both sides meet on one key. The map of details is shared by the
 * whole process and guarded by a mutex; a detail has to be noted before the message is asked for
 * to appear in it.
 */
#include <array>
#include <map>
#include <mutex>
#include <utility>

#include "platform/errors.h"
#include "platform/posix/posix_errors.h"

namespace zavo::platform {
namespace {

// The English system messages of the codes this system meets, so texts read as on Windows.
constexpr std::pair<HResult, const char*> k_messages[] = {
    {0x80070002u, "The system cannot find the file specified."},
    {0x80070003u, "The system cannot find the path specified."},
    {0x80070005u, "Access is denied."},
    {0x80070006u, "The handle is invalid."},
    {0x80070008u, "Not enough memory resources are available to process this command."},
    {0x80070020u,
     "The process cannot access the file because it is being used by another process."},
    {0x80070021u,
     "The process cannot access the file because another process has locked a portion of the "
     "file."},
    {0x80070026u, "Reached the end of the file."},
    {0x80070032u, "The request is not supported."},
    {0x80070050u, "The file exists."},
    {0x80070057u, "The parameter is incorrect."},
    {0x8007006Du, "The pipe has been ended."},
    {0x80070070u, "There is not enough space on the disk."},
    {0x8007007Au, "The data area passed to a system call is too small."},
    {0x8007007Bu, "The filename, directory name, or volume label syntax is incorrect."},
    {0x8007007Fu, "The specified procedure could not be found."},
    {0x80070091u, "The directory is not empty."},
    {0x800700A1u, "The specified path is invalid."},
    {0x800700B7u, "Cannot create a file when that file already exists."},
    {0x800700CEu, "The filename or extension is too long."},
    {0x800700DFu, "The file size exceeds the limit allowed and cannot be saved."},
    {0x800700EAu, "More data is available."},
    {0x80070102u, "The wait operation timed out."},
    {0x80070103u, "No more data is available."},
    {0x8007010Bu, "The directory name is invalid."},
    {0x80070120u, "Attempt to release mutex not owned by caller."},
    {0x80070490u, "Element not found."},
    {0x8007051Bu, "This security ID may not be assigned as the owner of this object."},
    {0x80070497u, "Unable to remove the file to be replaced."},
    {0x80070498u,
     "The replacement file could not be renamed. If lpBackupFileName was specified, the replaced "
     "and replacement files retain their original file names. Otherwise, the replaced file no "
     "longer exists and the replacement file exists under its original name."},
    {0x80070499u,
     "The replacement file could not be moved. The replacement file still exists under its "
     "original name; however, it has inherited the file streams and attributes from the file it is "
     "replacing. The file to be replaced still exists with a different name."},
    {0x800704C7u, "The operation was canceled by the user."},
    {0x80070578u, "Invalid window handle."},
    {0x80070582u, "Class already exists."},
    {0x800705B4u, "This operation returned because the timeout period expired."},
    {0x80070718u, "Not enough quota is available to process this command."},
    {0x80070781u, "The name of the file cannot be resolved by the system."},
    {0x80004001u, "Not implemented"},
    {0x80004005u, "Unspecified error"},
    {0x80070001u, "Incorrect function."},
    {0x8007001Fu, "A device attached to the system is not functioning."},
};

// Guards g_details; the message table is constant and is read without it.
std::mutex g_details_mutex;
// Holds at most one detail per code. Reading a message leaves its detail in place, so later
// messages for that code carry it too.
std::map<HResult, std::string> g_details;

}  // namespace

namespace posix {

// Win32 code 2 is stored as 0x80070002; with the detail "a.txt" its message then reads "The system
// cannot find the file specified. a.txt".
void note_error_detail(Win32Error code, std::string detail) {
  std::lock_guard<std::mutex> held(g_details_mutex);
  // Assignment rather than insertion, so a newer detail replaces the older one for the same code.
  g_details[hresult_from_win32(code)] = std::move(detail);
}

}  // namespace posix

// Empty when the table lacks the code, even if a detail was noted for it: details only extend a
// known text.
std::optional<std::string> system_error_message(HResult code) {
  // Success has no table entry and is answered here, without a detail.
  if (code == 0) return std::string("The operation completed successfully.");
  // The table is not in numeric order (0x8007051B stands before 0x80070497), so it is scanned from
  // the start; a binary search could miss entries.
  for (const auto& [known, text] : k_messages) {
    if (known != code) continue;
    std::string message(text);
    // Held until the return, so the detail cannot be replaced by another thread while it is being
    // appended.
    std::lock_guard<std::mutex> held(g_details_mutex);
    if (auto detail = g_details.find(code); detail != g_details.end()) {
      message += " " + detail->second;
    }
    return message;
  }
  return std::nullopt;
}

}  // namespace zavo::platform
