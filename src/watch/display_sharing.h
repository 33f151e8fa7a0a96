// Nodes that share a display directory with no live view among them: menu
// files are named by level, so a caller there may be shown the menus built
// for a caller of the same level at another node. Said by --check, and by
// the service when it builds into such a directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "watch/served_node.h"
#include "watch/view_folder.h"

namespace vexlor::watch {

// The warning for `group`, two or more nodes that share one display
// directory and none of which has a drive view or runs in a live view: "warning: ..." naming
// them, the folder and the mend.
std::string SharingWarning(const std::vector<const ServedNode*>& group, bool viewsSupported);

// One line, "vexwatch: " and SharingWarning's, per display directory that
// two or more of `nodes` share with no view (no drive view, and `state`
// other than kLive: never run under --run, or no --run holds the view now);
// none where every node has its own display directory, a drive view or a
// live view.
std::vector<std::string> SharedDisplayWarnings(const std::vector<ServedNode>& nodes,
                                               const std::function<ViewState(const ServedNode&)>& state,
                                               bool viewsSupported);

}  // namespace vexlor::watch
