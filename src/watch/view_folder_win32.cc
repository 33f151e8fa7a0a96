// Windows makes no views of its own: no namespace, so no --run holds a
// view, and every node without a drive view is served with its display
// directory as it is. A drive view's folder is kept by view_upkeep_win32.cc.
#include "dos/error.h"
#include "watch/view_folder.h"

namespace vexlor::watch {

bool ViewsSupported() { return false; }

ViewState ReadViewState(const ViewPaths&, std::string*) { return ViewState::kNone; }

// Held without delete sharing, the view folder's own entry is not a link
// and cannot be renamed while its display folder is opened; that one is
// then held the same way for the build (a link at either name refused as
// HostFolder refuses it), and the view folder let go.
dos::HostFolder OpenViewMenus(const ViewPaths& view) {
  dos::HostFolder folder(view.folder, "", dos::FolderLink::kRefuse);
  return dos::HostFolder(view.menus, "", dos::FolderLink::kRefuse);
}

}  // namespace vexlor::watch
