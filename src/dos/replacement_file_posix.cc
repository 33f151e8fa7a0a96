#include "dos/replacement_file_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "dos/host_error_posix.h"
#include "dos/host_output_file_posix.h"

namespace vexlor::dos {
namespace {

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
// difference the temporary file is made, the bytes before it are copied
// into it from the target (through the descriptor opened at the start, so
// they are the bytes compared, whatever is renamed over the target
// meanwhile) and writing goes on as usual.
class ReplacementFile : public OutputFile {
 public:
  // As MakeReplacementFile; with no target to compare with, the temporary
  // file is made at once. Everything is made and renamed in `folder`, the
  // target's, as it was opened: a folder swapped meanwhile is not followed.
  ReplacementFile(ResolvedPath path, std::string dosPath, HostFolder folder, std::string name, int oldFd,
                  const struct stat& old, std::optional<mode_t> mode)
      : oldFd_(oldFd),
        old_(old),
        differs_(oldFd < 0),
        path_(std::move(path)),
        folder_(std::move(folder)),
        name_(std::move(name)),
        dosPath_(std::move(dosPath)),
        mode_(mode) {
    if (oldFd_ < 0) MakeTemporaryFile();
  }
  ~ReplacementFile() override {
    if (fd_ >= 0) close(fd_);
    if (oldFd_ >= 0) close(oldFd_);
    if (!committed_ && !tempName_.empty()) unlinkat(folder_.descriptor(), tempName_.c_str(), 0);
  }
  void Write(std::string_view bytes) override {
    WriteAt(position_, bytes);
    position_ += static_cast<int64_t>(bytes.size());
  }
  // Pieces given by several threads at once are compared with the target's
  // bytes in their places, each thread with a buffer of its own; the first
  // that differs makes the temporary file and copies in what was found
  // equal so far.
  bool WritesAtPositions() const override { return true; }
  void WriteAt(int64_t offset, std::string_view bytes) override {
    int64_t end = offset + static_cast<int64_t>(bytes.size());
    if (!differs_.load(std::memory_order_acquire)) {
      bool same = EqualsTarget(offset, bytes);
      std::lock_guard lock(mutex_);
      if (!differs_.load(std::memory_order_relaxed)) {
        if (same) {
          unwritten_.push_back({offset, end});
          end_ = std::max(end_, end);
          return;
        }
        WriteUnwritten();
      }
    }
    WriteAll(fd_, bytes, dosPath_, target(), offset);
    std::lock_guard lock(mutex_);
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
    if (close(fd) != 0) RaiseHostError(errno, dosPath_, target());
    // Swapping the two names is as atomic as renaming over the target, and
    // spares the forced write-out of the new data that some file systems
    // (ext4) attach to a rename that replaces a file: the menu is rebuilt at
    // the next logon anyway. The old contents then go with the temporary name.
    // A target that was not there at the start has nothing to swap out.
    int dir = folder_.descriptor();
    struct stat st;
    bool replacesFile = mode_ && fstatat(dir, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    if (replacesFile && renameat2(dir, tempName_.c_str(), dir, name_.c_str(), RENAME_EXCHANGE) == 0) {
      committed_ = true;
      unlinkat(dir, tempName_.c_str(), 0);
      return;
    }
    if (renameat(dir, tempName_.c_str(), dir, name_.c_str()) != 0) {
      int err = errno;
      int code = DosCodeFor(err, false, false);
      RaiseNotPutInPlace(code, HostReason(code, err), dosPath_, target());
    }
    committed_ = true;
  }

 private:
  // The host path of the file replaced, for messages.
  const std::string& target() const { return path_.hostPath; }

  // A small buffer for each thread: its pages are fresh memory too. Its
  // bytes are only ever read after they are written, so none is cleared.
  static constexpr size_t kCompareBytes = 16 * 1024;
  static char* Buffer() {
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kCompareBytes);
    return buffer.get();
  }

  // Whether the file compared with is still the one at the target's name:
  // another run may have renamed its menu over it since, and this one,
  // committed later, must then replace that.
  bool StillTheTarget() const {
    struct stat now;
    return fstatat(folder_.descriptor(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == old_.st_dev &&
           now.st_ino == old_.st_ino;
  }

  bool EqualsTarget(int64_t offset, std::string_view bytes) {
    if (offset + static_cast<int64_t>(bytes.size()) > old_.st_size) return false;
    char* buffer = Buffer();
    while (!bytes.empty()) {
      size_t n = std::min(bytes.size(), kCompareBytes);
      if (!ReadExactly(oldFd_, offset, buffer, n) || std::memcmp(buffer, bytes.data(), n) != 0) {
        return false;
      }
      bytes.remove_prefix(n);
      offset += static_cast<int64_t>(n);
    }
    return true;
  }

  // From now on every byte is written: the ones held back so far, equal to
  // the target's, are copied from it, in the kernel where it can. Called
  // with the mutex held, or by Commit once all writes are done.
  void WriteUnwritten() {
    MakeTemporaryFile();
    differs_.store(true, std::memory_order_release);
    std::sort(unwritten_.begin(), unwritten_.end());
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
      // A file system that copies nothing itself: through a buffer. The
      // target was read whole in these places a moment ago; a read that now
      // fails is a failure of the target's disk.
      char* buffer = Buffer();
      while (from < to) {
        size_t n = static_cast<size_t>(std::min<int64_t>(to - from, kCompareBytes));
        if (!ReadExactly(oldFd_, from, buffer, n)) RaiseHostError(errno, dosPath_, target());
        WriteAll(fd_, std::string_view(buffer, n), dosPath_, target(), from);
        from += static_cast<int64_t>(n);
      }
    }
    unwritten_.clear();
  }

  // Beside the target, so that renaming it there stays in one file system;
  // a file of the target's mode is made private and given that mode below.
  void MakeTemporaryFile() {
    std::string temp;
    int fd = folder_.CreateTemporary(name_, mode_ ? 0600 : 0666, temp);
    if (fd < 0) {
      int err = errno;
      if (err == ENOENT || err == ENOTDIR) RaiseOpenFailure(err, dosPath_, path_);
      RaiseNoNewFileIn(err, folder_.hostPath(), dosPath_, target());
    }
    if (mode_ && fchmod(fd, *mode_) != 0) {
      int err = errno;
      close(fd);
      unlinkat(folder_.descriptor(), temp.c_str(), 0);
      RaiseHostError(err, dosPath_, target());
    }
    fd_ = fd;
    tempName_ = temp;
  }

  int fd_ = -1;
  int oldFd_;
  struct stat old_;  // of the target as opened, when oldFd_ is not -1
  std::atomic<bool> differs_;  // from the first piece that differs on, every piece is written
  std::mutex mutex_;
  std::vector<std::pair<int64_t, int64_t>> unwritten_;  // [from, to) equal to the target's; under mutex_
  int64_t end_ = 0;       // of the pieces given; under mutex_
  int64_t position_ = 0;  // where Write puts the next bytes
  ResolvedPath path_;
  HostFolder folder_;
  std::string name_;      // the target's name in folder_
  std::string tempName_;
  std::string dosPath_;
  std::optional<mode_t> mode_;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<OutputFile> MakeReplacementFile(ResolvedPath path, std::string dosPath, HostFolder folder,
                                                std::string name, int oldFd, const struct stat& old,
                                                std::optional<mode_t> mode) {
  return std::make_unique<ReplacementFile>(std::move(path), std::move(dosPath), std::move(folder), std::move(name),
                                           oldFd, old, mode);
}

}  // namespace vexlor::dos
