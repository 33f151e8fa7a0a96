// The DOS side of the handshake: VEXLOR.BAT, which the host's logon runs in
// place of the builder, and the wait program it calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
// (created when missing), after checking that DOS can run them there: DOS
// names, a command line DOS takes whole. Returns an empty text, or a line
// saying what failed; `written` gets each file written, as its DOS path and
// host path.
std::string WriteDosFiles(const ServedNode& node, const std::string& dosFolder, dos::FileSystem& fs,
                          const dos::EnvLookup& env, std::vector<std::string>* written = nullptr);

}  // namespace vexlor::watch
