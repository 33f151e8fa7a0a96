/*
 * Builds a view's paths by joining strings alone, without looking at the disk: NODE1.CFG gives
 * NODE1.CFG.view and, on Linux, NODE1.CFG.view/display.
 */
#include "watch/view_folder.h"

namespace vexlor::watch {

ViewPaths ViewPathsFor(const std::string& configHostPath) {
  ViewPaths view;
  view.folder = configHostPath + kViewSuffix;
  view.menus = view.folder + kHostSeparator + kViewMenusName;
  view.shared = view.folder + kHostSeparator + kViewSharedName;
  view.marker = view.folder + kHostSeparator + kViewMarkerName;
  view.record = view.folder + kHostSeparator + kViewRecordName;
  return view;
}

}  // namespace vexlor::watch
