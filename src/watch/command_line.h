// vexwatch's command line.
#pragma once

#include <string>
#include <vector>

#include "dos/quoting_hint.h"

namespace vexlor::watch {

enum class Mode { kServe, kCheck, kDosFiles, kRun, kHelp, kVersion };

struct Options {
  Mode mode = Mode::kServe;
  std::string dosFolder;             // --dos-files
  std::vector<std::string> configs;  // one per node
  std::vector<std::string> command;  // --run: the emulator and its arguments
  std::string logFile;               // --log: where the log's lines are also kept
  bool driveViews = false;           // --drive-views: every node given has a drive view
};

// Parses the arguments after the program name. On a usage error returns
// false with `error` set.
bool ParseCommandLine(const std::vector<std::string>& arguments, Options& options, std::string& error);

extern const char kUsage[];

// The hint to quote a DOS path whose backslashes the shell took out.
using dos::UnquotedPathHint;

}  // namespace vexlor::watch
