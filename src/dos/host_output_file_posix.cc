/*
 * Writes a host file through a descriptor the object owns, with WriteAll repeating the system call
 * until every byte is taken. Commit closes the descriptor and raises a failed close, so it must
 * come last; without it the destructor closes quietly.
 */
#include "dos/host_output_file_posix.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "dos/host_error.h"

namespace vexlor::dos {
namespace {

class HostOutputFile : public OutputFile {
 public:
  HostOutputFile(int fd, std::string dosPath, std::string hostPath)
      : fd_(fd), dosPath_(std::move(dosPath)), hostPath_(std::move(hostPath)) {}
  ~HostOutputFile() override {
    if (fd_ >= 0) close(fd_);
  }
  void Write(std::string_view bytes) override { WriteAll(fd_, bytes, dosPath_, hostPath_); }
  // By pwrite, which leaves the descriptor's position: Write goes on where
  // it was.
  void WriteAt(int64_t offset, std::string_view bytes) override { WriteAll(fd_, bytes, dosPath_, hostPath_, offset); }
  void Commit() override {
    // Cleared before the close, so that after a raise the destructor does not close the same
    // number again.
    int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) RaiseHostError(errno, dosPath_, hostPath_);
  }

 private:
  int fd_;
  std::string dosPath_;
  std::string hostPath_;
};

}  // namespace

void WriteAll(int fd, std::string_view bytes, const std::string& dosPath, const std::string& hostPath,
              int64_t offset) {
  while (!bytes.empty()) {
    ssize_t n = offset < 0 ? write(fd, bytes.data(), bytes.size()) : pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseHostError(errno, dosPath, hostPath);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    // If pwrite takes 60 of 100 bytes at 4096, the other 40 go to 4156; write moves the
    // descriptor's position itself.
    if (offset >= 0) offset += n;
  }
}

std::unique_ptr<OutputFile> MakeHostOutputFile(int fd, std::string dosPath, std::string hostPath) {
  return std::make_unique<HostOutputFile>(fd, std::move(dosPath), std::move(hostPath));
}

}  // namespace vexlor::dos
