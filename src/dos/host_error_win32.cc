// Win32 error codes as host errors: their DOS codes, by the same meanings
// as the errno table, their words, and the file layer's opens that failed.
#include "dos/host_error_win32.h"

#include "dos/error.h"
#include "dos/text_win32.h"

namespace vexlor::dos {
namespace {
constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, absent from mingw's headers
}  // namespace

// Both flags matter only for ERROR_FILE_NOT_FOUND; every other error maps by its value alone. A
// missing file opened as text gives kFileNotFound, opened otherwise kPathFileAccess, and with
// missingParent set kPathNotFound either way.
int DosCodeFor(HostErrorCode err, bool missingParent, bool textOpen) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      if (missingParent) return kPathNotFound;
      return textOpen ? kFileNotFound : kPathFileAccess;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kPathNotFound;
    case ERROR_INVALID_DRIVE:
      return kDeviceUnavailable;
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
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return kPermissionDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    // An unlisted error, such as ERROR_TOO_MANY_OPEN_FILES, still gets a code; it is one of those
    // for which HostReason adds the system's words.
    default:
      return kPathFileAccess;
  }
}

std::string SystemWords(HostErrorCode err) { return SystemMessage(static_cast<DWORD>(err)); }

void RaiseOpenFailure(DWORD err, const std::string& dosPath, const ResolvedPath& p, bool textOpen) {
  // Windows may report a missing folder under either code, so both are checked against what the
  // path lookup found.
  bool notFound = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
  if (notFound && !p.parentExists) {
    RaiseAt(kPathNotFound, DescribeMissingFolder(dosPath, p), dosPath, AbsoluteHostPath(p.hostPath));
  }
  // missingParent is false because a not-found error with its parent missing has already been
  // raised above; ERROR_PATH_NOT_FOUND with the parent present still comes through here.
  RaiseHostError(err, dosPath, p.hostPath, false, textOpen);
}

}  // namespace vexlor::dos
