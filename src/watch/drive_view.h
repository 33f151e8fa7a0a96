// A node's drive view: where no namespace can be made (Windows, a Linux
// that refuses user namespaces), each node still gets its own menus by a
// drive of its own. The display directory is on a drive letter that the
// record uses for nothing else, at its root (the record's display directory
// D:\, which the builder completes to D:\DISPLAY), and each node's emulator
// mounts that drive from the node's view folder CONFIG.view, whose
// display/ is then the display directory: the node's own menus, and what
// the service keeps there of the shared folder's other files (see
// view_upkeep.h). Nothing of the DOS paths changes.
#pragma once

#include <string>

#include "watch/served_node.h"

namespace vexlor::watch {

// Why `node` cannot have a drive view, in a line naming its configuration
// and what to change; empty when it can.
std::string DriveViewProblem(const ServedNode& node);

// The line of the node's emulator configuration ([autoexec]) that mounts
// the display directory's drive from the view folder, in the form of
// DOSBox's mount: the folder in double quotes, between which everything is
// taken as it stands (blanks, backslashes, < > |), and each "%" doubled,
// since the autoexec is run as a batch. Empty, with `error` set, where no
// such line can name the folder (a double quote, a control byte).
std::string DriveMountLine(const ServedNode& node, std::string& error);

}  // namespace vexlor::watch
