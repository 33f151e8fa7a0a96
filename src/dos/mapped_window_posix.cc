#include "dos/mapped_window_posix.h"

#include <sys/mman.h>

#include <algorithm>

namespace vexlor::dos {
namespace {

// Windows start at 2 MiB boundaries of the file and lie at 2 MiB boundaries
// of the address space: where the page cache holds the file in large
// folios, the kernel then maps a whole window with one fault. The overlap
// past the boundary keeps a record that straddles it in one window; it is
// a page, so that it maps no more of the next folio than that page.
constexpr int64_t kWindowStep = 2 * 1024 * 1024;
constexpr int64_t kOverlap = MappedWindow::kLargestRange;
// Room for an aligned window wherever the reservation lands.
constexpr size_t kReservedLength = 2 * kWindowStep + kOverlap;

}  // namespace

MappedWindow::~MappedWindow() {
  if (reserved_) munmap(reserved_, kReservedLength);
}

const char* MappedWindow::Cover(int64_t offset, size_t size) {
  int64_t end = offset + static_cast<int64_t>(size);
  if (failed_ || offset < 0 || size > kLargestRange || end > fileSize_) return nullptr;
  if (!length_ || offset < start_ || end > start_ + length_) MapAt(offset);
  return length_ ? window_ + (offset - start_) : nullptr;
}

bool MappedWindow::Reserve() {
  void* p = mmap(nullptr, kReservedLength, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  reserved_ = static_cast<char*>(p);
  auto aligned = (reinterpret_cast<uintptr_t>(reserved_) + kWindowStep - 1) & ~uintptr_t{kWindowStep - 1};
  window_ = reinterpret_cast<char*>(aligned);
  return true;
}

void MappedWindow::MapAt(int64_t offset) {
  if (!reserved_ && !Reserve()) {
    failed_ = true;
    return;
  }
  int64_t previous = length_;
  start_ = offset & ~(kWindowStep - 1);
  length_ = std::min(kWindowStep + kOverlap, fileSize_ - start_);
  // MAP_FIXED replaces the previous window in place, keeping the range ours;
  // what a longer previous window held past this one's end is given back.
  if (previous > length_) {
    mmap(window_ + length_, static_cast<size_t>(previous - length_), PROT_NONE,
         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
  }
  void* p = mmap(window_, static_cast<size_t>(length_), PROT_READ, MAP_SHARED | MAP_FIXED, fd_, start_);
  if (p == MAP_FAILED) {
    length_ = 0;
    failed_ = true;  // reads by call serve the rest
  }
}

}  // namespace vexlor::dos
