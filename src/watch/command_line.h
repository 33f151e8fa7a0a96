// vexwatch's command line.
#pragma once

#include <string>
#include <vector>

namespace vexlor::watch {

enum class Mode { kServe, kCheck, kDosFiles, kHelp, kVersion };

struct Options {
  Mode mode = Mode::kServe;
  std::string dosFolder;             // --dos-files
  std::vector<std::string> configs;  // one per node
};

// Parses the arguments after the program name. On a usage error returns
// false with `error` set.
bool ParseCommandLine(const std::vector<std::string>& arguments, Options& options, std::string& error);

extern const char kUsage[];

}  // namespace vexlor::watch
