/*
 * Decides, for one served node, which folder its menus are built into and how the builder is told
 * of it. The NodeView carries the state between calls: RefreshView updates whether the view is
 * live, and the other functions choose by that stored value, so it has to run before them to have
 * them act on the present state.
 */
#include "watch/view_builds.h"

namespace vexlor::watch {

NodeView NodeViewFor(const ServedNode& node) {
  NodeView view;
  view.paths = ViewPathsFor(node.configHostPath);
  view.drive = node.driveView;
  return view;
}

// Appends to `said` only on a change, by comparing with what the last call stored; repeated calls
// in one state add nothing. A problem that clears is stored as empty, so its return is said again.
bool RefreshView(NodeView& view, const ServedNode& node, std::vector<std::string>& said) {
  std::string problem;
  bool live = ReadViewState(view.paths, &problem) == ViewState::kLive;
  // A drive view's menus stay where they are; only its links change form.
  if (live && !view.live) {
    said.push_back(view.drive ? "its emulator runs in a namespace's view of " + node.displayDirectory +
                                    " (vexwatch --run without --drive-views): the links of " + view.paths.menus +
                                    " go through its shared folder while it runs"
                              : "its emulator runs in a view of " + node.displayDirectory +
                                    " (vexwatch --run): menus into " + view.paths.menus);
  } else if (!live && view.live) {
    said.push_back(view.drive ? "its emulator no longer runs in a namespace's view: the links of " +
                                    view.paths.menus + " name the shared folder again"
                              : "its emulator no longer runs in a view: menus into " + node.displayDirectory);
  }
  if (!problem.empty() && problem != view.problem) said.push_back(problem);
  view.live = live;
  view.problem = problem;
  return live;
}

BuildCommand BuildFor(const NodeView& view, const ServedNode& node) {
  if (!view.Own()) return node.build;
  // A drive view's folder taken away is made again; what cannot be is
  // said by the open.
  if (!view.live) MakeViewFolders(view.paths);
  // Works on a copy, so the preview arguments don't pile up in the node's own command from build
  // to build.
  BuildCommand build = node.build;
  build.handed = std::make_shared<const dos::HostFolder>(OpenViewMenus(view.paths));
  // Needs `handed` set first, as the last argument is made from the open folder.
  build.arguments.insert(build.arguments.begin(),
                         {"--preview", view.paths.menus, "--preview-fd", HandedArgument(*build.handed)});
  return build;
}

std::string MenuFolder(const NodeView& view, const ServedNode& node) {
  return view.Own() ? view.paths.menus : node.hostDisplayDirectory;
}

ViewUpkeep KeepViewFolder(const NodeView& view, const ServedNode& node) {
  ViewUpkeep upkeep;
  if (!view.Own()) return upkeep;
  // The emulator of a drive view mounts it: made again where something
  // took it away.
  if (!view.live) upkeep.error = MakeViewFolders(view.paths);
  if (upkeep.error.empty()) {
    upkeep = KeepViewFolder(view.paths, node.hostDisplayDirectory, view.live ? ViewForm::kNamespace : ViewForm::kDrive);
  }
  // Covers both failures, making the folders and keeping them.
  if (!upkeep.error.empty()) upkeep.error = "the view's own folder: " + upkeep.error;
  return upkeep;
}

}  // namespace vexlor::watch
