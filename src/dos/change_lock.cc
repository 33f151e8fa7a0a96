// The lock file's name and words, the same on every platform.
#include "dos/change_lock.h"

#include "dos/ascii.h"

namespace vexlor::dos {

std::string ChangeLockName(std::string_view fileName) {
  std::string name = ".";
  for (char c : fileName) name += AsciiUpper(c);
  return name + ".lock";
}

std::string LockHeldWords(const std::string& lockPath, std::chrono::milliseconds wait) {
  auto tenths = (wait.count() + 50) / 100;
  std::string seconds = std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "");
  return "another program has held its lock " + lockPath + " for " + seconds +
         " s while changing it; try again when that one is done";
}

}  // namespace vexlor::dos
