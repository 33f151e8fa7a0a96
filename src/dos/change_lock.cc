// The lock file's name and the wait for it, the same on every platform.
#include "dos/change_lock.h"

#include <algorithm>
#include <thread>

#include "dos/ascii.h"
#include "dos/error.h"

namespace vexlor::dos {

std::string ChangeLockName(std::string_view fileName) {
  std::string name = ".";
  for (char c : fileName) name += AsciiUpper(c);
  return name + ".lock";
}

std::unique_ptr<ChangeLock> TakeWhenFree(const std::function<LockTry()>& tryOnce, std::chrono::milliseconds wait,
                                         const std::string& lockPath, const std::string& dosPath,
                                         const std::string& filePath) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  // A steady clock keeps the wait its length when the system time is set.
  const auto deadline = steady_clock::now() + wait;
  milliseconds pause(1);
  for (;;) {
    LockTry tried = tryOnce();
    if (!tried.held) return std::move(tried.lock);
    auto now = steady_clock::now();
    // Tested only after a try, so even a wait of 0 makes one attempt.
    if (now >= deadline) {
      // Rounds to tenths of a second and drops a zero tenth: 1250 ms reads as 1.3, 2000 ms as 2.
      auto tenths = (wait.count() + 50) / 100;
      std::string seconds = std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "");
      RaiseAt(kPathFileAccess,
              "another program has held its lock " + lockPath + " for " + seconds +
                  " s while changing it; try again when that one is done",
              dosPath, filePath);
    }
    // The pauses run 1, 2, 4, 8, 16 and then 20 ms. The last is cut to end at the deadline, and
    // one more try follows it before the wait is given up.
    std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, milliseconds(20));
  }
}

}  // namespace vexlor::dos
