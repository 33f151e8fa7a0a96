// The change lock on Windows: the lock file held open without sharing, so
// that every other open of it fails until it is closed, and marked to be
// deleted when it is: a holder that ends in any way takes it with it.
#include <windows.h>

#include <utility>

#include "dos/change_lock.h"
#include "dos/error.h"
#include "dos/host_error.h"
#include "dos/text_win32.h"

namespace vexlor::dos {
namespace {

// What stands at the lock's name where no lock can be: "" for a file.
std::string NotALock(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a link";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder";
  if (attributes & FILE_ATTRIBUTE_DEVICE) return "a device";
  return "";
}

class HeldLock : public ChangeLock {
 public:
  HeldLock(HostFolder folder, HANDLE handle) : folder_(std::move(folder)), handle_(handle) {}
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() override { CloseHandle(handle_); }

 private:
  HostFolder folder_;
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<ChangeLock> LockChangesOf(HostFolder folder, const std::string& fileName, const std::string& dosPath,
                                          std::chrono::milliseconds wait) {
  const std::string name = ChangeLockName(fileName);
  const std::string lockPath = AbsoluteHostPath(folder.PathOf(name));
  const std::string filePath = AbsoluteHostPath(folder.PathOf(fileName));
  const std::wstring widePath = Widen(folder.PathOf(name));
  int refusals = 0;
  auto tryOnce = [&]() -> LockTry {
    // A link is opened as itself, and refused.
    HANDLE h = CreateFileW(widePath.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION info;
      std::string what = GetFileInformationByHandle(h, &info) ? NotALock(info.dwFileAttributes) : "something";
      if (!what.empty()) {
        CloseHandle(h);
        RaiseAt(kPermissionDenied, "its lock " + lockPath + " is " + what + ", not a file", dosPath, filePath);
      }
      FILE_DISPOSITION_INFO dispose{TRUE};
      if (!SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose)) {
        DWORD err = GetLastError();
        CloseHandle(h);
        RaiseWithSystemWords(err, "its lock " + lockPath + " cannot be taken", dosPath, filePath);
      }
      return {std::make_unique<HeldLock>(std::move(folder), h)};
    }
    // Held (no sharing), or closed by its holder and not yet gone; a name
    // that is no file is refused.
    DWORD err = GetLastError();
    DWORD attributes = GetFileAttributesW(widePath.c_str());
    std::string what = attributes == INVALID_FILE_ATTRIBUTES ? "" : NotALock(attributes);
    if (!what.empty()) RaiseAt(kPermissionDenied, "its lock " + lockPath + " is " + what + ", not a file", dosPath, filePath);
    // Refused with no lock file there: the folder takes no new file, unless
    // a holder's file went between the open and the look (its deletion
    // pending refuses an open too), which trying again tells.
    bool noLockFile = attributes == INVALID_FILE_ATTRIBUTES;
    bool refusedNewFile = noLockFile && (err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT);
    refusals = refusedNewFile ? refusals + 1 : 0;
    if (refusals >= 3) return {};
    if (refusedNewFile || err == ERROR_SHARING_VIOLATION || (err == ERROR_ACCESS_DENIED && !noLockFile)) {
      return {nullptr, true};
    }
    RaiseWithSystemWords(err, "no lock can be made in " + AbsoluteHostPath(folder.hostPath()), dosPath, filePath);
  };
  return TakeWhenFree(tryOnce, wait, lockPath, dosPath, filePath);
}

}  // namespace vexlor::dos
