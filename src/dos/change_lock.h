// The lock a program holds while it changes a file: a lock file of its own
// beside the file, taken by the platform's own means and removed when it
// is released.
#pragma once

#include <chrono>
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

// The words of a lock that stayed held for all of `wait`.
std::string LockHeldWords(const std::string& lockPath, std::chrono::milliseconds wait);

}  // namespace vexlor::dos
