// The DOS side of the handshake: VEXLOR.BAT, which the host's logon runs in
// place of the builder, and the wait program it calls.
#pragma once

#include <string>
#include <string_view>

#include "dos/file_system.h"
#include "watch/handshake_files.h"
#include "watch/served_node.h"

namespace vexlor::watch {

inline constexpr std::string_view kBatchName = "VEXLOR.BAT";
inline constexpr std::string_view kWaitProgramName = "VEXWAIT.COM";

// The 16-bit wait program, assembled by the build.
std::string_view WaitProgram();

// VEXLOR.BAT for `node`, whose wait program lies in DOS folder `dosFolder`;
// lines end in CR LF.
std::string LogonBatch(const ServedNode& node, const std::string& dosFolder,
                       int waitSeconds = kDefaultWaitSeconds);

// Writes VEXLOR.BAT and the wait program into DOS folder `dosFolder`
// (created when missing). Returns an empty text, or a line saying what
// failed.
std::string WriteDosFiles(const ServedNode& node, const std::string& dosFolder, dos::FileSystem& fs,
                          const dos::EnvLookup& env);

}  // namespace vexlor::watch
