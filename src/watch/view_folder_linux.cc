// The view folder on Linux. Its entries are reached only through directory
// descriptors opened without following links: what the display folders
// hold is outside input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/error.h"
#include "watch/scoped_fd.h"
#include "watch/view_folder.h"

namespace vexlor::watch {
namespace {

std::string Reason(int err) { return std::strerror(err); }

}  // namespace

bool ViewsSupported() { return true; }

dos::HostFolder OpenViewMenus(const ViewPaths& view) {
  ScopedFd folder(open(view.folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const std::string& failed = folder.ok() ? view.menus : view.folder;
  // When the view folder did not open, openat is skipped, so errno below still tells why the first
  // open failed.
  ScopedFd own(folder.ok() ? openat(folder.get(), kViewMenusName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
  if (!own.ok()) {
    int err = errno;
    // With O_DIRECTORY and O_NOFOLLOW, a link at the name fails with one of these two codes, as a
    // plain file does with ENOTDIR.
    if (err == ENOTDIR || err == ELOOP) {
      dos::RaiseAt(dos::kPermissionDenied,
                   "not a folder (a link or a file): no build writes through it; remove it, and vexwatch --run "
                   "makes the view again",
                   "", failed);
    }
    dos::RaiseAt(err == ENOENT ? dos::kPathNotFound : dos::kPathFileAccess, Reason(err), "", failed);
  }
  return dos::HostFolder::Adopt(own.release(), view.menus);
}

ViewState ReadViewState(const ViewPaths& view, std::string* problem) {
  // Writes `problem` only when something is wrong; a string the caller passes in keeps its old
  // text otherwise.
  auto say = [&](const std::string& what) {
    if (problem) *problem = what;
  };
  ScopedFd folder(open(view.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.ok()) {
    if (errno == ELOOP || errno == ENOTDIR) {
      say(view.folder + " is not a folder (a link or a file): it is no view");
    } else if (errno != ENOENT) {
      say(view.folder + ": " + Reason(errno));
    }
    return ViewState::kNone;
  }
  // O_NONBLOCK keeps a FIFO in the marker's place from blocking this open until a writer comes;
  // the fstat below then refuses it.
  ScopedFd marker(
      openat(folder.get(), kViewMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!marker.ok()) {
    if (errno != ENOENT) say(view.marker + ": " + Reason(errno));
    return ViewState::kIdle;
  }
  struct stat st;
  if (fstat(marker.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    say(view.marker + " is not a file");
    return ViewState::kIdle;
  }
  // Only tested: the lock of a live run is never taken from it.
  struct flock lock {};
  // A read lock conflicts only with a write lock, the kind --run takes. The zeroed l_start and
  // l_len cover the whole file, and F_OFD_GETLK requires the zeroed l_pid.
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(marker.get(), F_OFD_GETLK, &lock) != 0) {
    say(view.marker + ": " + Reason(errno));
    return ViewState::kIdle;
  }
  // The kernel sets l_type to F_UNLCK when nothing conflicts; otherwise it fills in the
  // conflicting lock, here F_WRLCK from a live run.
  return lock.l_type == F_UNLCK ? ViewState::kIdle : ViewState::kLive;
}

}  // namespace vexlor::watch
