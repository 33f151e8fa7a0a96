// errno values as host errors: their DOS codes, their words, and the file
// layer's opens that failed.
#include "dos/host_error_posix.h"

#include <cerrno>
#include <cstring>

#include "dos/error.h"

namespace vexlor::dos {

int DosCodeFor(HostErrorCode err, bool missingParent, bool textOpen) {
  switch (static_cast<int>(err)) {
    case ENOENT:
      // A missing folder outranks textOpen: only when the folder is there does a text open give
      // 53, and other opens give 75.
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

// Copied into a string at once, because a later strerror call may overwrite its buffer.
std::string SystemWords(HostErrorCode err) { return std::strerror(static_cast<int>(err)); }

void RaiseOpenFailure(int err, const std::string& dosPath, const ResolvedPath& p, bool textOpen) {
  // Both special cases bring their own reason, because HostReason gives none for code 76.
  if (err == ENOTDIR) {
    RaiseAt(kPathNotFound, "a name on the way is a file, not a folder", dosPath, AbsoluteHostPath(p.hostPath));
  }
  if (err == ENOENT && !p.parentExists) {
    RaiseAt(kPathNotFound, DescribeMissingFolder(dosPath, p), dosPath, AbsoluteHostPath(p.hostPath));
  }
  // An ENOENT that gets this far has its parent folder, hence the false: the result is 53 for a
  // text open and 75 otherwise.
  RaiseHostError(static_cast<HostErrorCode>(err), dosPath, p.hostPath, false, textOpen);
}

}  // namespace vexlor::dos
