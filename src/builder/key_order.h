// Ordering rows of fixed-width keys: each key is a row of big-endian 64-bit
// words, compared as unsigned numbers, first word first, which is the order
// of the key's bytes compared one by one as unsigned values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexlor::builder {

struct KeyRows {
  explicit KeyRows(size_t wordsPerRow) : width(wordsPerRow) {}
  size_t width;
  std::vector<uint64_t> words;  // row r is words[r * width .. r * width + width)

  size_t rows() const { return width ? words.size() / width : 0; }
  // Appends a row made of `bytes` in order, zero-padded to whole words.
  void AddRow(std::string_view bytes);
};

// Row numbers in ascending order of their keys; rows with equal keys keep
// their relative order.
std::vector<uint32_t> OrderOfRows(const KeyRows& keys);

}  // namespace vexlor::builder
