// The Windows file layer's opens that failed, raised as DosError.
#pragma once

#include <windows.h>

#include <string>

#include "dos/file_system.h"
#include "dos/host_error.h"

namespace vexlor::dos {

// An open that failed: a folder missing on the way is named.
[[noreturn]] void RaiseOpenFailure(DWORD err, const std::string& dosPath, const ResolvedPath& p,
                                   bool textOpen = false);

}  // namespace vexlor::dos
