// A folder held by a descriptor: every call names an entry relative to it
// (openat, renameat, unlinkat, fstatat), links at those names untouched.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>

#include "dos/error.h"
#include "dos/file_system.h"
#include "dos/host_error.h"
#include "dos/host_folder.h"

namespace vexlor::dos {
namespace {

// Whole seconds and the part below them as one count: 1.5 seconds after 1970 gives 1500000000. The
// cast comes before the product, so the product is taken in 64 bits whatever the width of tv_sec.
int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Callers pass what lstat, or fstatat without following, filled in, so a link gives no stamp here
// instead of the stamp of its target.
std::optional<FileStamp> StampOf(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), Nanoseconds(st.st_mtim),
                   static_cast<int64_t>(st.st_size)};
}

}  // namespace

HostFolder::HostFolder(const std::string& hostPath, const std::string& dosPath, FolderLink link)
    : hostPath_(hostPath) {
  // An empty path is the current folder, but hostPath_ stays empty, so that PathOf gives bare
  // names.
  const char* path = hostPath.empty() ? "." : hostPath.c_str();
  // O_PATH asks for no right to read the folder and gives a descriptor that serves as the base of
  // the *at calls but cannot be read itself; Names opens the folder again for that reason.
  fd_ = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC | (link == FolderLink::kRefuse ? O_NOFOLLOW : 0));
  if (fd_ < 0) {
    int err = errno;
    struct stat st;
    // ENOTDIR comes for a link refused and for a plain file alike, so lstat tells which it was.
    // The error was copied first, as lstat may change errno.
    if (link == FolderLink::kRefuse && (err == ENOTDIR || err == ELOOP) && lstat(path, &st) == 0 &&
        S_ISLNK(st.st_mode)) {
      RaiseAt(kPermissionDenied, "a link, not a folder: nothing is written through a link", dosPath,
              AbsoluteHostPath(hostPath));
    }
    if (err == ENOENT) RaiseAt(kPathNotFound, "no folder " + AbsoluteHostPath(hostPath), dosPath, AbsoluteHostPath(hostPath));
    if (err == ENOTDIR) RaiseAt(kPathNotFound, "not a folder", dosPath, AbsoluteHostPath(hostPath));
    RaiseWithSystemWords(err, "", dosPath, hostPath);
  }
}

HostFolder HostFolder::Adopt(long long handed, const std::string& name, const std::string& dosPath) {
  struct stat st;
  // The range is checked before the cast: 4294967296 cut to an int would be 0, the standard input.
  // The fstat both proves the descriptor open and fills `st` for the folder test below.
  if (handed < 0 || handed > INT_MAX || fstat(static_cast<int>(handed), &st) != 0) {
    RaiseAt(kBadFileNameOrNumber, "descriptor " + std::to_string(handed) + " is not open", dosPath, "");
  }
  if (!S_ISDIR(st.st_mode)) {
    RaiseAt(kBadFileNameOrNumber, "descriptor " + std::to_string(handed) + " is open, but not on a folder", dosPath, "");
  }
  HostFolder folder;
  // Named in messages by the path the system knows it by now.
  char path[4096];
  // readlink ends nothing with a zero and cuts a long path without an error, so a result that
  // fills the buffer may be cut and `name` is used instead.
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(handed)).c_str(), path, sizeof path);
  folder.hostPath_ = n > 0 && n < static_cast<ssize_t>(sizeof path) && path[0] == '/'
                         ? std::string(path, static_cast<size_t>(n))
                         : name;
  // Ownership passes here, after the checks: when one of them raises, the descriptor is left open
  // to whoever handed it over.
  folder.fd_ = static_cast<int>(handed);
  // Held here from now on, and handed to nothing this process starts.
  fcntl(folder.fd_, F_SETFD, FD_CLOEXEC);
  return folder;
}

HostFolder HostFolder::Duplicate() const {
  HostFolder copy;
  copy.hostPath_ = hostPath_;
  // The copy is closed on its own, so either hold may go first. Close-on-exec is set in the same
  // step, leaving no moment when a program started by another thread could inherit it.
  copy.fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy.fd_ < 0) RaiseWithSystemWords(errno, "the folder cannot be held twice", "", hostPath_);
  return copy;
}

// The -1 left behind keeps the destructor of `other` from closing the descriptor that moved here.
HostFolder::HostFolder(HostFolder&& other) noexcept
    : hostPath_(std::move(other.hostPath_)), fd_(std::exchange(other.fd_, -1)) {}

HostFolder& HostFolder::operator=(HostFolder&& other) noexcept {
  // Without this test a move onto itself would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    hostPath_ = std::move(other.hostPath_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HostFolder::~HostFolder() {
  if (fd_ >= 0) close(fd_);
}

std::string HostFolder::PathOf(std::string_view name) const {
  // With the separator added, an empty path would turn "A" into "/A", an entry of the root folder.
  if (hostPath_.empty()) return std::string(name);
  return hostPath_ + (hostPath_.back() == '/' ? "" : "/") + std::string(name);
}

EntryKind HostFolder::Kind(const std::string& name) const {
  struct stat st;
  // Every failure reads as kNone, not just a missing entry.
  if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kNone;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

std::optional<FileStamp> StampAt(const std::string& hostPath) {
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0) return std::nullopt;
  return StampOf(st);
}

std::optional<FileStamp> HostFolder::Stamp(const std::string& name) const {
  struct stat st;
  if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return StampOf(st);
}

std::vector<std::string> HostFolder::Names() const {
  std::vector<std::string> names;
  // Opened through the held descriptor, not by path, so the folder listed is the one held even
  // after a rename; a fresh open also starts at the first entry.
  int listing = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) RaiseWithSystemWords(errno, "the folder cannot be listed", "", hostPath_);
  DIR* dir = fdopendir(listing);
  if (!dir) {
    int err = errno;
    close(listing);
    RaiseWithSystemWords(err, "the folder cannot be listed", "", hostPath_);
  }
  // From fdopendir on, `dir` owns `listing`, and closedir closes both.
  while (dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

// O_EXCL refuses a name that any entry has, even a dangling link; only then is another name drawn.
// Other errors return at once, and after 100 clashes errno is still EEXIST.
int HostFolder::CreateTemporary(std::string_view name, unsigned mode, std::string& temporaryName) const {
  for (int tries = 0; tries < 100; ++tries) {
    temporaryName = TemporaryNameFor(name);
    int fd = openat(fd_, temporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void HostFolder::WriteWhole(const std::string& name, std::string_view bytes) const {
  std::string temp;
  int fd = CreateTemporary(name, 0666, temp);
  if (fd < 0) {
    RaiseWithSystemWords(errno, "no new file can be made in " + AbsoluteHostPath(hostPath_), "", PathOf(name));
  }
  int err = 0;
  // write may take fewer bytes than asked, so the rest goes round again; an interrupted call
  // leaves `err` at 0 and is repeated. Empty `bytes` skip the loop and make an empty file.
  for (std::string_view rest = bytes; !rest.empty() && err == 0;) {
    ssize_t n = write(fd, rest.data(), rest.size());
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) rest.remove_prefix(static_cast<size_t>(n));
  }
  // close can be the first to report a failed write, so it is checked before the rename puts the
  // file in view. The earliest error is the one kept.
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && renameat(fd_, temp.c_str(), fd_, name.c_str()) != 0) err = errno;
  if (err != 0) {
    unlinkat(fd_, temp.c_str(), 0);
    RaiseWithSystemWords(err, "", "", PathOf(name));
  }
}

bool HostFolder::RewriteAs(const std::string& from, const std::string& to, std::string_view bytes) const {
  // O_NONBLOCK makes a FIFO without a reader fail instead of waiting for one. O_TRUNC is left out
  // on purpose of order: the checks below must pass before the content changes.
  int fd = openat(fd_, from.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  // One name only: a file linked in from elsewhere is never written.
  struct stat st;
  bool taken = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
               (st.st_mode & (S_ISUID | S_ISGID)) == 0;
  size_t done = 0;
  while (taken && done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, or the loop could turn for ever.
    taken = n > 0;
    if (taken) done += static_cast<size_t>(n);
  }
  // Without the cut, "OK\r\n" over the 7 bytes of "logon\r\n" would leave "n\r\n" behind it.
  taken = taken && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  if (close(fd) != 0) taken = false;
  return taken && renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
}

bool HostFolder::Rename(const std::string& from, const std::string& to) const {
  if (renameat(fd_, from.c_str(), fd_, to.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  RaiseWithSystemWords(errno, "it cannot be renamed " + to, "", PathOf(from));
}

bool HostFolder::Remove(const std::string& name) const {
  // With flags 0 a folder is not removed but raises.
  if (unlinkat(fd_, name.c_str(), 0) == 0) return true;
  if (errno == ENOENT) return false;
  RaiseWithSystemWords(errno, "it cannot be removed", "", PathOf(name));
}

std::vector<std::string> HostFolder::RemoveStaleTemporaries(std::chrono::system_clock::time_point writtenBefore,
                                                            bool* youngLeft) const {
  std::vector<std::string> removed;
  if (youngLeft) *youngLeft = false;
  // File times count from the same epoch as the system's clock.
  int64_t cutoff = std::chrono::duration_cast<std::chrono::nanoseconds>(writtenBefore.time_since_epoch()).count();
  for (const std::string& name : Names()) {
    if (!IsTemporaryName(name)) continue;
    struct stat st;
    if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // A file written exactly at the cutoff counts as young: with a cutoff of 5000000000,
    // 4999999999 goes and 5000000000 stays.
    if (Nanoseconds(st.st_mtim) >= cutoff) {
      if (youngLeft) *youngLeft = true;
      continue;
    }
    // A file that cannot be removed is passed over, neither returned nor raised.
    if (unlinkat(fd_, name.c_str(), 0) == 0) removed.push_back(name);
  }
  return removed;
}

}  // namespace vexlor::dos
