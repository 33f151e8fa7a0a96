// vexlor: writes the conference and file-area menus for the caller on line.
#include <iostream>

#include "builder/run.h"

int main(int argc, char** argv) {
  // Seed first: the time of day, before anything else happens.
  auto random = vexlor::builder::MakeClockSeededRandom();
  std::ios::sync_with_stdio(false);
  auto fs = vexlor::dos::MakeHostFileSystem();
  vexlor::builder::BuilderEnvironment env{*fs, std::cout, *random};
  int status = vexlor::builder::RunBuilder(std::vector<std::string>(argv + 1, argv + argc), env);
  std::cout.flush();
  return status;
}
