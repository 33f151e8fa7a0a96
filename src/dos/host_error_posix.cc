#include "dos/host_error_posix.h"

#include <cerrno>
#include <cstring>

#include "dos/error.h"

namespace vexlor::dos {

int DosCodeFor(HostErrorCode err, bool missingParent, bool textOpen) {
  return CodeForErrno(static_cast<int>(err), missingParent, textOpen);
}

std::string SystemWords(HostErrorCode err) { return std::strerror(static_cast<int>(err)); }

void RaiseOpenFailure(int err, const std::string& dosPath, const ResolvedPath& p, bool textOpen) {
  if (err == ENOTDIR) {
    RaiseAt(kPathNotFound, "a name on the way is a file, not a folder", dosPath, AbsoluteHostPath(p.hostPath));
  }
  if (err == ENOENT && !p.parentExists) {
    RaiseAt(kPathNotFound, DescribeMissingFolder(dosPath, p), dosPath, AbsoluteHostPath(p.hostPath));
  }
  RaiseHostError(static_cast<HostErrorCode>(err), dosPath, p.hostPath, false, textOpen);
}

}  // namespace vexlor::dos
