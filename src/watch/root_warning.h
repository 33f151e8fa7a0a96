// Run as root over a board that belongs to another user, the service and
// its builds make every file as root's, and whatever reaches a file through
// a link planted in a node folder does so with root's rights. Said at start.
#pragma once

#include <string>
#include <vector>

#include "watch/served_node.h"

namespace vexlor::watch {

// The warning line when this process runs as root and a node or display
// directory is owned by another user; empty otherwise (always on Windows).
std::string RootOverOthersWarning(const std::vector<ServedNode>& nodes);

}  // namespace vexlor::watch
