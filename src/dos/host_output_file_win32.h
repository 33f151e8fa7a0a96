// Files of a Windows host written from offset 0, through the Win32 calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dos/file_system.h"

namespace vexlor::dos {

// Writes all of `bytes`: at `offset` when it is not negative, else where
// the handle's position is; a failure is raised for `dosPath` (mapped to
// `hostPath`). A write at an offset moves the handle's position too, so a
// file written both ways keeps the position its Write goes on from.
void WriteAll(HANDLE handle, std::string_view bytes, const std::string& dosPath, const std::string& hostPath,
              int64_t offset = -1);

// Takes over the open handle `handle`, written from where it stands.
std::unique_ptr<OutputFile> MakeHostOutputFile(HANDLE handle, std::string dosPath, std::string hostPath);

}  // namespace vexlor::dos
