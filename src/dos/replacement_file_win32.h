// A menu replaced whole on a Windows host, through the Win32 calls: written
// under a fresh name beside the target and put in its place at Commit.
#pragma once

#include <memory>
#include <string>

#include "dos/file_system.h"
#include "dos/host_folder.h"

namespace vexlor::dos {

// Makes the temporary file in `folder` (the host folder `dir`, ending in its
// separator, or empty for this one) for the target `base` there; `path` is
// the target as the DOS path `dosPath` mapped, for messages.
std::unique_ptr<OutputFile> MakeReplacementFile(const ResolvedPath& path, std::string dosPath, HostFolder folder,
                                                const std::string& dir, const std::string& base);

}  // namespace vexlor::dos
