// vexwatch --run: a node's emulator started in the node's own view of its
// display directory (see view_folder.h), as the user who starts it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "watch/served_node.h"

namespace vexlor::watch {

// The status --run ends with when it cannot start `command` at all (a view
// folder it must not use, a second run for the node, a display directory it
// cannot read). COMMAND's own status is passed on as it is; a COMMAND ended
// by a signal gives 128 + its number, one that cannot be run 127 (not found)
// or 126, as a shell gives.
inline constexpr int kRunRefused = 2;

// Makes the view (its folder, links and marker), starts `command` inside it
// and waits for it; the command, and every process it started, end before
// the view's lock goes, and when this process ends, however it ends. Where
// the platform makes no views, says so in one line on `log` and runs
// `command` with the shared display directory, so that the service builds
// the node's menus there as it always did; the command still ends with
// this process. A node with a drive view gets no namespace: its emulator
// mounts the view folder itself, which is made where it is missing, and
// `command` runs as it is, ending with this process.
int RunInView(const ServedNode& node, const std::vector<std::string>& command, std::ostream& log);

}  // namespace vexlor::watch
