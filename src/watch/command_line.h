// vexwatch's command line.
#pragma once

#include <string>
#include <vector>

namespace vexlor::watch {

enum class Mode { kServe, kCheck, kDosFiles, kRun, kHelp, kVersion };

struct Options {
  Mode mode = Mode::kServe;
  std::string dosFolder;             // --dos-files
  std::vector<std::string> configs;  // one per node
  std::vector<std::string> command;  // --run: the emulator and its arguments
  std::string logFile;               // --log: where the log's lines are also kept
};

// Parses the arguments after the program name. On a usage error returns
// false with `error` set.
bool ParseCommandLine(const std::vector<std::string>& arguments, Options& options, std::string& error);

extern const char kUsage[];

// For a DOS path given on the command line with a drive letter and no
// separator after it ("C:VEXLORNODE1"), most likely typed unquoted so that
// the shell took its backslashes: a hint to quote it, else empty.
std::string UnquotedPathHint(const std::string& argument);

}  // namespace vexlor::watch
