// The file system of this host, through POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "dos/error.h"
#include "dos/file_system.h"
#include "dos/host_error_posix.h"
#include "dos/host_input_file_posix.h"
#include "dos/missing_input_file.h"

namespace vexlor::dos {
namespace {

// Writes all of `bytes`: at `offset` when it is not negative, else where
// the file's position is.
void WriteAll(int fd, std::string_view bytes, const std::string& dosPath, const std::string& hostPath,
              int64_t offset = -1) {
  while (!bytes.empty()) {
    ssize_t n = offset < 0 ? write(fd, bytes.data(), bytes.size()) : pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno, dosPath, hostPath);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    if (offset >= 0) offset += n;
  }
}

class HostOutputFile : public OutputFile {
 public:
  HostOutputFile(int fd, std::string dosPath, std::string hostPath)
      : fd_(fd), dosPath_(std::move(dosPath)), hostPath_(std::move(hostPath)) {}
  ~HostOutputFile() override {
    if (fd_ >= 0) close(fd_);
  }
  void Write(std::string_view bytes) override { WriteAll(fd_, bytes, dosPath_, hostPath_); }
  void Commit() override {
    int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) RaiseErrno(errno, dosPath_, hostPath_);
  }

 private:
  int fd_;
  std::string dosPath_;
  std::string hostPath_;
};

// Reads `size` bytes at `offset` into `to`; false when that fails or the
// file has fewer (errno then EIO).
bool ReadExactly(int fd, int64_t offset, char* to, size_t size) {
  while (size > 0) {
    ssize_t n = pread(fd, to, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    to += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Writes beside the target and renames over it on Commit; a replacement
// destroyed before that leaves the target as it was and removes itself.
//
// A menu is often rebuilt the same as the last caller of its level had it.
// While the bytes given equal the target's, nothing is written and no file
// made: a target found whole and unchanged at Commit stays as it is, with
// no new file's pages to fill and no old one's to free. At the first
// difference the temporary file is made, the equal ranges are copied into
// it from the target (through the descriptor opened at the start, so they
// are the bytes compared, whatever is renamed over the target meanwhile)
// and writing goes on as usual.
class ReplacementFile : public OutputFile {
 public:
  // `oldFd` is the target opened for reading, or -1 when there is none to
  // compare with; the temporary file is then made at once. `mode` is the
  // new file's, or none for a target that is not there: the file is then
  // made as any new file is, under this process's umask.
  ReplacementFile(ResolvedPath path, std::string dosPath, int oldFd, const struct stat& old,
                  std::optional<mode_t> mode)
      : oldFd_(oldFd),
        old_(old),
        differs_(oldFd < 0),
        path_(std::move(path)),
        dosPath_(std::move(dosPath)),
        mode_(mode) {
    if (oldFd_ < 0) MakeTemporaryFile();
  }
  ~ReplacementFile() override {
    if (fd_ >= 0) close(fd_);
    if (oldFd_ >= 0) close(oldFd_);
    if (!committed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
  }
  void Write(std::string_view bytes) override {
    WriteAt(position_, bytes);
    position_ += static_cast<int64_t>(bytes.size());
  }
  bool WritesAtPositions() const override { return true; }
  void WriteAt(int64_t offset, std::string_view bytes) override {
    int64_t end = offset + static_cast<int64_t>(bytes.size());
    if (!differs_.load(std::memory_order_acquire)) {
      bool same = EqualsTarget(offset, bytes);
      std::lock_guard<std::mutex> lock(mutex_);
      if (!differs_.load(std::memory_order_relaxed)) {
        if (same) {
          unwritten_.push_back({offset, end});
          end_ = std::max(end_, end);
          return;
        }
        WriteUnwritten();
      }
    }
    WriteAll(fd_, bytes, dosPath_, target_, offset);
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = std::max(end_, end);
  }
  void Commit() override {
    if (!differs_ && end_ == old_.st_size && StillTheTarget()) {
      // The target already holds exactly these bytes: no file is made.
      close(std::exchange(oldFd_, -1));
      committed_ = true;
      return;
    }
    if (!differs_) WriteUnwritten();
    int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) RaiseErrno(errno, dosPath_, target_);
    // Swapping the two names is as atomic as renaming over the target, and
    // spares the forced write-out of the new data that some file systems
    // (ext4) attach to a rename that replaces a file: the menu is rebuilt at
    // the next logon anyway. The old contents then go with the temporary name.
    // A target that was not there at the start has nothing to swap out.
    struct stat st;
    bool replacesFile = mode_ && lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (replacesFile &&
        renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
      committed_ = true;
      unlink(tempPath_.c_str());
      return;
    }
    if (rename(tempPath_.c_str(), target_.c_str()) != 0) {
      int err = errno;
      int code = CodeForErrno(err, false, false);
      std::string why = HostReason(code, err);
      RaiseAt(code, "the new file cannot be put in its place" + (why.empty() ? "" : " (" + why + ")"), dosPath_,
              AbsoluteHostPath(target_));
    }
    committed_ = true;
  }

 private:
  // A small buffer: its pages are fresh memory too.
  static constexpr size_t kCompareBytes = 16 * 1024;

  // Whether the file compared with is still the one at the target's name:
  // another run may have renamed its menu over it since, and this one,
  // committed later, must then replace that.
  bool StillTheTarget() const {
    struct stat now;
    return lstat(target_.c_str(), &now) == 0 && now.st_dev == old_.st_dev && now.st_ino == old_.st_ino;
  }

  bool EqualsTarget(int64_t offset, std::string_view bytes) {
    if (offset + static_cast<int64_t>(bytes.size()) > old_.st_size) return false;
    thread_local std::string old;
    old.resize(kCompareBytes);
    while (!bytes.empty()) {
      size_t n = std::min(bytes.size(), kCompareBytes);
      if (!ReadExactly(oldFd_, offset, old.data(), n) || std::memcmp(old.data(), bytes.data(), n) != 0) {
        return false;
      }
      bytes.remove_prefix(n);
      offset += static_cast<int64_t>(n);
    }
    return true;
  }

  // From now on every byte is written: the ones held back so far are copied
  // from the target, in the kernel where it can. Called with the mutex held,
  // or by Commit once all writes are done.
  void WriteUnwritten() {
    MakeTemporaryFile();
    differs_.store(true, std::memory_order_release);
    std::sort(unwritten_.begin(), unwritten_.end());
    std::string buffer;
    for (size_t i = 0; i < unwritten_.size();) {
      auto [from, to] = unwritten_[i];
      for (++i; i < unwritten_.size() && unwritten_[i].first == to; ++i) to = unwritten_[i].second;
      while (from < to) {
        loff_t in = from, out = from;
        ssize_t n = copy_file_range(oldFd_, &in, fd_, &out, static_cast<size_t>(to - from), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        from += n;
      }
      if (from == to) continue;
      // A file system that copies nothing itself: through a buffer. The
      // target was read whole in these places a moment ago; a read that now
      // fails is a failure of the target's disk.
      buffer.resize(kCompareBytes);
      for (; from < to;) {
        size_t n = static_cast<size_t>(std::min<int64_t>(to - from, kCompareBytes));
        if (!ReadExactly(oldFd_, from, buffer.data(), n)) RaiseErrno(errno, dosPath_, target_);
        WriteAll(fd_, std::string_view(buffer.data(), n), dosPath_, target_, from);
        from += static_cast<int64_t>(n);
      }
    }
    unwritten_.clear();
  }

  // Beside the target, so that renaming it there stays in one file system.
  void MakeTemporaryFile() {
    const std::string& target = target_;
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp;
    int fd = -1;
    // A fresh name until one is free, as mkstemp does; a file of the
    // target's mode is made private and given that mode below.
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
      temp = dir + "." + base + "." + TemporarySuffix();
      fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_ ? 0600 : 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      int err = errno;
      if (err == ENOENT || err == ENOTDIR) RaiseOpenFailure(err, dosPath_, path_);
      int code = CodeForErrno(err, false, false);
      std::string why = HostReason(code, err);
      RaiseAt(code, "no new file can be made in " + AbsoluteHostPath(dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir.empty() ? "." : dir) + (why.empty() ? "" : " (" + why + ")"),
              dosPath_, AbsoluteHostPath(target));
    }
    if (mode_ && fchmod(fd, *mode_) != 0) {
      int err = errno;
      close(fd);
      unlink(temp.c_str());
      RaiseErrno(err, dosPath_, target);
    }
    fd_ = fd;
    tempPath_ = temp;
  }

  // Six letters or digits, different at every call in every process.
  static std::string TemporarySuffix() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // splitmix64 of the time, the process and a counter.
    uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
                 static_cast<uint64_t>(getpid()) << 40 ^ counter.fetch_add(0x9E3779B97F4A7C15u);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    std::string suffix(6, 'X');
    for (char& c : suffix) {
      c = kLetters[x % 62];
      x /= 62;
    }
    return suffix;
  }

  int fd_ = -1;
  int oldFd_;
  struct stat old_;  // of the target as opened, when oldFd_ is not -1
  std::atomic<bool> differs_;
  std::mutex mutex_;
  std::vector<std::pair<int64_t, int64_t>> unwritten_;  // [from, to) equal to the target's
  int64_t end_ = 0;
  int64_t position_ = 0;
  ResolvedPath path_;
  const std::string& target_ = path_.hostPath;
  std::string tempPath_;
  std::string dosPath_;
  std::optional<mode_t> mode_;
  bool committed_ = false;
};

mode_t NewFileMode(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

class HostFileSystem : public FileSystem {
 public:
  explicit HostFileSystem(EnvLookup env) : env_(std::move(env)) {}

  std::unique_ptr<InputFile> OpenText(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    int fd = open(p.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseOpenFailure(errno, dosPath, p, true);
    return MakeHostInputFile(fd, dosPath, false);
  }

  std::unique_ptr<InputFile> OpenShared(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    int fd = open(p.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && p.parentExists) return std::make_unique<MissingInputFile>();
    if (fd < 0) RaiseOpenFailure(errno, dosPath, p);
    return MakeHostInputFile(fd, dosPath, true);
  }

  std::unique_ptr<OutputFile> OpenForWrite(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    int fd = open(p.hostPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) RaiseOpenFailure(errno, dosPath, p);
    return std::make_unique<HostOutputFile>(fd, dosPath, p.hostPath);
  }

  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    if (!p.parentExists) RaiseOpenFailure(ENOENT, dosPath, p);
    // The target, when it is a file this process may read, to compare with.
    int oldFd = p.fileMissing ? -1 : open(p.hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    bool absent = p.fileMissing || (oldFd < 0 && errno == ENOENT);
    struct stat old {};
    if (oldFd >= 0 && (fstat(oldFd, &old) != 0 || !S_ISREG(old.st_mode))) {
      close(oldFd);
      oldFd = -1;
    }
    std::optional<mode_t> mode;
    if (!absent) mode = oldFd >= 0 ? old.st_mode & 07777 : NewFileMode(p.hostPath);
    return std::make_unique<ReplacementFile>(std::move(p), dosPath, oldFd, old, mode);
  }

  bool IsRegularFile(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    struct stat st;
    return stat(p.hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  std::string HostPathOf(const std::string& dosPath) override {
    return AbsoluteHostPath(ResolveDosPath(dosPath, env_).hostPath);
  }

 private:
  EnvLookup env_;
};

}  // namespace

std::unique_ptr<FileSystem> MakeHostFileSystem(EnvLookup env) {
  return std::make_unique<HostFileSystem>(std::move(env));
}

}  // namespace vexlor::dos
