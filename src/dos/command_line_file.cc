/*
 * Resolves a command-line file name by the DOS path rules, first hiding the drive variables where
 * such names are host paths.
 */
#include "dos/command_line_file.h"

#include <string_view>
#include <utility>

namespace vexlor::dos {

EnvLookup CommandLineFileEnvironment(EnvLookup env) {
  if (!kCommandLineFilesAreHostPaths) return env;
  return [env = std::move(env)](const std::string& name) {
    // VEXLOR_DRIVE_ and one letter: what a DOS path's drive maps through.
    constexpr std::string_view kDrive = "VEXLOR_DRIVE_";
    // The size check lets only one character follow the prefix: VEXLOR_DRIVE_C reads as unset,
    // VEXLOR_DRIVE_CD still reaches `env`.
    bool drive = name.size() == kDrive.size() + 1 && name.starts_with(kDrive);
    return drive ? std::string() : env(name);
  };
}

std::string CommandLineFileHostPath(const std::string& argument, const EnvLookup& env) {
  return AbsoluteHostPath(ResolveDosPath(argument, CommandLineFileEnvironment(env)).hostPath);
}

}  // namespace vexlor::dos
