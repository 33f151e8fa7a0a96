/*
 * Writes a Windows file through a handle the object owns, with WriteAll repeating WriteFile until
 * every byte is taken. Write passes its own position_ as the offset, so a WriteAt in between does
 * not shift where the next Write lands. Commit closes the handle and raises a failed close; it
 * must come last.
 */
#include "dos/host_output_file_win32.h"

#include <algorithm>
#include <utility>

#include "dos/host_error.h"

namespace vexlor::dos {
namespace {

class HostOutputFile : public OutputFile {
 public:
  HostOutputFile(HANDLE handle, std::string dosPath, std::string hostPath)
      : handle_(handle), dosPath_(std::move(dosPath)), hostPath_(std::move(hostPath)) {}
  ~HostOutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  void Write(std::string_view bytes) override {
    WriteAll(handle_, bytes, dosPath_, hostPath_, position_);
    // Reached only when WriteAll returns, so a raised failure leaves position_ where the failed
    // piece began.
    position_ += static_cast<int64_t>(bytes.size());
  }
  // Leaves where Write goes on as it was.
  void WriteAt(int64_t offset, std::string_view bytes) override { WriteAll(handle_, bytes, dosPath_, hostPath_, offset); }
  void Commit() override {
    if (!CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) RaiseHostError(GetLastError(), dosPath_, hostPath_);
  }

 private:
  HANDLE handle_;
  std::string dosPath_;
  std::string hostPath_;
  int64_t position_ = 0;  // where Write goes on
};

}  // namespace

void WriteAll(HANDLE handle, std::string_view bytes, const std::string& dosPath, const std::string& hostPath,
              int64_t offset) {
  while (!bytes.empty()) {
    DWORD n = 0;
    // WriteFile counts in a DWORD, so 2.5 GiB goes out in at least three calls.
    DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    if (!WriteFile(handle, bytes.data(), want, &n, offset < 0 ? nullptr : &at)) {
      RaiseHostError(GetLastError(), dosPath, hostPath);
    }
    bytes.remove_prefix(n);
    if (offset >= 0) offset += n;
  }
}

std::unique_ptr<OutputFile> MakeHostOutputFile(HANDLE handle, std::string dosPath, std::string hostPath) {
  return std::make_unique<HostOutputFile>(handle, std::move(dosPath), std::move(hostPath));
}

}  // namespace vexlor::dos
