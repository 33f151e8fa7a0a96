/*
 * Decides whether a node's display directory can be mounted as a drive of its own, and builds the
 * emulator's line that mounts it. DriveViewProblem first compares the record's DOS paths, for the
 * drive and the place at its root, and then the host paths. DriveMountLine takes the display
 * directory's drive letter unchecked, so it is meant for a node for which DriveViewProblem
 * returned an empty text. Neither function keeps any state between calls.
 */
#include "watch/drive_view.h"

#include <set>
#include <utility>
#include <vector>

#include "dos/file_system.h"
#include "watch/view_folder.h"

namespace vexlor::watch {
namespace {

// The drive letter as a capital, so d:\DISPLAY and D:\NODE1 compare equal, or 0 for a path without
// one, which callers test as false.
char DriveOf(const std::string& dosPath) {
  if (!dos::HasDriveLetter(dosPath)) return 0;
  char c = dosPath[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Whether host path `path` is `folder` or lies in it; names compared
// case-blind on Windows, as it finds them.
bool Within(std::string path, std::string folder) {
#ifdef _WIN32
  // Both strings are copies, so folding them leaves the caller's paths alone.
  for (std::string* s : {&path, &folder}) {
    for (char& c : *s) c = c == '/' ? '\\' : c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  constexpr char kSeparator = '\\';
#else
  constexpr char kSeparator = '/';
#endif
  while (folder.size() > 1 && folder.back() == kSeparator) folder.pop_back();
  // A common beginning is not enough: /srv/DISPLAY2 is not within /srv/DISPLAY, so a separator
  // must follow. A root folder keeps its own separator, which the last test accepts.
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == kSeparator || folder.back() == kSeparator);
}

}  // namespace

std::string DriveViewProblem(const ServedNode& node) {
  // Searched in this order, so the main directory is the one named when both share the display
  // directory's drive.
  std::vector<std::pair<std::string, std::string>> named = {{"main directory", node.mainDirectory},
                                                            {"node directory", node.nodeDirectory}};
  std::set<char> used;
  for (const auto& [what, path] : named) {
    if (char d = DriveOf(path)) used.insert(d);
  }
  // The letter to suggest: with C: and D: in use the loop ends at E. At most two letters are in
  // `used`, so it gets no further than F.
  char free = 'D';
  while (free < 'Z' && used.count(free)) ++free;
  std::string letter(1, free);
  // Every refusal about the DOS path ends in the same advice; only the reason in front differs.
  auto refused = [&](const std::string& why) {
    return "vexwatch: " + node.label + ": no drive view: " + why +
           "; the node's emulator mounts the display directory's drive from the node's view folder, so the "
           "display directory must be at the root of a drive the record names nothing else on: put the display "
           "files in a folder of their own, map it as drive " + letter + ": (VEXLOR_DRIVE_" + letter + ", and " +
           letter + ": in the host's own configuration), and set the record's display directory to " + letter +
           ":\\ (vexcfg --set display=" + letter + ":\\, which the builder makes " + letter +
           ":\\DISPLAY); or serve the node without --drive-views";
  };
  char drive = DriveOf(node.displayDirectory);
  if (!drive) return refused("the display directory " + node.displayDirectory + " names no drive");
  for (const auto& [what, path] : named) {
    if (DriveOf(path) == drive) {
      return refused("the display directory " + node.displayDirectory + " shares drive " + std::string(1, drive) +
                     ": with the " + what + " " + path);
    }
  }
  // The length is tested first, since the index and substr(3) need three characters. What follows
  // the root must be exactly DISPLAY, so E:\BBS\DISPLAY and E:\DISPLAYS both fail.
  if (node.displayDirectory.size() < 3 || (node.displayDirectory[2] != '\\' && node.displayDirectory[2] != '/') ||
      node.displayDirectory.substr(3) != "DISPLAY") {
    return refused("the display directory " + node.displayDirectory + " is not at its drive's root");
  }
  // Within the shared folder the view's links would lead to themselves.
  if (Within(node.configHostPath, node.hostDisplayDirectory)) {
    return "vexwatch: " + node.label + ": no drive view: the configuration lies in its own display directory " +
           node.hostDisplayDirectory + ", beside which its view would be kept; keep it in another folder";
  }
  return "";
}

// `error` is set only on failure and otherwise left as it was.
std::string DriveMountLine(const ServedNode& node, std::string& error) {
  std::string folder = ViewPathsFor(node.configHostPath).folder;
  std::string quoted;
  for (char c : folder) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and a name with
    // accented letters would be refused as holding control characters.
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      error = "vexwatch: " + node.label + ": the view folder " + folder +
              " holds a double quote or a control character, which no mount line of the emulator can name; "
              "keep the configuration in another folder";
      return "";
    }
    quoted += c;
    if (c == '%') quoted += c;
  }
  return "mount " + std::string(1, DriveOf(node.displayDirectory)) + " \"" + quoted + "\"";
}

}  // namespace vexlor::watch
