// Files named on a program's command line. On Windows they are Windows
// paths, as the shell gives them: a drive letter is the Windows drive, never
// mapped through VEXLOR_DRIVE_X. DOS paths are what records hold and what
// `vexwatch --dos-files` takes, and those map as ever. On Linux a file named
// on the command line is a DOS path like every other, a host path being one.
#pragma once

#include <string>

#include "dos/file_system.h"

namespace vexlor::dos {

// Whether files named on the command line are host paths here (Windows).
#ifdef _WIN32
inline constexpr bool kCommandLineFilesAreHostPaths = true;
#else
inline constexpr bool kCommandLineFilesAreHostPaths = false;
#endif

// The environment that files named on the command line are mapped with:
// `env` without its VEXLOR_DRIVE_X variables where those files are host
// paths, `env` itself elsewhere. A file system made with it opens them.
EnvLookup CommandLineFileEnvironment(EnvLookup env);

// The absolute host path of a file named on the command line. Raises
// DosError as ResolveDosPath does (52, 64, 68).
std::string CommandLineFileHostPath(const std::string& argument, const EnvLookup& env);

}  // namespace vexlor::dos
