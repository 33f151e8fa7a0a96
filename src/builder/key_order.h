// Ordering rows by fixed-width keys. A key is a row of big-endian 64-bit
// words, compared as unsigned numbers, first word first: the order of the
// key's bytes compared one by one as unsigned values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vexlor::builder {

// Word `w` of the key made of `parts` one after another; bytes past the
// end of the key are 0.
uint64_t KeyWord(std::initializer_list<std::string_view> parts, size_t w);

// Row numbers 0 .. rows - 1 in ascending order of their keys of `width`
// words, `wordOf(row, w)` giving word w of a row's key; rows with equal
// keys keep their relative order.
std::vector<uint32_t> OrderOfRows(size_t rows, size_t width,
                                  const std::function<uint64_t(uint32_t row, size_t w)>& wordOf);

// Puts items[order[i]] at position i for every i, in place.
template <typename T>
void ApplyOrder(std::vector<T>& items, std::vector<uint32_t> order) {
  constexpr uint32_t kPlaced = UINT32_MAX;
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start] == kPlaced) continue;
    T held = std::move(items[start]);
    size_t at = start;
    while (order[at] != start) {
      size_t from = order[at];
      items[at] = std::move(items[from]);
      order[at] = kPlaced;
      at = from;
    }
    items[at] = std::move(held);
    order[at] = kPlaced;
  }
}

}  // namespace vexlor::builder
