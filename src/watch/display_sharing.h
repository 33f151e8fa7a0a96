// Nodes that share a display directory without views: menu files are named
// by level, so a caller there may be shown the menus built for a caller of
// the same level at another node. Said by --check and at the service's start.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "watch/served_node.h"
#include "watch/view_folder.h"

namespace vexlor::watch {

// One warning line per display directory that two or more of `nodes` share
// with no view (no drive view, and `state` of kNone: never run under
// --run), naming them and the mend; none where every node has its own
// display directory or view.
std::vector<std::string> SharedDisplayWarnings(const std::vector<ServedNode>& nodes,
                                               const std::function<ViewState(const ServedNode&)>& state,
                                               bool viewsSupported);

}  // namespace vexlor::watch
