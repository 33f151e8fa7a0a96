// The sample boards by name: the one list that the benchmarks, the
// comparison of builds and the profile's training all make their trees
// from, so that what is trained is what is measured.
#pragma once

#include <string>
#include <vector>

namespace vexlor::mkbbs {

struct Preset {
  std::string name;
  std::vector<std::string> options;  // mkbbs options, as on the command line
};

// In a fixed order: the demo's board, then the benchmark's.
const std::vector<Preset>& Presets();

// The preset of that name, or nullptr.
const Preset* FindPreset(const std::string& name);

}  // namespace vexlor::mkbbs
