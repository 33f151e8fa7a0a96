// Who the service and --run's emulator act as. Whatever runs in the
// emulator can write every folder of the board, so neither acts with more
// rights than the board's owner has: a vexwatch started as root takes the
// rights of the user who owns the configured nodes' folders (supplementary
// groups, group and user, for good) before it serves or starts an
// emulator, and never serves as root. Started as any other user, it is
// that user.
#pragma once

#include <string>
#include <vector>

#include "watch/served_node.h"

namespace vexlor::watch {

struct BoardUser {
  // Nodes refused: their folders belong to another user than the board's.
  std::vector<size_t> refused;
  // One line for each refused node, or the one line saying why nothing may
  // be served; or else the one line saying who this process acts as.
  std::vector<std::string> lines;
  bool stop = false;  // nothing may be served or started
  bool startedAsRoot = false;
};

// Decides, and with `take` takes, the rights this process acts with for
// `nodes`. Without `take` (vexwatch --check) nothing changes, and the lines
// say what a start would do.
BoardUser TakeBoardUser(const std::vector<ServedNode>& nodes, bool take);

}  // namespace vexlor::watch
