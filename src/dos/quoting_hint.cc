#include "dos/quoting_hint.h"

#include "dos/file_system.h"

namespace vexlor::dos {

std::string UnquotedPathHint(std::string_view path, std::string_view prefix, std::string_view example) {
  if (!HasDriveLetter(path) || path.size() < 3 || path[2] == '\\' || path[2] == '/') return "";
  return "no \\ after the drive letter: typed without quotes, the shell takes the backslashes out of a "
         "DOS path; give it in single quotes, as in '" +
         std::string(prefix) + std::string(path.substr(0, 2)) + std::string(example) + "'";
}

}  // namespace vexlor::dos
