/*
 * Words one warning from the first node or display folder that root does not own; later folders go
 * unnamed.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "watch/root_warning.h"

namespace vexlor::watch {

std::string RootOverOthersWarning(const std::vector<ServedNode>& nodes) {
  if (geteuid() != 0) return "";
  for (const ServedNode& node : nodes) {
    for (const std::string& folder : {node.hostNodeDirectory, node.hostDisplayDirectory}) {
      struct stat st;
      // A folder that cannot be looked at is passed over, not warned about.
      if (stat(folder.c_str(), &st) != 0 || st.st_uid == 0) continue;
      const passwd* user = getpwuid(st.st_uid);
      // A uid without an account is shown alone: "(uid 1001)", not "board (uid 1001)".
      std::string owner = (user ? std::string(user->pw_name) + " " : "") + "(uid " + std::to_string(st.st_uid) + ")";
      return "vexwatch: warning: running as root over folders owned by " + owner + ", such as " + folder +
             ": the menus and flags are made as root's; run vexwatch as that user (User= in its unit)";
    }
  }
  return "";
}

}  // namespace vexlor::watch
