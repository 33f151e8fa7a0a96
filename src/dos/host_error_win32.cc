// Win32 error codes as host errors.
#include "dos/host_error_win32.h"

#include "dos/error.h"
#include "dos/text_win32.h"

namespace vexlor::dos {

int DosCodeFor(HostErrorCode err, bool missingParent, bool textOpen) {
  return CodeForWindowsError(err, missingParent, textOpen);
}

std::string SystemWords(HostErrorCode err) { return SystemMessage(static_cast<DWORD>(err)); }

void RaiseOpenFailure(DWORD err, const std::string& dosPath, const ResolvedPath& p, bool textOpen) {
  bool notFound = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
  if (notFound && !p.parentExists) {
    RaiseAt(kPathNotFound, DescribeMissingFolder(dosPath, p), dosPath, AbsoluteHostPath(p.hostPath));
  }
  RaiseHostError(err, dosPath, p.hostPath, false, textOpen);
}

}  // namespace vexlor::dos
