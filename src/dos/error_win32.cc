// Win32 error codes to DOS codes, by the same meanings as the errno table.
#include <windows.h>

#include "dos/error.h"

namespace vexlor::dos {
namespace {
constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, absent from mingw's headers
}  // namespace

// The two flags matter only for ERROR_FILE_NOT_FOUND; every other code maps the same way whatever
// they hold.
int CodeForWindowsError(unsigned long err, bool missingParent, bool textOpen) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      if (missingParent) return kPathNotFound;
      return textOpen ? kFileNotFound : kPathFileAccess;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kPathNotFound;
    // Kept apart from the group below: here the drive does not exist (68), there it exists but
    // does not answer (71).
    case ERROR_INVALID_DRIVE:
      return kDeviceUnavailable;
    // Device failures must be listed to reach 71, a code the trap knows by number. One left to the
    // default would become 75 and print the fatal line.
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_IO_DEVICE:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:
      return kDiskNotReady;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case kDiskQuotaExceeded:
      return kDiskFull;
    case ERROR_ACCESS_DENIED:
    // A file held or locked by another process is reported like one without access rights, as code
    // 70.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return kPermissionDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    default:
      return kPathFileAccess;
  }
}

}  // namespace vexlor::dos
