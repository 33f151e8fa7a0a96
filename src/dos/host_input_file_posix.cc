#include "dos/host_input_file_posix.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "dos/guarded_copy_posix.h"
#include "dos/host_error_posix.h"
#include "dos/mapped_window_posix.h"

namespace vexlor::dos {
namespace {

// Record files are read record by record through a sliding map (see
// MappedWindow); files too small for a map to pay, and what the map cannot
// serve, by pread, as many records as a run of kRunBytes holds with one call.
class HostInputFile : public InputFile {
 public:
  // Whether to map is settled from the file's status at the open.
  HostInputFile(int fd, std::string path, bool mapRecords, const struct stat& opened)
      : fd_(fd),
        path_(std::move(path)),
        mapAllowed_(mapRecords && S_ISREG(opened.st_mode) && opened.st_size >= kMinMappedSize),
        mappedFileSize_(opened.st_size) {}
  ~HostInputFile() override {
    window_.reset();
    close(fd_);
  }

  size_t ReadAt(int64_t offset, char* buffer, size_t size) override { return PreadFully(offset, buffer, size); }

  void ReadRecords(int64_t offset, int64_t stride, size_t count, size_t size, char* buffer) override {
    if (size == 0) return;
    size_t i = 0;
    while (i < count) {
      int64_t at = offset + static_cast<int64_t>(i) * stride;
      const char* mapped = stride > 0 ? Mapped(at, size) : nullptr;
      if (!mapped) {
        i += ReadRunByCall(at, stride, count - i, size, buffer + i * size);
        continue;
      }
      // Every record from i on that lies whole in the window, in one go.
      int64_t end = std::min(window_->End(), mappedFileSize_);
      size_t inWindow = static_cast<size_t>((end - at - static_cast<int64_t>(size)) / stride) + 1;
      size_t n = std::min(count - i, inWindow);
      size_t copied = GuardedCopy(buffer + i * size, mapped, stride, n, size);
      i += copied;
      if (copied < n) {
        ReadByCall(offset + static_cast<int64_t>(i) * stride, buffer + i * size, size);
        ++i;
      }
    }
  }

  // Touches one byte of each small page of the range through the map,
  // counting this thread's page faults: small pages take one fault for
  // each 64 KiB (the kernel maps 16 of them around a fault), 2 MiB folios
  // one each. At most one for each 128 KiB counts as large pages.
  bool MapsInLargePages(int64_t offset, size_t bytes) override {
    constexpr int64_t kSmallPage = 4096;
    constexpr size_t kBytesPerFault = 128 * 1024;
    long before = ThreadPageFaults();
    int64_t end = offset + static_cast<int64_t>(bytes), at = offset;
    std::string touched;
    while (before >= 0 && at < end) {
      const char* mapped = Mapped(at, 1);
      if (!mapped) break;
      int64_t to = std::min({window_->End(), mappedFileSize_, end});
      auto pages = static_cast<size_t>((to - at + kSmallPage - 1) / kSmallPage);
      touched.resize(pages);
      if (GuardedCopy(touched.data(), mapped, kSmallPage, pages, 1) < pages) break;
      at += static_cast<int64_t>(pages) * kSmallPage;
    }
    auto allowed = static_cast<long>(std::max<size_t>(bytes / kBytesPerFault, 1));
    bool large = before >= 0 && at >= end && ThreadPageFaults() - before <= allowed;
    if (!large) window_.reset();
    return large;
  }

  int64_t Size() override {
    struct stat st;
    if (fstat(fd_, &st) != 0) RaiseHostError(errno, path_);
    return st.st_size;
  }

 private:
  // Smaller files are read by call: setting up a map costs more than it saves.
  static constexpr int64_t kMinMappedSize = 256 * 1024;
  static constexpr size_t kRunBytes = 64 * 1024;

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
        RaiseHostError(errno, path_);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    std::memset(buffer + done, 0, size - done);
    return done;
  }

  size_t ReadByCall(int64_t offset, char* buffer, size_t size) {
    size_t done = PreadFully(offset, buffer, size);
    // Short of what was there when the map was made: the file shrank, and
    // the map would only fault from here on.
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

  // The mapped bytes of [offset, offset + size), or nullptr where they are
  // to be read by call.
  const char* Mapped(int64_t offset, size_t size) {
    if (!mapAllowed_) return nullptr;
    if (!window_) window_.emplace(fd_, mappedFileSize_);
    return window_->Cover(offset, size);
  }

  int fd_;
  std::string path_;
  bool mapAllowed_;
  int64_t mappedFileSize_ = 0;
  std::optional<MappedWindow> window_;
  std::string run_;  // records read by call, a run at a time
};

}  // namespace

std::unique_ptr<InputFile> MakeHostInputFile(int fd, std::string dosPath, bool mapRecords, const struct stat& opened) {
  return std::make_unique<HostInputFile>(fd, std::move(dosPath), mapRecords, opened);
}

}  // namespace vexlor::dos
