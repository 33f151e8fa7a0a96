// The change lock on POSIX: flock on the lock file. A crashed holder's lock
// goes with its descriptor; the file it leaves is taken and removed by the
// next holder. The holder removes the file before it lets go, so a waiter
// that opened it meanwhile finds, once it has the lock, that the name no
// longer names what it locked, and opens the name anew.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "dos/change_lock.h"
#include "dos/error.h"
#include "dos/host_error.h"

namespace vexlor::dos {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

class HeldLock : public ChangeLock {
 public:
  HeldLock(HostFolder folder, std::string name, int fd, const struct stat& st)
      : folder_(std::move(folder)), name_(std::move(name)), fd_(fd), st_(st) {}
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() override {
    struct stat now;
    if (fstatat(folder_.descriptor(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st_)) {
      unlinkat(folder_.descriptor(), name_.c_str(), 0);
    }
    close(fd_);
  }

 private:
  HostFolder folder_;
  std::string name_;
  int fd_;
  struct stat st_;
};

}  // namespace

std::unique_ptr<ChangeLock> LockChangesOf(HostFolder folder, const std::string& fileName, const std::string& dosPath,
                                          std::chrono::milliseconds wait) {
  const std::string name = ChangeLockName(fileName);
  const std::string lockPath = AbsoluteHostPath(folder.PathOf(name));
  const std::string filePath = AbsoluteHostPath(folder.PathOf(fileName));
  auto tryOnce = [&]() -> LockTry {
    // Never through a link, never waiting at a FIFO's open.
    int fd = openat(folder.descriptor(), name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0666);
    struct stat st;
    if (fd < 0) {
      int err = errno;
      if (err == ELOOP) RaiseAt(kPermissionDenied, "its lock " + lockPath + " is a link, not a file", dosPath, filePath);
      if (err == EISDIR) RaiseAt(kPermissionDenied, "its lock " + lockPath + " is a folder, not a file", dosPath, filePath);
      bool refusedNewFile = err == EACCES || err == EPERM || err == EROFS;
      if (refusedNewFile && fstatat(folder.descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
      RaiseWithSystemWords(err, "no lock can be made in " + AbsoluteHostPath(folder.hostPath()), dosPath, filePath);
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      RaiseAt(kPermissionDenied, "its lock " + lockPath + " is not a file", dosPath, filePath);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat now;
      if (fstatat(folder.descriptor(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st)) {
        return {std::make_unique<HeldLock>(std::move(folder), name, fd, st)};
      }
      close(fd);  // removed by its holder before it let go: open the name anew
      return {nullptr, true};
    }
    int err = errno;
    close(fd);
    if (err != EWOULDBLOCK && err != EINTR) {
      RaiseWithSystemWords(err, "its lock " + lockPath + " cannot be taken", dosPath, filePath);
    }
    return {nullptr, true};
  };
  return TakeWhenFree(tryOnce, wait, lockPath, dosPath, filePath);
}

}  // namespace vexlor::dos
