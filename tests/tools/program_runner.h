// The paths of the built programs an end-to-end test of the tools runs,
// given on the test's command line as NAME=PATH.
#pragma once

#include <string>

#include "program.h"

namespace vexlor::testing {

const std::string& ProgramPath(const std::string& name);

}  // namespace vexlor::testing
