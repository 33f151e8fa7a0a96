// Files of this host read by position, through POSIX calls.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "dos/file_system.h"

namespace vexlor::dos {

// Takes over the open descriptor `fd`, whose status at the open is
// `opened`. With `mapRecords`, ReadRecords on a large regular file reads
// through a memory map of it; everything else is read by pread.
std::unique_ptr<InputFile> MakeHostInputFile(int fd, std::string dosPath, bool mapRecords, const struct stat& opened);

}  // namespace vexlor::dos
