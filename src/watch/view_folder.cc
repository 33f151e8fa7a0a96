#include "watch/view_folder.h"

namespace vexlor::watch {

ViewPaths ViewPathsFor(const std::string& configHostPath) {
  // As the platform writes host paths: a drive view's folder is named in the
  // emulator's configuration as it is here.
#ifdef _WIN32
  constexpr char kSeparator = '\\';
#else
  constexpr char kSeparator = '/';
#endif
  ViewPaths view;
  view.folder = configHostPath + kViewSuffix;
  view.menus = view.folder + kSeparator + kViewMenusName;
  view.shared = view.folder + kSeparator + kViewSharedName;
  view.marker = view.folder + kSeparator + kViewMarkerName;
  view.record = view.folder + kSeparator + kViewRecordName;
  return view;
}

}  // namespace vexlor::watch
