// Runs one of the built programs for an end-to-end test and collects what
// it prints.
#pragma once

#include <string>
#include <vector>

namespace vexlor::testing {

struct ProgramResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `args` in the folder `cwd` (empty: this one), with
// `input` on its standard input.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = "", const std::string& input = "");

// The program paths given on the test's command line, as NAME=PATH.
const std::string& ProgramPath(const std::string& name);

}  // namespace vexlor::testing
