// Host errors raised as DosError, the same way on every platform: each
// platform gives only its system's code for an error and its own words.
#pragma once

#include <string>

#include "dos/file_system.h"

namespace vexlor::dos {

// An error as the host reports it: errno, or a Win32 error code.
using HostErrorCode = unsigned long;

// The platform's part: the DOS code of a host error, from the one table of
// each platform (host_error_posix.cc, host_error_win32.cc), and the
// system's words for it. `missingParent` is set when a folder on the way is
// missing; `textOpen` for a missing file opened as text, the one case where
// a missing file means "file not found".
int DosCodeFor(HostErrorCode err, bool missingParent, bool textOpen);
std::string SystemWords(HostErrorCode err);

// The system's words for `err`, first letter small, where `code` alone says
// too little (75, 71); empty otherwise.
std::string HostReason(int code, HostErrorCode err);

// `reason`, with `why` in brackets after it when there is one.
std::string WithWhy(const std::string& reason, const std::string& why);

// `hostPath` may be empty: whoever reports the failure then maps the DOS
// path again.
[[noreturn]] void RaiseHostError(HostErrorCode err, const std::string& dosPath, const std::string& hostPath = {},
                                 bool missingParent = false, bool textOpen = false);

// `reason` with the system's words for `err` after it, whatever its code.
[[noreturn]] void RaiseWithSystemWords(HostErrorCode err, const std::string& reason, const std::string& dosPath,
                                       const std::string& hostPath);

// A replacement made whole that cannot take its target's name; `why`, when
// not empty, says what stood in the way.
[[noreturn]] void RaiseNotPutInPlace(int code, const std::string& why, const std::string& dosPath,
                                     const std::string& hostPath);

// No temporary file can be made in `folder` (a host path) for the target.
[[noreturn]] void RaiseNoNewFileIn(HostErrorCode err, const std::string& folder, const std::string& dosPath,
                                   const std::string& hostPath);

}  // namespace vexlor::dos
