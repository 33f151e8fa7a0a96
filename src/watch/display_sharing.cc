/*
 * Finds nodes that build into the same host directory with no view to keep them apart, and words
 * one warning for each such directory. Nodes are grouped by directory first, and groups of two or
 * more then go to SharingWarning.
 */
#include "watch/display_sharing.h"

#include <map>

namespace vexlor::watch {

std::string SharingWarning(const std::vector<const ServedNode*>& group, bool viewsSupported) {
  std::string names;
  for (size_t i = 0; i < group.size(); ++i) {
    // Two labels give "N1 and N2", three give "N1, N2 and N3".
    names += (i == 0 ? "" : i + 1 == group.size() ? " and " : ", ") + group[i]->label;
  }
  std::string line = "warning: " + names + " share the display directory " + group[0]->displayDirectory + " (" +
                     group[0]->hostDisplayDirectory +
                     ") without views: a caller may be shown the menus built for a caller of the same level at "
                     "another node; ";
  line += viewsSupported ? "start each node's emulator with vexwatch --run CONFIG -- COMMAND, give the nodes "
                           "drive views (--drive-views; man vexwatch), or give each node its own display directory"
                         : "give the nodes drive views (--drive-views; man vexwatch), or give each node its own "
                           "display directory";
  return line;
}

std::vector<std::string> SharedDisplayWarnings(const std::vector<ServedNode>& nodes,
                                               const std::function<ViewState(const ServedNode&)>& state,
                                               bool viewsSupported) {
  // The map is sorted by path, so order keeps the directories as first met and the warnings follow
  // the order of the nodes. The pointers refer into nodes and are used only during this call.
  std::map<std::string, std::vector<const ServedNode*>> withoutViews;
  std::vector<std::string> order;
  for (const ServedNode& node : nodes) {
    // Skipped nodes do not count towards a group, so one node left alone in a directory gives no
    // warning.
    if (node.driveView || state(node) == ViewState::kLive) continue;
    auto& group = withoutViews[node.hostDisplayDirectory];
    if (group.empty()) order.push_back(node.hostDisplayDirectory);
    group.push_back(&node);
  }
  std::vector<std::string> lines;
  for (const std::string& key : order) {
    const auto& group = withoutViews[key];
    if (group.size() >= 2) lines.push_back("vexwatch: " + SharingWarning(group, viewsSupported));
  }
  return lines;
}

}  // namespace vexlor::watch
