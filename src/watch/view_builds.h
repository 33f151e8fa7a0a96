// The service's side of a node's view (see view_folder.h): while the node's
// emulator runs under `vexwatch --run`, its menus are built into the view's
// own folder, and that folder's links follow the shared display directory.
// A node with no live run is built for exactly as without views.
#pragma once

#include <ostream>
#include <string>

#include "watch/child_runner.h"
#include "watch/served_node.h"
#include "watch/view_folder.h"

namespace vexlor::watch {

struct NodeView {
  ViewPaths paths;
  bool live = false;    // as last looked at
  std::string problem;  // what was wrong with the view folder then
};

NodeView NodeViewFor(const ServedNode& node);

// Looks at the view again and returns whether the node's emulator runs in
// it now; a change is logged, and so is a view folder that cannot be used.
bool RefreshView(NodeView& view, const ServedNode& node, std::ostream& log);

// The build that serves the node now: the configured one, or with a live
// view `vexlor --preview` into the view's own folder.
BuildCommand BuildFor(const NodeView& view, const ServedNode& node);

// The DOS path of the folder the node's menus are written to now.
std::string MenuFolder(const NodeView& view, const ServedNode& node);

// Brings a live view's links up to date; a failure is logged.
void KeepViewLinks(const NodeView& view, const ServedNode& node, std::ostream& log);

}  // namespace vexlor::watch
