// What the builder says on standard error: one line per failure or
// refusal, and warnings, each naming what it was doing, the DOS path, the
// host path it maps to, and the cause in plain words.
#pragma once

#include <string>
#include <string_view>

#include "builder/console.h"
#include "config/config_record.h"
#include "dos/file_system.h"

namespace vexlor::builder {

// "vexlor: STEP DOSPATH (HOSTPATH): CAUSE" and LF; empty parts are left out.
std::string DiagnosticLine(std::string_view step, const std::string& dosPath, const std::string& hostPath,
                           const std::string& cause);
// The same, after "vexlor: warning: ".
std::string WarningLine(std::string_view step, const std::string& dosPath, const std::string& hostPath,
                        const std::string& cause);

// "vexlor: debug: TEXT" and LF.
std::string DebugLine(std::string_view text);

// The host path a DOS path maps to now, for a message; empty when it cannot
// be mapped (the cause says why).
std::string HostPathForMessage(dos::FileSystem& fs, const std::string& dosPath);

// Why a configuration file was refused, with the mend: missing, empty, too
// short, or another kind of file.
std::string RefusalCause(const config::ConfigFileRead& read);

}  // namespace vexlor::builder
