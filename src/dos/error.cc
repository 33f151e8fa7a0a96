#include "dos/error.h"

#include <cerrno>

namespace vexlor::dos {

void Raise(int code, const std::string& what) { throw DosError(code, what); }

int CodeForErrno(int err, bool missingParent, bool textOpen) {
  switch (err) {
    case ENOENT:
      if (missingParent) return kPathNotFound;
      return textOpen ? kFileNotFound : kPathFileAccess;
    case ENOTDIR:
      return kPathNotFound;
    case EIO:
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return kDiskNotReady;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kPathFileAccess;
  }
}

std::string DescribeCode(int code) {
  switch (code) {
    case kBadFileNameOrNumber: return "bad file name or number";
    case kFileNotFound: return "file not found";
    case kBadFileName: return "bad file name";
    case kDeviceUnavailable: return "drive unavailable";
    case kDiskNotReady: return "drive not ready";
    case kOverflow: return "number out of range";
    case kOutOfMemory: return "out of memory";
    case kDiskFull: return "disk full";
    case kMalformedRecord: return "malformed record";
    case kPermissionDenied: return "permission denied";
    case kPathNotFound: return "path not found";
    default: return "file access error";
  }
}

}  // namespace vexlor::dos
