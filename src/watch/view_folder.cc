#include "watch/view_folder.h"

namespace vexlor::watch {

ViewPaths ViewPathsFor(const std::string& configHostPath) {
  ViewPaths view;
  view.folder = configHostPath + kViewSuffix;
  view.menus = view.folder + "/" + kViewMenusName;
  view.shared = view.folder + "/" + kViewSharedName;
  view.marker = view.folder + "/" + kViewMarkerName;
  return view;
}

}  // namespace vexlor::watch
