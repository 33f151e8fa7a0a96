// Windows makes no views: every node is served with its display directory
// as it is.
#include "watch/view_folder.h"

namespace vexlor::watch {

bool ViewsSupported() { return false; }

ViewState ReadViewState(const ViewPaths&, std::string*) { return ViewState::kNone; }

LinkUpkeep UpdateViewLinks(const ViewPaths&, const std::string&) { return {}; }

}  // namespace vexlor::watch
