/*
 * Populates a range's pages through one madvise call, whose result is ignored because it is only a
 * hint.
 */
#include "dos/fresh_memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vexlor::dos {

void PrefaultForWriting(void* start, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (bytes == 0) return;
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // madvise rejects an unaligned start, so round down: with 4096-byte pages, 0x12345 becomes
  // 0x12000.
  auto from = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
  auto to = reinterpret_cast<uintptr_t>(start) + bytes;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace vexlor::dos
