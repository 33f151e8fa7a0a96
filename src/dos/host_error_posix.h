// Host errors (errno) raised as DosError, with the host's own words where
// the DOS code alone says too little.
#pragma once

#include <string>

#include "dos/file_system.h"

namespace vexlor::dos {

// The host's words for `err` where `code` needs them; empty otherwise.
std::string HostReason(int code, int err);

// `hostPath` may be empty: whoever reports the failure then maps the DOS
// path again.
[[noreturn]] void RaiseErrno(int err, const std::string& dosPath, const std::string& hostPath = {},
                             bool missingParent = false, bool textOpen = false);

// An open that failed: a folder missing on the way is named.
[[noreturn]] void RaiseOpenFailure(int err, const std::string& dosPath, const ResolvedPath& p,
                                   bool textOpen = false);

}  // namespace vexlor::dos
