// The platform part of mapping DOS paths to host paths: where an unmapped
// drive leads, and how components are found on the host's file system.
#pragma once

#include <string>
#include <vector>

#include "dos/file_system.h"

namespace vexlor::dos {

// The host root of drive `letter` (a capital) when `variable` is unset;
// raises 68 where there is none.
std::string UnmappedDriveRoot(char letter, const std::string& variable, const std::string& dosPath);

// Finds each of `parts` (DOS bytes, already checked for bad names) from
// `resolved.hostPath` on ("" is the current directory, "/" the root) and
// leaves the host path there, with what was missing on the way.
void LookUpComponents(ResolvedPath& resolved, const std::vector<std::string>& parts);

// What a message adds about a path without a drive starting with a separator.
extern const char kRootWords[];

}  // namespace vexlor::dos
