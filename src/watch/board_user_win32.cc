// Windows has no one user whose rights pass every check: the service is
// the user who signed in and started it, and says so.
#include <windows.h>

#include "dos/text_win32.h"
#include "watch/board_user.h"

namespace vexlor::watch {

BoardUser TakeBoardUser(const std::vector<ServedNode>&, bool) {
  wchar_t name[256];
  DWORD size = 256;
  BoardUser result;
  result.lines.push_back("vexwatch: runs as " + (GetUserNameW(name, &size) ? dos::Narrow(name) : std::string("this user")));
  return result;
}

}  // namespace vexlor::watch
