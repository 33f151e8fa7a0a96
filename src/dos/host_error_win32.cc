// Win32 error codes as host errors.
#include <windows.h>

#include "dos/error.h"
#include "dos/host_error.h"
#include "dos/text_win32.h"

namespace vexlor::dos {

int DosCodeFor(HostErrorCode err, bool missingParent, bool textOpen) {
  return CodeForWindowsError(err, missingParent, textOpen);
}

std::string SystemWords(HostErrorCode err) { return SystemMessage(static_cast<DWORD>(err)); }

}  // namespace vexlor::dos
