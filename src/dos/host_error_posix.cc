#include "dos/host_error_posix.h"

#include <cerrno>
#include <cstring>

#include "dos/error.h"

namespace vexlor::dos {

std::string HostReason(int code, int err) {
  if (code != kPathFileAccess && code != kDiskNotReady) return {};
  std::string words = std::strerror(err);
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return words;
}

void RaiseErrno(int err, const std::string& dosPath, const std::string& hostPath, bool missingParent,
                bool textOpen) {
  int code = CodeForErrno(err, missingParent, textOpen);
  RaiseAt(code, HostReason(code, err), dosPath, hostPath.empty() ? hostPath : AbsoluteHostPath(hostPath));
}

void RaiseOpenFailure(int err, const std::string& dosPath, const ResolvedPath& p, bool textOpen) {
  if (err == ENOTDIR) {
    RaiseAt(kPathNotFound, "a name on the way is a file, not a folder", dosPath, AbsoluteHostPath(p.hostPath));
  }
  if (err == ENOENT && !p.parentExists) {
    RaiseAt(kPathNotFound, DescribeMissingFolder(dosPath, p), dosPath, AbsoluteHostPath(p.hostPath));
  }
  RaiseErrno(err, dosPath, p.hostPath, false, textOpen);
}

}  // namespace vexlor::dos
