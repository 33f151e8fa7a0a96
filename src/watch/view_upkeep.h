// The upkeep of a view's own display folder (CONFIG.view/display, see
// view_folder.h): beside the node's menus it holds an entry for every other
// entry of the shared display directory, current as they are added,
// changed, replaced and removed there, so that the node's emulator sees
// the shared files, the sysop's changes included, and its own menus.
//
// What the folder holds is outside input: what runs in the emulator can
// write it. So the upkeep never follows a link there, and never replaces or
// removes an entry it did not make; an entry it did not make (the node's
// menus, a file the host made, a link planted there) hides the shared entry
// of that name, in any case, as the node's own. What it made it knows by
// the entry itself:
//   a link         one pointing at NAME in the folder the view's links
//                  point into (the shared display directory, or the view's
//                  shared/ that a namespace binds it at), named NAME;
//   a hard link    a file whose file id is the one recorded when it was
//                  made (CONFIG.view/display.lst), or the shared file's own;
//   a copy         a file whose file id is the one recorded when it was
//                  made, beside the stamp of the shared file it copied.
#pragma once

#include <string>
#include <vector>

#include "watch/view_folder.h"

namespace vexlor::watch {

// How the view is seen, and so what stands for a shared entry in it.
enum class ViewForm {
  // The emulator runs in a namespace that binds the shared display
  // directory at CONFIG.view/shared: a link to shared/NAME (Linux only).
  kNamespace,
  // The emulator mounts the view folder as the display directory's drive:
  // a link to the shared entry on Linux; on Windows a hard link to a shared
  // file where the file system makes one, a copy of it otherwise (folders
  // and links in the shared display directory are not carried).
  kDrive,
};

struct ViewUpkeep {
  int added = 0;
  int renewed = 0;  // put there again: another link, or the file replaced or changed in the shared folder
  int removed = 0;
  std::string error;   // empty when the folder was brought up to date
  bool retry = false;  // what stood in the way may pass by itself (a file held open): look again soon
};

// Brings the view's own folder up to date with the shared display
// directory at `sharedHostPath` (entries whose names start with "." left
// out: temporary files, and no DOS names).
ViewUpkeep KeepViewFolder(const ViewPaths& view, const std::string& sharedHostPath, ViewForm form);

// Makes the view folder and its own display folder where they are missing
// (a drive view's, which the emulator mounts before any build), never
// through a link; returns what stands in the way, or nothing.
std::string MakeViewFolders(const ViewPaths& view);

// What the upkeep makes of one entry of the view's folder, told by each
// platform's side from the entry itself.
enum class OwnEntry {
  kForeign,  // not made by the upkeep: left alone, and it hides the shared entry of its name
  kCurrent,  // made by the upkeep, and still what the shared entry of its name wants
  kStale,    // made by the upkeep, and to be made again if the shared entry is still wanted
};

struct UpkeepStep {
  enum Kind { kRemove, kRenew, kAdd } kind;
  std::string name;
};

// The steps that bring the folder up to date, removals first: `own` is the
// folder's entries as told, `shared` the names of the shared entries that
// may stand in it. A shared name is wanted unless it starts with "." or an
// entry not made by the upkeep has it, in any case.
std::vector<UpkeepStep> PlanUpkeep(const std::vector<std::pair<std::string, OwnEntry>>& own,
                                   const std::vector<std::string>& shared);

}  // namespace vexlor::watch
