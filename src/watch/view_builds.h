// The service's side of a node's view (see view_folder.h): while the node's
// emulator runs under `vexwatch --run`, or always for a node with a drive
// view (see drive_view.h), its menus are built into the view's own folder,
// and that folder is kept holding the shared display directory's other
// entries (see view_upkeep.h). A node with neither is built for exactly as
// without views.
#pragma once

#include <string>
#include <vector>

#include "watch/child_runner.h"
#include "watch/served_node.h"
#include "watch/view_folder.h"
#include "watch/view_upkeep.h"

namespace vexlor::watch {

struct NodeView {
  ViewPaths paths;
  bool drive = false;   // a drive view: its emulator mounts the view folder itself
  bool live = false;    // a namespace's view in use, as last looked at
  std::string problem;  // what was wrong with the view folder then
  // Whether the node's menus go into the view's own folder.
  bool Own() const { return drive || live; }
};

NodeView NodeViewFor(const ServedNode& node);

// Looks at the view again and returns whether the node's emulator runs in
// a namespace's view now; `said` gets a line for the log when that
// changed, and when the view folder cannot be used.
bool RefreshView(NodeView& view, const ServedNode& node, std::vector<std::string>& said);

// The build that serves the node now: the configured one, or for a view of
// its own `vexlor --preview` into the view's own folder, which the build is
// handed open (see OpenViewMenus). Raises DosError when that folder cannot
// be opened so.
BuildCommand BuildFor(const NodeView& view, const ServedNode& node);

// The host folder the node's menus are written to now.
std::string MenuFolder(const NodeView& view, const ServedNode& node);

// Brings the view's own folder up to date, in the form the view is seen in
// now (none for a node without a view of its own): its `error` is a line
// saying what failed, or empty.
ViewUpkeep KeepViewFolder(const NodeView& view, const ServedNode& node);

}  // namespace vexlor::watch
