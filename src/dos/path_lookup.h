// The platform part of mapping DOS paths to host paths: where an unmapped
// drive leads, and how components are found on the host's file system.
#pragma once

#include <string>
#include <vector>

#include "dos/file_system.h"

namespace vexlor::dos {

// The host root of drive `letter` (a capital) when `variable` is unset.
std::string UnmappedDriveRoot(char letter, const std::string& variable);

// Finds each of `parts` (DOS bytes, already checked for bad names) from
// `root` on: "" is the current directory, "/" the root.
ResolvedPath LookUpComponents(std::string root, const std::vector<std::string>& parts);

}  // namespace vexlor::dos
