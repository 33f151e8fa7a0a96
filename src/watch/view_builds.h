// The service's side of a node's view (see view_folder.h): while the node's
// emulator runs under `vexwatch --run`, its menus are built into the view's
// own folder, and that folder's links follow the shared display directory.
// A node with no live run is built for exactly as without views.
#pragma once

#include <string>
#include <vector>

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
// it now; `said` gets a line for the log when that changed, and when the
// view folder cannot be used.
bool RefreshView(NodeView& view, const ServedNode& node, std::vector<std::string>& said);

// The build that serves the node now: the configured one, or with a live
// view `vexlor --preview` into the view's own folder, which the build is
// handed open (see OpenViewMenus). Raises DosError when that folder cannot
// be opened so.
BuildCommand BuildFor(const NodeView& view, const ServedNode& node);

// The DOS path of the folder the node's menus are written to now.
std::string MenuFolder(const NodeView& view, const ServedNode& node);

// Brings a live view's links up to date; returns a line saying what failed,
// or nothing.
std::string KeepViewLinks(const NodeView& view, const ServedNode& node);

}  // namespace vexlor::watch
