// A node's own view of the display directory. Menu files are named by level,
// so nodes that share a display directory would show each other's callers
// the menus of the same level. A node whose emulator runs under
// `vexwatch --run` sees, at the display directory's path, a folder of its
// own instead: its own menus, and a link to every other file of the shared
// display directory. Everything about it follows from the configuration's
// host path:
//
//   CONFIG.view/display/   the node's own display folder, bound over the
//                          display directory in the view
//   CONFIG.view/shared/    empty; in the view the shared display directory
//                          is bound here, and the links point into it
//   CONFIG.view/run.lock   a live `vexwatch --run` holds a lock on it
//   CONFIG.view/display.lst  what the service made in display/ that is no
//                          link (a drive view's on Windows, see view_upkeep.h)
//
// The service builds such a node's menus into display/ while the lock is
// held, and keeps its links current. A node with no live run is served as
// if it had no view, unless it has a drive view: its emulator mounts the
// view folder itself as the display directory's drive, so the service
// builds its menus into display/ and keeps the folder current always.
#pragma once

#include <string>

#include "dos/host_folder.h"

namespace vexlor::watch {

inline constexpr char kViewSuffix[] = ".view";
inline constexpr char kViewMenusName[] = "display";
inline constexpr char kViewSharedName[] = "shared";
inline constexpr char kViewMarkerName[] = "run.lock";
inline constexpr char kViewRecordName[] = "display.lst";
// Between the names of a host path, as the platform writes it: a drive
// view's folder is named in the emulator's configuration as it is here.
#ifdef _WIN32
inline constexpr char kHostSeparator = '\\';
#else
inline constexpr char kHostSeparator = '/';
#endif

struct ViewPaths {
  std::string folder;   // CONFIG.view
  std::string menus;    // CONFIG.view/display
  std::string shared;   // CONFIG.view/shared
  std::string marker;   // CONFIG.view/run.lock
  std::string record;   // CONFIG.view/display.lst
};

ViewPaths ViewPathsFor(const std::string& configHostPath);

enum class ViewState {
  kNone,   // no view folder: the node has never run under --run
  kIdle,   // a view folder, but no --run holds it now
  kLive,   // its emulator runs in the view now
};

// What the view folder says now. A folder or marker that is a link, or not
// what it should be, counts as no view, and `problem` says why.
ViewState ReadViewState(const ViewPaths& view, std::string* problem = nullptr);

// The view's own folder (CONFIG.view/display), opened through the view
// folder with no link followed at either name: the folder a build for the
// view writes into, whatever is swapped in at those paths later. Raises
// DosError saying what stands there instead.
dos::HostFolder OpenViewMenus(const ViewPaths& view);

// Whether this platform makes views at all (the service says so when not).
bool ViewsSupported();

}  // namespace vexlor::watch
