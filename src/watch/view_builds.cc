#include "watch/view_builds.h"

namespace vexlor::watch {

NodeView NodeViewFor(const ServedNode& node) { return NodeView{ViewPathsFor(node.configHostPath), false, ""}; }

bool RefreshView(NodeView& view, const ServedNode& node, std::ostream& log) {
  std::string problem;
  bool live = ReadViewState(view.paths, &problem) == ViewState::kLive;
  if (live != view.live) {
    if (live) {
      log << node.label << ": its emulator runs in a view of " << node.displayDirectory
          << " (vexwatch --run): menus into " << view.paths.menus << std::endl;
    } else {
      log << node.label << ": its emulator no longer runs in a view: menus into " << node.displayDirectory
          << std::endl;
    }
  }
  if (!problem.empty() && problem != view.problem) log << node.label << ": " << problem << std::endl;
  view.live = live;
  view.problem = problem;
  return live;
}

BuildCommand BuildFor(const NodeView& view, const ServedNode& node) {
  if (!view.live) return node.build;
  BuildCommand build = node.build;
  build.arguments.insert(build.arguments.begin(), {"--preview", view.paths.menus});
  return build;
}

std::string MenuFolder(const NodeView& view, const ServedNode& node) {
  return view.live ? view.paths.menus : node.displayDirectory;
}

void KeepViewLinks(const NodeView& view, const ServedNode& node, std::ostream& log) {
  if (!view.live) return;
  LinkUpkeep upkeep = UpdateViewLinks(view.paths, node.hostDisplayDirectory);
  if (!upkeep.error.empty()) log << node.label << ": the view's links: " << upkeep.error << std::endl;
}

}  // namespace vexlor::watch
