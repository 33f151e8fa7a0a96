// The file system of this host, through POSIX calls.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "dos/error.h"
#include "dos/file_system.h"
#include "dos/host_folder.h"
#include "dos/missing_input_file.h"
#include "dos/parallel_work.h"

namespace vexlor::dos {
namespace {

// The host's own words, where the DOS code alone says too little.
std::string HostReason(int code, int err) {
  if (code != kPathFileAccess && code != kDiskNotReady) return {};
  std::string words = std::strerror(err);
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return words;
}

// `hostPath` may be empty: whoever reports the failure then maps the DOS
// path again.
[[noreturn]] void RaiseErrno(int err, const std::string& dosPath, const std::string& hostPath = {},
                             bool missingParent = false, bool textOpen = false) {
  int code = CodeForErrno(err, missingParent, textOpen);
  RaiseAt(code, HostReason(code, err), dosPath, hostPath.empty() ? hostPath : AbsoluteHostPath(hostPath));
}

// An open that failed: a folder missing on the way is named.
[[noreturn]] void RaiseOpenFailure(int err, const std::string& dosPath, const ResolvedPath& p,
                                   bool textOpen = false) {
  if (err == ENOTDIR) {
    RaiseAt(kPathNotFound, "a name on the way is a file, not a folder", dosPath, AbsoluteHostPath(p.hostPath));
  }
  if (err == ENOENT && !p.parentExists) {
    RaiseAt(kPathNotFound, DescribeMissingFolder(dosPath, p), dosPath, AbsoluteHostPath(p.hostPath));
  }
  RaiseErrno(err, dosPath, p.hostPath, false, textOpen);
}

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
    RaiseErrno(err, dosPath, p.hostPath);
  }
  if (const char* words = NotAFileWords(st.st_mode)) {
    close(fd);
    RaiseNotAFile(words, dosPath, p.hostPath);
  }
  return fd;
}

// A SIGBUS while copying from a mapping means the file shrank under us; the
// copy is abandoned and the read falls back to pread. The guard pointer is
// volatile and fenced around the copy: the compiler knows memcpy does not
// read it and would otherwise drop the store that arms the guard.
thread_local sigjmp_buf* volatile tCopyGuard = nullptr;

void OnBusError(int sig, siginfo_t*, void*) {
  if (tCopyGuard) siglongjmp(*tCopyGuard, 1);
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallBusErrorGuard() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_sigaction = OnBusError;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // jumping out leaves the mask alone
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGBUS, &sa, nullptr) == 0;
  }();
  (void)installed;
}

// Copies `size` bytes of each of `count` records `stride` bytes apart,
// counting in `copied` the records copied whole. Out of line: the caller's
// jump point then has nothing of the loop's in its registers.
[[gnu::noinline]] void CopyEachRecord(char* to, const char* from, int64_t stride, size_t count, size_t size,
                                      volatile size_t& copied) {
  auto copyAll = [&](auto bytes) {
    for (size_t i = 0; i < count; ++i) {
      // Fetch a few records ahead, so each copy does not wait on memory.
      if (i + 8 < count) __builtin_prefetch(from + static_cast<int64_t>(i + 8) * stride);
      std::memcpy(to + i * size, from + static_cast<int64_t>(i) * stride, bytes);
      // A record counts as copied only once all of its bytes are: the copy
      // in line must not move past the count.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      copied = i + 1;
    }
  };
  // The parts of the two catalog records read: a copy of a known length is
  // a few moves in line rather than a call per record.
  if (size == 47) {
    copyAll(std::integral_constant<size_t, 47>{});
  } else if (size == 102) {
    copyAll(std::integral_constant<size_t, 102>{});
  } else {
    copyAll(size);
  }
}

// CopyEachRecord under the bus-error guard; returns how many records were
// copied before a bus error stopped the copy.
size_t GuardedCopy(char* to, const char* from, int64_t stride, size_t count, size_t size) {
  sigjmp_buf guard;
  sigjmp_buf* outer = tCopyGuard;
  volatile size_t copied = 0;
  if (sigsetjmp(guard, 0) != 0) {
    tCopyGuard = outer;
    return copied;
  }
  tCopyGuard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  CopyEachRecord(to, from, stride, count, size, copied);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tCopyGuard = outer;
  return copied;
}

// Reads by position. Record files are read through a sliding memory map, so
// picking a few bytes out of every record touches only those bytes and costs
// no system call per record; the window keeps the resident size small.
//
// Windows start at 2 MiB boundaries of the file and are placed at 2 MiB
// boundaries of the address space: where the page cache holds the file in
// large folios, the kernel then maps a whole window with one fault. A small
// overlap past the boundary keeps a record that straddles it in one window.
class HostInputFile : public InputFile {
 public:
  // Whether to map is settled at the first read that could use the map,
  // from the file's status when it was opened.
  HostInputFile(int fd, std::string path, bool mapRecords, const struct stat& opened)
      : fd_(fd), path_(std::move(path)), mapAllowed_(mapRecords), opened_(opened) {}
  ~HostInputFile() override {
    if (reserved_) munmap(reserved_, kReservedLength);
    close(fd_);
  }

  size_t ReadAt(int64_t offset, char* buffer, size_t size) override {
    if (size == 0) return 0;  // an empty table may have no buffer at all
    // A few reads are cheaper by system call than by setting up a map.
    if (++reads_ > kReadsBeforeMapping && MapCovering(offset, size) &&
        GuardedCopy(buffer, window_ + (offset - windowStart_), 0, 1, size) == 1) {
      return size;
    }
    return ReadByCall(offset, buffer, size);
  }

  void ReadRecords(int64_t offset, int64_t stride, size_t count, size_t size, char* buffer) override {
    if (size == 0) return;
    size_t i = 0;
    while (i < count) {
      int64_t at = offset + static_cast<int64_t>(i) * stride;
      if (stride <= 0 || !MapCovering(at, size)) {
        i += ReadRunByCall(at, stride, count - i, size, buffer + i * size);
        continue;
      }
      // Every record from i on that lies whole in the window, in one go.
      int64_t end = std::min(windowStart_ + windowLength_, mappedFileSize_);
      size_t inWindow = static_cast<size_t>((end - at - static_cast<int64_t>(size)) / stride) + 1;
      size_t n = std::min(count - i, inWindow);
      size_t copied = GuardedCopy(buffer + i * size, window_ + (at - windowStart_), stride, n, size);
      i += copied;
      if (copied < n) {
        ReadByCall(offset + static_cast<int64_t>(i) * stride, buffer + i * size, size);
        ++i;
      }
    }
  }

  // A long run of records is shared out between the worker threads, each
  // reading a piece by pread into a buffer of its own: where the page cache
  // holds the file in small pages, mapping it costs as much per page as
  // copying it, and several threads copy faster than one, where mapping
  // from several threads at once would queue them on the process's map.
  // The first MiB is read through the map all the same, its page faults
  // counted: a file held in 2 MiB folios maps with a fault or two a window,
  // and is then read fastest through the map on this thread alone. Shorter
  // runs are read as ReadRecords reads them.
  void ReadRecordBatches(int64_t offset, int64_t stride, size_t count, size_t size,
                         const RecordBatchUse& use) override {
    if (stride < static_cast<int64_t>(size) || static_cast<size_t>(stride) > kPieceBytes || offset < 0 ||
        count * static_cast<size_t>(stride) < kSharedReadBytes || WorkerCount() == 1) {
      InputFile::ReadRecordBatches(offset, stride, count, size, use);
      return;
    }
    size_t probed = std::min(count, kProbeBytes / static_cast<size_t>(stride));
    long faultsBefore = ThreadPageFaults();
    InputFile::ReadRecordBatches(offset, stride, probed, size, use);
    bool largeFolios =
        faultsBefore >= 0 && windowLength_ != 0 && ThreadPageFaults() - faultsBefore <= kLargeFolioFaults;
    offset += static_cast<int64_t>(probed) * stride;
    count -= probed;
    auto rest = [&](size_t first, size_t n, const char* bytes) { use(probed + first, n, bytes); };
    if (largeFolios) {
      InputFile::ReadRecordBatches(offset, stride, count, size, rest);
      return;
    }
    // The threads' buffers take the place of the window's pages.
    UnmapWindow();
    size_t perPiece = kPieceBytes / static_cast<size_t>(stride);
    ParallelFor((count + perPiece - 1) / perPiece, [&](size_t piece) {
      thread_local std::string run, picked;
      size_t first = piece * perPiece, n = std::min(perPiece, count - first);
      run.resize((n - 1) * static_cast<size_t>(stride) + size);
      picked.resize(n * size);
      PreadFully(offset + static_cast<int64_t>(first) * stride, run.data(), run.size());
      for (size_t k = 0; k < n; ++k) std::memcpy(picked.data() + k * size, run.data() + k * static_cast<size_t>(stride), size);
      rest(first, n, picked.data());
    });
  }

  int64_t Size() override {
    struct stat st;
    if (fstat(fd_, &st) != 0) RaiseErrno(errno, path_);
    return st.st_size;
  }

 private:
  // Runs at least this long, in small pages, are read by the worker threads,
  // a piece of at most kPieceBytes at a time; the read starts them if the
  // run has not. Measured, whole runs: a 20 MiB catalog a quarter shorter,
  // a 10.5 MB one 0.93 to 0.96 times as long once the helpers were kept off
  // their maker's processor (before, it gained nothing).
  static constexpr size_t kSharedReadBytes = 8 * 1024 * 1024;
  static constexpr size_t kPieceBytes = 64 * 1024;
  // The records of the first MiB are read through the map: at most this
  // many page faults, and the file is held in large folios (a 2 MiB folio
  // maps with one). Small pages take one fault per 64 KiB, 16 a MiB. Only
  // a MiB: in small pages, the rest of the window is never touched.
  static constexpr size_t kProbeBytes = 1024 * 1024;
  static constexpr long kLargeFolioFaults = 8;

  // Page faults of the calling thread so far; -1 where that is not known.
  static long ThreadPageFaults() {
#ifdef RUSAGE_THREAD
    struct rusage usage;
    if (getrusage(RUSAGE_THREAD, &usage) == 0) return usage.ru_minflt + usage.ru_majflt;
#endif
    return -1;
  }

  // Reads what the file has of [offset, offset + size), zeros past its end;
  // returns how many bytes the file gave. Any thread may call it.
  size_t PreadFully(int64_t offset, char* buffer, size_t size) const {
    size_t done = 0;
    while (done < size) {
      ssize_t n = pread(fd_, buffer + done, size - done, offset + static_cast<int64_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        RaiseErrno(errno, path_);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    std::memset(buffer + done, 0, size - done);
    return done;
  }

  static constexpr int64_t kMinMappedSize = 256 * 1024;
  static constexpr int kReadsBeforeMapping = 8;
  static constexpr size_t kRunBytes = 64 * 1024;
  static constexpr int64_t kWindowStep = 2 * 1024 * 1024;
  static constexpr int64_t kOverlap = 64 * 1024;  // also the largest mapped read
  // Room for an aligned window wherever the reservation lands.
  static constexpr size_t kReservedLength = 2 * kWindowStep + kOverlap;

  size_t ReadByCall(int64_t offset, char* buffer, size_t size) {
    size_t done = PreadFully(offset, buffer, size);
    // Short of what was there when the file was opened: it shrank, and the
    // map would only fault from here on.
    if (done < size && offset + static_cast<int64_t>(size) <= mappedFileSize_) mapAllowed_ = false;
    return done;
  }

  // Records the map does not serve: as many as one run of kRunBytes holds
  // come with one system call. Returns how many were read.
  size_t ReadRunByCall(int64_t offset, int64_t stride, size_t count, size_t size, char* buffer) {
    size_t n = 1;
    if (stride > 0 && size <= kRunBytes) n = std::min(count, (kRunBytes - size) / static_cast<size_t>(stride) + 1);
    if (n == 1) {
      ReadByCall(offset, buffer, size);
      return 1;
    }
    run_.resize((n - 1) * static_cast<size_t>(stride) + size);
    ReadByCall(offset, run_.data(), run_.size());
    for (size_t k = 0; k < n; ++k) std::memcpy(buffer + k * size, run_.data() + k * static_cast<size_t>(stride), size);
    return n;
  }

  // Whether the window now holds [offset, offset + size), mapping it if need be.
  bool MapCovering(int64_t offset, size_t size) {
    if (mapAllowed_ && !mapChecked_) CheckMappable();
    int64_t end = offset + static_cast<int64_t>(size);
    if (!mapAllowed_ || offset < 0 || static_cast<int64_t>(size) > kOverlap || end > mappedFileSize_) {
      return false;
    }
    if (!windowLength_ || offset < windowStart_ || end > windowStart_ + windowLength_) MapWindowAt(offset);
    return windowLength_ != 0;
  }

  void CheckMappable() {
    mapChecked_ = true;
    mapAllowed_ = S_ISREG(opened_.st_mode) && opened_.st_size >= kMinMappedSize;
    if (mapAllowed_) {
      mappedFileSize_ = opened_.st_size;
      InstallBusErrorGuard();
    }
  }

  void MapWindowAt(int64_t offset) {
    if (!reserved_ && !Reserve()) return;
    windowStart_ = offset & ~(kWindowStep - 1);
    windowLength_ = std::min(kWindowStep + kOverlap, mappedFileSize_ - windowStart_);
    // MAP_FIXED replaces the previous window in place, keeping the range ours.
    void* p = mmap(window_, static_cast<size_t>(windowLength_), PROT_READ, MAP_SHARED | MAP_FIXED, fd_,
                   windowStart_);
    if (p == MAP_FAILED) {
      windowLength_ = 0;
      mapAllowed_ = false;  // pread serves the rest
    }
  }

  // Gives the window's pages back, keeping the reserved range.
  void UnmapWindow() {
    if (!windowLength_) return;
    mmap(window_, static_cast<size_t>(windowLength_), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE,
         -1, 0);
    windowLength_ = 0;
  }

  bool Reserve() {
    void* p = mmap(nullptr, kReservedLength, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      mapAllowed_ = false;
      return false;
    }
    reserved_ = static_cast<char*>(p);
    auto aligned = (reinterpret_cast<uintptr_t>(reserved_) + kWindowStep - 1) & ~uintptr_t{kWindowStep - 1};
    window_ = reinterpret_cast<char*>(aligned);
    return true;
  }

  int fd_;
  std::string path_;
  bool mapAllowed_ = false;
  bool mapChecked_ = false;
  struct stat opened_;
  int64_t mappedFileSize_ = 0;
  char* reserved_ = nullptr;
  char* window_ = nullptr;
  int64_t windowStart_ = 0;
  int64_t windowLength_ = 0;
  int reads_ = 0;
  std::string run_;  // records read by system call, a run at a time
};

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
  // new file's (the old one's permission bits), or none for a target that
  // is no file: the file is then made as any new file is, under this
  // process's umask. Everything is made and renamed in `folder`, the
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
    return fstatat(folder_.descriptor(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == old_.st_dev &&
           now.st_ino == old_.st_ino;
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

  // Beside the target, so that renaming it there stays in one file system;
  // a file of the target's mode is made private and given that mode below.
  void MakeTemporaryFile() {
    std::string temp;
    int fd = folder_.CreateTemporary(name_, mode_ ? 0600 : 0666, temp);
    if (fd < 0) {
      int err = errno;
      if (err == ENOENT || err == ENOTDIR) RaiseOpenFailure(err, dosPath_, path_);
      int code = CodeForErrno(err, false, false);
      std::string why = HostReason(code, err);
      RaiseAt(code, "no new file can be made in " + AbsoluteHostPath(folder_.hostPath()) + (why.empty() ? "" : " (" + why + ")"),
              dosPath_, AbsoluteHostPath(target_));
    }
    if (mode_ && fchmod(fd, *mode_) != 0) {
      int err = errno;
      close(fd);
      unlinkat(folder_.descriptor(), temp.c_str(), 0);
      RaiseErrno(err, dosPath_, target_);
    }
    fd_ = fd;
    tempName_ = temp;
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
  HostFolder folder_;
  std::string name_;      // the target's name in folder_
  std::string tempName_;
  std::string dosPath_;
  std::optional<mode_t> mode_;
  bool committed_ = false;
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
    return std::make_unique<HostInputFile>(fd, dosPath, false, st);
  }

  std::unique_ptr<InputFile> OpenShared(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    struct stat st;
    int fd = OpenFile(p, dosPath, O_RDONLY, st);
    if (fd < 0 && errno == ENOENT && p.parentExists) return std::make_unique<MissingInputFile>();
    if (fd < 0) RaiseOpenFailure(errno, dosPath, p);
    return std::make_unique<HostInputFile>(fd, dosPath, true, st);
  }

  std::unique_ptr<OutputFile> OpenForWrite(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    struct stat st;
    int fd = OpenFile(p, dosPath, O_WRONLY | O_CREAT, st);
    if (fd < 0) RaiseOpenFailure(errno, dosPath, p);
    return std::make_unique<HostOutputFile>(fd, dosPath, p.hostPath);
  }

  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    if (!p.parentExists) RaiseOpenFailure(ENOENT, dosPath, p);
    size_t slash = p.hostPath.rfind('/');
    std::string name = slash == std::string::npos ? p.hostPath : p.hostPath.substr(slash + 1);
    HostFolder folder(slash == std::string::npos ? "" : slash == 0 ? "/" : p.hostPath.substr(0, slash), dosPath);
    // The target when it is a file, to compare with and to take the
    // permission bits of; a link there is replaced, never followed.
    struct stat old {};
    int oldFd = -1;
    std::optional<mode_t> mode;
    if (const char* words = NotAFileWords(p.foundMode)) RaiseNotAFile(words, dosPath, p.hostPath);
    if (!p.fileMissing && !S_ISLNK(p.foundMode)) {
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
    return std::make_unique<ReplacementFile>(std::move(p), dosPath, std::move(folder), std::move(name), oldFd, old,
                                             mode);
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

 private:
  EnvLookup env_;
};

}  // namespace

std::unique_ptr<FileSystem> MakeHostFileSystem(EnvLookup env) {
  return std::make_unique<HostFileSystem>(std::move(env));
}

}  // namespace vexlor::dos
