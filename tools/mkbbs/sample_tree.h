// The sample host tree that mkbbs writes: conferences, file areas and users
// made from a seed, so the same options always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostfiles/hostfiles.h"

namespace vexlor::mkbbs {

// How names are chosen. `kRealistic` starts with a hand-made board and goes
// on with made-up names; the others are adversarial patterns for listing
// order: all names equal, already ascending, descending, or random bytes.
// `kFamilies` is a large board's naming: families of names that share 16 to
// 30 leading bytes ("Games - Arcade ...", "Games - Puzzle ..."), some
// indented with blanks, mixed case and code page 850 letters.
// `kSharedPrefix` gives 40-byte names alike but for their last three bytes,
// in shuffled order.
enum class NamePattern { kRealistic, kRandom, kEqual, kSorted, kReverse, kFamilies, kSharedPrefix };

struct TreeOptions {
  size_t conferences = 30;
  size_t areas = 40;
  size_t users = 6;
  uint64_t seed = 1;
  NamePattern names = NamePattern::kRealistic;
};

struct User {
  int16_t level = 0;  // the level the host gives this user at logon
  hostfiles::UserFlags flags;
};

struct SampleTree {
  std::vector<hostfiles::Conference> conferences;
  std::vector<hostfiles::FileArea> areas;
  std::vector<User> users;  // user 1 first
};

SampleTree MakeSampleTree(const TreeOptions& options);

// The user numbers of the callers at nodes 1 to `nodes`: node 1 `caller`;
// node 2 the first other user of the caller's level (`level`, as the node
// file gives it) whose grants list other entries at that level, so the two
// nodes' menus differ; nodes 3 on users 1, 2, ... in turn. Empty when node
// 2 needs a caller and the tree has no such user.
std::vector<int64_t> NodeCallers(const SampleTree& tree, int64_t caller, double level, size_t nodes);

// splitmix64: small, fast, and the same on every platform and library.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // A value in [0, bound); bound must not be 0.
  uint64_t Below(uint64_t bound) { return Next() % bound; }

 private:
  uint64_t state_;
};

}  // namespace vexlor::mkbbs
