// Fresh memory for large tables. A page costs a page fault when it is first
// written; asking for all of a table's pages in one call costs less.
#pragma once

#include <cstddef>
#include <vector>

namespace vexlor::dos {

// Asks for the pages of [start, start + bytes) to be made ready for writing.
// Only a hint: the contents are unchanged, and where the system has no such
// call nothing happens.
void PrefaultForWriting(void* start, size_t bytes);

// Makes an empty vector hold `count` value-initialised items, its pages
// asked for in one call.
template <typename T>
void ResizeFresh(std::vector<T>& items, size_t count) {
  items.reserve(count);
  PrefaultForWriting(items.data(), count * sizeof(T));
  items.resize(count);
}

}  // namespace vexlor::dos
