// One run of the menu builder, from command line to menu files.
#pragma once

#include <string>
#include <vector>

#include "builder/colours.h"
#include "builder/console.h"
#include "dos/file_system.h"

namespace vexlor::builder {

enum ExitStatus : int {
  kExitNormal = 0,
  kExitConfigurationRefused = 1,
  kExitTrapped = 2,  // a failure ended the run through the trap
};

// What a run needs from the outside; tests pass their own.
struct BuilderEnvironment {
  dos::FileSystem& fs;
  Console& console;  // the console report, standard output
  UniformRandom& random;
  Console& errors;   // diagnostics and warnings, standard error
  bool terminal = false;  // standard output is a terminal: explanations show texts in UTF-8
  size_t processors = 1;  // those the run may use (ProcessorsAvailable)
  // Opens the files named on the command line (the configuration, the
  // preview folder), where those are host paths; null: `fs` opens them.
  dos::FileSystem* commandLineFs = nullptr;
};

int RunBuilder(const std::vector<std::string>& arguments, BuilderEnvironment& env);

}  // namespace vexlor::builder
