// Files of a Windows host read by position, through the Win32 calls.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "dos/file_system.h"

namespace vexlor::dos {

// Takes over the open handle `handle` of `dosPath`: read by position, a run
// of records at a time; no memory map on Windows.
std::unique_ptr<InputFile> MakeHostInputFile(HANDLE handle, std::string dosPath);

}  // namespace vexlor::dos
