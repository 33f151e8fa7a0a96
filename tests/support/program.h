// Runs a built program as a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace vexlor::testing {

struct ProgramResult {
  std::string output;  // standard output
  int status = -1;     // exit status, or -1 when it did not exit normally
  long peakKiB = 0;    // the child's peak resident size
};

// Starts `program` in `directory` with `env` added to the environment.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory, const std::vector<std::string>& env = {});

}  // namespace vexlor::testing
