// Copying out of a file's memory map. A file cut short under its map
// raises SIGBUS at the first page past its new end; a copy under this guard
// stops there instead, and the caller reads the rest by call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexlor::dos {

// Copies `size` bytes of each of `count` records `stride` bytes apart from
// `from` on into `to`, one after another. Returns how many records were
// copied whole before a bus error stopped the copy.
size_t GuardedCopy(char* to, const char* from, int64_t stride, size_t count, size_t size);

}  // namespace vexlor::dos
