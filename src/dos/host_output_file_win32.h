// Files of a Windows host written from offset 0, through the Win32 calls.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "dos/file_system.h"

namespace vexlor::dos {

// Writes all of `bytes` where the handle's position is; a failure is raised
// for `dosPath` (mapped to `hostPath`).
void WriteAll(HANDLE handle, std::string_view bytes, const std::string& dosPath, const std::string& hostPath);

// Takes over the open handle `handle`, written from where it stands.
std::unique_ptr<OutputFile> MakeHostOutputFile(HANDLE handle, std::string dosPath, std::string hostPath);

}  // namespace vexlor::dos
