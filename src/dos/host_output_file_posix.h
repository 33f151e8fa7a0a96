// Files of this host written from offset 0, through POSIX calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dos/file_system.h"

namespace vexlor::dos {

// Writes all of `bytes`: at `offset` when it is not negative, else where
// the file's position is; a failure is raised for `dosPath` (mapped to
// `hostPath`).
void WriteAll(int fd, std::string_view bytes, const std::string& dosPath, const std::string& hostPath,
              int64_t offset = -1);

// Takes over the open descriptor `fd`, written from where it stands.
std::unique_ptr<OutputFile> MakeHostOutputFile(int fd, std::string dosPath, std::string hostPath);

}  // namespace vexlor::dos
