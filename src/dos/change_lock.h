// The lock a program holds while it changes a file: a lock file of its own
// beside the file, taken by the platform's own means and removed when it
// is released.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dos/file_system.h"
#include "dos/host_folder.h"

namespace vexlor::dos {

// ".NAME.lock" for the file NAME, its letters in capitals: every spelling
// of one name on a case-blind board takes the same lock. Never one of our
// temporary names, which a service clears away.
std::string ChangeLockName(std::string_view fileName);

// Takes the lock on changing entry `fileName` of `folder`, which stays held
// with it, waiting at most `wait` while another program holds it. `dosPath`
// names the file in errors. A link, a folder or a FIFO at the lock's name is
// refused, never followed or waited on. Null where the folder takes no new
// file and there is no lock file to take.
std::unique_ptr<ChangeLock> LockChangesOf(HostFolder folder, const std::string& fileName, const std::string& dosPath,
                                          std::chrono::milliseconds wait);

// One try at a lock, for the platform's LockChangesOf: taken, held by
// another (tried again after a pause), or none to be had (neither).
struct LockTry {
  std::unique_ptr<ChangeLock> lock;
  bool held = false;
};

// Tries until the lock is taken or none is to be had, pausing a little
// longer each time another holds it, up to `wait` in all; then raises the
// words of a lock held so long, naming the lock file and the file.
std::unique_ptr<ChangeLock> TakeWhenFree(const std::function<LockTry()>& tryOnce, std::chrono::milliseconds wait,
                                         const std::string& lockPath, const std::string& dosPath,
                                         const std::string& filePath);

}  // namespace vexlor::dos
