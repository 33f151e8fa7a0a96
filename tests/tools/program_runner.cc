/*
 * Collects the NAME=PATH arguments that InitGoogleTest leaves behind into one map before the tests
 * run, which then look their programs up by name.
 */
#include "program_runner.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vexlor::testing {
namespace {

std::map<std::string, std::string>& Programs() {
  static std::map<std::string, std::string> programs;
  return programs;
}

}  // namespace

const std::string& ProgramPath(const std::string& name) {
  auto it = Programs().find(name);
  if (it == Programs().end()) throw std::runtime_error("no path given for " + name);
  return it->second;
}

}  // namespace vexlor::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "expected NAME=PATH, got %s\n", argv[i]);
      return 2;
    }
    // Splitting at the first '=' lets a path contain more of them; a NAME given twice keeps its
    // last path.
    vexlor::testing::Programs()[arg.substr(0, eq)] = arg.substr(eq + 1);
  }
  return RUN_ALL_TESTS();
}
