// Runs a built program as a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace vexlor::testing {

struct ProgramResult {
  std::string output;  // standard output
  std::string errors;  // standard error
  int status = -1;     // exit status, or -1 when it did not exit normally
  long peakKiB = 0;    // the child's peak resident size
};

// Starts `program` in `directory` (empty: this one) with `env` added to the
// environment and `input` on its standard input. With `outputFails`, every
// write to its standard output fails (a full disk on Linux, a handle open
// for reading only on Windows).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory = "", const std::vector<std::string>& env = {},
                         const std::string& input = "", bool outputFails = false);

}  // namespace vexlor::testing
