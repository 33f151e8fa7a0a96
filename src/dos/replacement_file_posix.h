// A menu replaced whole on this host, through POSIX calls: written beside
// the target and put in its place at Commit, or, where the new bytes are
// the target's own, left as it was.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "dos/file_system.h"
#include "dos/host_folder.h"

namespace vexlor::dos {

// `oldFd` is the target `name` of `folder` opened for reading, or -1 when
// there is none to compare with; `old` its status. `mode` is the new
// file's (the old one's permission bits), or none for a target that is no
// file: the file is then made as any new file is, under this process's
// umask. `path` is the target as the DOS path mapped, for messages.
std::unique_ptr<OutputFile> MakeReplacementFile(ResolvedPath path, std::string dosPath, HostFolder folder,
                                                std::string name, int oldFd, const struct stat& old,
                                                std::optional<mode_t> mode);

}  // namespace vexlor::dos
