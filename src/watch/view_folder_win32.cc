// Windows makes no views: every node is served with its display directory
// as it is.
#include "dos/error.h"
#include "watch/view_folder.h"

namespace vexlor::watch {

bool ViewsSupported() { return false; }

ViewState ReadViewState(const ViewPaths&, std::string*) { return ViewState::kNone; }

LinkUpkeep UpdateViewLinks(const ViewPaths&, const std::string&) { return {}; }

dos::HostFolder OpenViewMenus(const ViewPaths& view) {
  dos::RaiseAt(dos::kPathNotFound, "no views on Windows", "", view.menus);
}

}  // namespace vexlor::watch
