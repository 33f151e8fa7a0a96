// The file system of this host, through POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "dos/ascii.h"
#include "dos/change_lock.h"
#include "dos/error.h"
#include "dos/file_system.h"
#include "dos/host_error_posix.h"
#include "dos/host_input_file_posix.h"
#include "dos/host_output_file_posix.h"
#include "dos/host_folder.h"
#include "dos/missing_input_file.h"
#include "dos/replacement_file_posix.h"

namespace vexlor::dos {
namespace {

// Only regular files are read or replaced. What else may stand at a file's
// name is refused at once, as access denied: opening a FIFO waits for the
// other end, and opening a device may do anything. Folders fail as they
// always did, when they are read or replaced.
const char* NotAFileWords(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return nullptr;
}

[[noreturn]] void RaiseNotAFile(const char* words, const std::string& dosPath, const std::string& hostPath) {
  RaiseAt(kPermissionDenied, std::string(words) + ", not a file", dosPath, AbsoluteHostPath(hostPath));
}

// Opens the file `p` names with `flags`, never waiting: refused before it
// is opened when the lookup or a stat shows it is no file, and after, when
// what was opened is none. A link at the file's own name is followed only
// when `followLink`. Returns -1 with errno set when the open fails.
int OpenFile(const ResolvedPath& p, const std::string& dosPath, int flags, struct stat& st, bool followLink = true) {
  unsigned mode = p.foundMode;
  if (S_ISLNK(mode) && !followLink) RaiseNotAFile("a link", dosPath, p.hostPath);
  if ((mode == 0 && !p.fileMissing) || S_ISLNK(mode)) {
    struct stat target;
    mode = (followLink ? stat(p.hostPath.c_str(), &target) : lstat(p.hostPath.c_str(), &target)) == 0 ? target.st_mode
                                                                                                     : 0;
  }
  if (S_ISLNK(mode)) RaiseNotAFile("a link", dosPath, p.hostPath);
  if (const char* words = NotAFileWords(mode)) RaiseNotAFile(words, dosPath, p.hostPath);
  int fd = open(p.hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW), 0666);
  if (fd < 0 && errno == ELOOP && !followLink) RaiseNotAFile("a link", dosPath, p.hostPath);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    RaiseHostError(err, dosPath, p.hostPath);
  }
  if (const char* words = NotAFileWords(st.st_mode)) {
    close(fd);
    RaiseNotAFile(words, dosPath, p.hostPath);
  }
  return fd;
}

// The folder of the file `p` names, opened, and the file's name in it.
HostFolder FolderOf(const ResolvedPath& p, const std::string& dosPath, std::string& name) {
  if (!p.parentExists) RaiseOpenFailure(ENOENT, dosPath, p);
  size_t slash = p.hostPath.rfind('/');
  name = slash == std::string::npos ? p.hostPath : p.hostPath.substr(slash + 1);
  return HostFolder(slash == std::string::npos ? "" : slash == 0 ? "/" : p.hostPath.substr(0, slash), dosPath);
}

// A replacement of `name` in `folder`. `target` says whether the entry of
// that name may be a file to compare with and take the permission bits of;
// a link there is replaced, never followed. `p` names the file in messages.
std::unique_ptr<OutputFile> ReplaceIn(HostFolder folder, std::string name, ResolvedPath p, const std::string& dosPath,
                                      bool target) {
  struct stat old {};
  int oldFd = -1;
  std::optional<mode_t> mode;
  if (target) {
    int dir = folder.descriptor();
    oldFd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    // A file this process may not read still gives its mode.
    if (oldFd >= 0 ? fstat(oldFd, &old) != 0 : fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
      old.st_mode = 0;
    }
    if (const char* words = NotAFileWords(old.st_mode)) {
      if (oldFd >= 0) close(oldFd);
      RaiseNotAFile(words, dosPath, p.hostPath);
    }
    if (S_ISREG(old.st_mode)) mode = old.st_mode & 0777;
    if (oldFd >= 0 && !S_ISREG(old.st_mode)) {
      close(oldFd);
      oldFd = -1;
    }
  }
  return MakeReplacementFile(std::move(p), dosPath, std::move(folder), std::move(name), oldFd, old, mode);
}

// The entry of `folder` that is `name` as written, else the first in byte
// order that equals it with ASCII letters folded, else `name` (a new file).
std::string FoundIn(const HostFolder& folder, const std::string& name) {
  struct stat st;
  if (fstatat(folder.descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  std::string best;
  for (const std::string& entry : folder.Names()) {
    if (FoldedEqual(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  return best.empty() ? name : best;
}

// A folder held by its descriptor: every file is replaced in it by name.
class HeldHostFolder : public HeldFolder {
 public:
  explicit HeldHostFolder(HostFolder folder) : folder_(std::move(folder)) {}

  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override {
    std::string name = FoundIn(folder_, LastDosName(dosPath));
    ResolvedPath p;
    p.hostPath = AbsoluteHostPath(folder_.PathOf(name));
    return ReplaceIn(folder_.Duplicate(), std::move(name), std::move(p), dosPath, true);
  }

 private:
  HostFolder folder_;
};

class HostFileSystem : public FileSystem {
 public:
  explicit HostFileSystem(EnvLookup env) : env_(std::move(env)) {}

  // A text file read line by line is the node information file, which the
  // host writes into a node folder: a link planted there is not followed.
  std::unique_ptr<InputFile> OpenText(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    struct stat st;
    int fd = OpenFile(p, dosPath, O_RDONLY, st, false);
    if (fd < 0) RaiseOpenFailure(errno, dosPath, p, true);
    return MakeHostInputFile(fd, dosPath, false, st);
  }

  std::unique_ptr<InputFile> OpenShared(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    struct stat st;
    int fd = OpenFile(p, dosPath, O_RDONLY, st);
    if (fd < 0 && errno == ENOENT && p.parentExists) return std::make_unique<MissingInputFile>();
    if (fd < 0) RaiseOpenFailure(errno, dosPath, p);
    return MakeHostInputFile(fd, dosPath, true, st);
  }

  std::unique_ptr<OutputFile> OpenForWrite(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    struct stat st;
    int fd = OpenFile(p, dosPath, O_WRONLY | O_CREAT, st);
    if (fd < 0) RaiseOpenFailure(errno, dosPath, p);
    return MakeHostOutputFile(fd, dosPath, p.hostPath);
  }

  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    std::string name;
    HostFolder folder = FolderOf(p, dosPath, name);
    if (const char* words = NotAFileWords(p.foundMode)) RaiseNotAFile(words, dosPath, p.hostPath);
    bool target = !p.fileMissing && !S_ISLNK(p.foundMode);
    return ReplaceIn(std::move(folder), std::move(name), std::move(p), dosPath, target);
  }

  std::unique_ptr<HeldFolder> OpenFolder(const std::string& dosPath, FolderLink link) override {
    ResolvedPath p = ResolveDosFolder(dosPath, env_);
    if (!p.parentExists) RaiseOpenFailure(ENOENT, dosPath, p);
    return std::make_unique<HeldHostFolder>(HostFolder(p.hostPath, dosPath, link));
  }

  std::unique_ptr<HeldFolder> AdoptFolder(long long handed, const std::string& dosPath) override {
    return std::make_unique<HeldHostFolder>(HostFolder::Adopt(handed, dosPath, dosPath));
  }

  bool IsRegularFile(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    struct stat st;
    return stat(p.hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool IsDirectory(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    struct stat st;
    return stat(p.hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::string HostPathOf(const std::string& dosPath) override {
    return AbsoluteHostPath(ResolveDosPath(dosPath, env_).hostPath);
  }

  std::unique_ptr<ChangeLock> LockForChange(const std::string& dosPath, std::chrono::milliseconds wait) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    std::string name;
    HostFolder folder = FolderOf(p, dosPath, name);
    return LockChangesOf(std::move(folder), name, dosPath, wait);
  }

 private:
  EnvLookup env_;
};

}  // namespace

std::unique_ptr<FileSystem> MakeHostFileSystem(EnvLookup env) {
  return std::make_unique<HostFileSystem>(std::move(env));
}

std::unique_ptr<FileSystem> MakeCommandLineFileSystem(EnvLookup env) { return MakeHostFileSystem(std::move(env)); }

}  // namespace vexlor::dos
