#include "watch/view_builds.h"

#include "watch/view_upkeep.h"

namespace vexlor::watch {

NodeView NodeViewFor(const ServedNode& node) { return NodeView{ViewPathsFor(node.configHostPath), false, ""}; }

bool RefreshView(NodeView& view, const ServedNode& node, std::vector<std::string>& said) {
  std::string problem;
  bool live = ReadViewState(view.paths, &problem) == ViewState::kLive;
  if (live && !view.live) {
    said.push_back("its emulator runs in a view of " + node.displayDirectory + " (vexwatch --run): menus into " +
                   view.paths.menus);
  } else if (!live && view.live) {
    said.push_back("its emulator no longer runs in a view: menus into " + node.displayDirectory);
  }
  if (!problem.empty() && problem != view.problem) said.push_back(problem);
  view.live = live;
  view.problem = problem;
  return live;
}

BuildCommand BuildFor(const NodeView& view, const ServedNode& node) {
  if (!view.live) return node.build;
  BuildCommand build = node.build;
  build.handed = std::make_shared<const dos::HostFolder>(OpenViewMenus(view.paths));
  build.arguments.insert(build.arguments.begin(),
                         {"--preview", view.paths.menus, "--preview-fd", std::to_string(kHandedDescriptor)});
  return build;
}

std::string MenuFolder(const NodeView& view, const ServedNode& node) {
  return view.live ? view.paths.menus : node.displayDirectory;
}

std::string KeepViewLinks(const NodeView& view, const ServedNode& node) {
  if (!view.live) return "";
  std::string error = KeepViewFolder(view.paths, node.hostDisplayDirectory, ViewForm::kNamespace).error;
  return error.empty() ? "" : "the view's links: " + error;
}

}  // namespace vexlor::watch
