// The board's user on a POSIX host: the owner of the nodes' folders, whose
// rights a root-started process takes with setgroups, setresgid and
// setresuid, and then checks it cannot take back.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "watch/board_user.h"

namespace vexlor::watch {
namespace {

std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return (user ? std::string(user->pw_name) + " " : "") + "(uid " + std::to_string(uid) + ")";
}

// Whether uid 0 here is the host's root: in a user namespace whose uid 0
// stands for an ordinary user outside (unshare --map-root-user, a rootless
// container) root has that user's rights, and a board that user owns is
// seen here as root's. Unreadable, it is taken for the host's.
bool HostRoot() {
  std::ifstream map("/proc/self/uid_map");
  for (unsigned long inside, outside, count; map >> inside >> outside >> count;) {
    if (inside == 0 && count > 0) return outside == 0;
  }
  return true;
}

struct Owned {
  std::string folder;
  std::string what;  // "node directory", "display directory"
  uid_t uid;
  gid_t gid;
};

// The node's folders that are there now, with their owners.
std::vector<Owned> FoldersOf(const ServedNode& node) {
  std::vector<Owned> found;
  for (const auto& [folder, what] : {std::pair{node.hostNodeDirectory, "node directory"},
                                     std::pair{node.hostDisplayDirectory, "display directory"}}) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) found.push_back({folder, what, st.st_uid, st.st_gid});
  }
  return found;
}

std::string GroupsText() {
  std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  int n = groups.empty() ? 0 : getgroups(static_cast<int>(groups.size()), groups.data());
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (groups[static_cast<size_t>(i)] == getgid()) continue;
    text += (text.empty() ? ", groups " : " ") + std::to_string(groups[static_cast<size_t>(i)]);
  }
  return text;
}

std::string ActsAs() {
  return UserName(geteuid()) + ", gid " + std::to_string(getegid()) + GroupsText();
}

// Takes `uid`'s rights for good, with its own group and groups, or for a
// user the system has no entry of, `folderGid` alone; returns what failed,
// or nothing.
std::string Become(uid_t uid, gid_t folderGid) {
  const passwd* user = getpwuid(uid);
  gid_t gid = user ? user->pw_gid : folderGid;
  if (user) {
    // Its own environment, as su gives it: an emulator keeps its settings
    // in the user's home.
    setenv("HOME", user->pw_dir, 1);
    setenv("USER", user->pw_name, 1);
    setenv("LOGNAME", user->pw_name, 1);
  }
  if (user ? initgroups(user->pw_name, gid) != 0 : setgroups(0, nullptr) != 0) {
    return std::string("setgroups: ") + std::strerror(errno);
  }
  if (setresgid(gid, gid, gid) != 0) return std::string("setresgid: ") + std::strerror(errno);
  if (setresuid(uid, uid, uid) != 0) return std::string("setresuid: ") + std::strerror(errno);
  if (setuid(0) == 0 || seteuid(0) == 0 || geteuid() != uid || getuid() != uid) {
    return "root's rights could still be taken back";
  }
  return "";
}

}  // namespace

BoardUser TakeBoardUser(const std::vector<ServedNode>& nodes, bool take) {
  BoardUser result;
  result.startedAsRoot = geteuid() == 0 && HostRoot();
  if (!result.startedAsRoot) {
    result.lines.push_back("vexwatch: runs as " + ActsAs());
    return result;
  }
  // The board's user owns the first node's folders, or the first node's
  // that has any.
  std::optional<Owned> board;
  for (const ServedNode& node : nodes) {
    std::vector<Owned> folders = FoldersOf(node);
    if (!folders.empty()) {
      board = folders.front();
      break;
    }
  }
  const std::string runAsUser = "run vexwatch as that user (User= in its unit, or su); it never serves as root";
  if (!board) {
    result.stop = true;
    result.lines.push_back("vexwatch: started as root, and no node's folder is there to tell whose board it is: "
                           "make the folders as the emulator's user and " + runAsUser);
    return result;
  }
  if (board->uid == 0) {
    result.stop = true;
    result.lines.push_back("vexwatch: the " + board->what + " " + board->folder +
                           " belongs to root: what runs in the emulator writes the board's folders, so they "
                           "belong to the user the emulator runs as; give the board to that user (chown -R) and " +
                           runAsUser);
    return result;
  }
  for (size_t n = 0; n < nodes.size(); ++n) {
    for (const Owned& folder : FoldersOf(nodes[n])) {
      if (folder.uid == board->uid) continue;
      result.refused.push_back(n);
      result.lines.push_back("vexwatch: " + nodes[n].label + ": refused: its " + folder.what + " " + folder.folder +
                             " belongs to " + UserName(folder.uid) + ", not to " + UserName(board->uid) +
                             ", whose board this is (the owner of " + board->folder +
                             "); give it to that user, or serve it with a vexwatch of its own");
      break;
    }
  }
  if (!take) {
    result.lines.push_back("vexwatch: started as root, it would run as " + UserName(board->uid) +
                           ", the owner of the board's folders");
    return result;
  }
  std::string failed = Become(board->uid, board->gid);
  if (!failed.empty()) {
    result.stop = true;
    result.lines.push_back("vexwatch: cannot take the rights of " + UserName(board->uid) + ", the owner of " +
                           board->folder + " (" + failed + "): " + runAsUser);
    return result;
  }
  result.lines.push_back("vexwatch: started as root, runs as " + ActsAs() + ", the owner of the board's folders");
  return result;
}

}  // namespace vexlor::watch
