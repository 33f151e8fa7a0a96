// A read-only map of a file, one window of it at a time: picking a few
// bytes out of every record then touches only those bytes and costs no
// system call per record, and the window keeps the resident size small.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlor::dos {

class MappedWindow {
 public:
  // The largest range a window holds wherever it lies: a page, more than
  // any record read through it.
  static constexpr size_t kLargestRange = 4096;

  // Maps from the open file `fd`, which is `fileSize` bytes long; the
  // caller keeps it open.
  MappedWindow(int fd, int64_t fileSize) : fd_(fd), fileSize_(fileSize) {}
  ~MappedWindow();
  MappedWindow(const MappedWindow&) = delete;
  MappedWindow& operator=(const MappedWindow&) = delete;

  // The bytes [offset, offset + size) of the file in the window, mapping
  // the window that holds them; nullptr where they cannot be mapped (past
  // the length given, larger than kLargestRange, or the map failed).
  // Valid until the next call.
  const char* Cover(int64_t offset, size_t size);
  // Where the window mapped now ends in the file.
  int64_t End() const { return start_ + length_; }

 private:
  bool Reserve();
  void MapAt(int64_t offset);

  int fd_;
  int64_t fileSize_;
  bool failed_ = false;
  char* reserved_ = nullptr;
  char* window_ = nullptr;
  int64_t start_ = 0;
  int64_t length_ = 0;
};

}  // namespace vexlor::dos
