/*
 * Reads a Windows file by position through a handle the object owns and closes. ReadRecords
 * gathers evenly spaced records into runs, fetches each run with one ReadAt and copies the records
 * out of a reused buffer. ReadAt repeats ReadFile until the range is full or the file ends, then
 * pads with zeros; its count shows a short read, which ReadRecords does not pass on.
 */
#include "dos/host_input_file_win32.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "dos/host_error.h"

namespace vexlor::dos {
namespace {

class HostInputFile : public InputFile {
 public:
  HostInputFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~HostInputFile() override { CloseHandle(handle_); }

  // Reads one at a time: reads by several threads at once on one
  // synchronous handle may each wait for the other's completion.
  size_t ReadAt(int64_t offset, char* buffer, size_t size) override {
    std::lock_guard lock(readMutex_);
    size_t done = 0;
    while (done < size) {
      OVERLAPPED at{};
      uint64_t position = static_cast<uint64_t>(offset) + done;
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
      DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(handle_, buffer + done, want, &got, &at)) {
        DWORD err = GetLastError();
        if (err == ERROR_HANDLE_EOF) break;
        RaiseHostError(err, path_);
      }
      if (got == 0) break;
      done += got;
    }
    if (done < size) std::memset(buffer + done, 0, size - done);
    return done;
  }

  // As many records as one run of kRunBytes holds come with one call.
  void ReadRecords(int64_t offset, int64_t stride, size_t count, size_t size, char* buffer) override {
    if (size == 0) return;
    size_t perRun = 1;
    // With stride 100 and size 80 this is 65456 / 100 + 1 = 655 records, spanning 654 * 100 + 80 =
    // 65480 bytes. A stride of zero or less, or a larger record, leaves one record per read.
    if (stride > 0 && size <= kRunBytes) perRun = (kRunBytes - size) / static_cast<size_t>(stride) + 1;
    for (size_t i = 0; i < count;) {
      int64_t at = offset + static_cast<int64_t>(i) * stride;
      size_t n = std::min(count - i, perRun);
      if (n == 1) {
        ReadAt(at, buffer + i * size, size);
      } else {
        run_.resize((n - 1) * static_cast<size_t>(stride) + size);
        ReadAt(at, run_.data(), run_.size());
        for (size_t k = 0; k < n; ++k) {
          std::memcpy(buffer + (i + k) * size, run_.data() + k * static_cast<size_t>(stride), size);
        }
      }
      i += n;
    }
  }

  int64_t Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) RaiseHostError(GetLastError(), path_);
    return size.QuadPart;
  }

 private:
  static constexpr size_t kRunBytes = 64 * 1024;
  HANDLE handle_;
  std::string path_;
  std::mutex readMutex_;
  // Not covered by readMutex_, so two ReadRecords calls on one object must not overlap.
  std::string run_;
};

}  // namespace

std::unique_ptr<InputFile> MakeHostInputFile(HANDLE handle, std::string dosPath) {
  return std::make_unique<HostInputFile>(handle, std::move(dosPath));
}

}  // namespace vexlor::dos
