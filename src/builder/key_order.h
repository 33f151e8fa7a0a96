// Ordering rows by fixed-width keys. A key is a row of big-endian 64-bit
// words, compared as unsigned numbers, first word first: the order of the
// key's bytes compared one by one as unsigned values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vexlor::builder {

// Word `w` of the key made of `parts` one after another; bytes past the
// end of the key are 0.
inline uint64_t KeyWord(std::initializer_list<std::string_view> parts, size_t w) {
  size_t partStart = 0, wordStart = w * 8;
  uint64_t v;
  // Most words lie inside one part: one load.
  for (std::string_view part : parts) {
    if (wordStart < partStart + part.size()) {
      if (wordStart + 8 > partStart + part.size()) break;
      std::memcpy(&v, part.data() + (wordStart - partStart), sizeof v);
      return __builtin_bswap64(v);
    }
    partStart += part.size();
  }
  unsigned char bytes[8] = {};
  partStart = 0;
  for (std::string_view part : parts) {
    size_t partEnd = partStart + part.size();
    size_t from = std::max(partStart, wordStart), to = std::min(partEnd, wordStart + 8);
    if (from < to) std::memcpy(bytes + (from - wordStart), part.data() + (from - partStart), to - from);
    partStart = partEnd;
    if (partStart >= wordStart + 8) break;
  }
  std::memcpy(&v, bytes, sizeof v);
  return __builtin_bswap64(v);
}

namespace key_order_detail {

// Ranges this short are sorted by comparison: a radix pass costs more.
inline constexpr size_t kComparisonSortLimit = 32;

struct WordAndRow {
  uint64_t word;
  uint32_t row;
};

// Most-significant-byte-first radix sort over the key words. The rows of a
// range are held with their current word; each pass buckets them by one
// byte of it (stably), and each bucket goes on with the next byte, then the
// next word. Short ranges are sorted by comparison.
template <typename WordOf>
class RowOrderer {
 public:
  RowOrderer(std::vector<uint32_t>& order, size_t width, const WordOf& wordOf)
      : order_(order), width_(width), wordOf_(wordOf), items_(order.size()), spare_(order.size()) {}

  // Orders order_[lo, hi) by the words from `w` on; the words before `w`
  // are equal throughout the range.
  void ByWords(size_t lo, size_t hi, size_t w) {
    for (; w < width_ && hi - lo > 1; ++w) {
      uint64_t first = Word(order_[lo], w);
      bool allEqual = true;
      for (size_t i = lo; i < hi; ++i) {
        uint64_t word = Word(order_[i], w);
        items_[i] = {word, order_[i]};
        allEqual = allEqual && word == first;
      }
      if (!allEqual) {
        ByBytes(lo, hi, w, 7);
        return;
      }
    }
  }

 private:
  uint64_t Word(uint32_t row, size_t w) const { return wordOf_(row, w); }

  // Orders items_[lo, hi), whose word `w` agrees above byte `b` (7 is the
  // most significant), and writes the rows back to order_.
  void ByBytes(size_t lo, size_t hi, size_t w, int b) {
    if (hi - lo <= kComparisonSortLimit) {
      SortByComparison(lo, hi, w);
      return;
    }
    // Down to the first byte the rows do not all share.
    uint32_t counts[256];
    int shift;
    while (true) {
      std::fill(counts, counts + 256, 0u);
      shift = 8 * b;
      for (size_t i = lo; i < hi; ++i) ++counts[(items_[i].word >> shift) & 0xFF];
      if (counts[(items_[lo].word >> shift) & 0xFF] != hi - lo) break;
      if (b == 0) {  // the whole word is shared
        WriteBack(lo, hi);
        ByWords(lo, hi, w + 1);
        return;
      }
      --b;
    }
    size_t starts[257];
    starts[0] = lo;
    for (int d = 0; d < 256; ++d) starts[d + 1] = starts[d] + counts[d];
    size_t next[256];
    std::copy(starts, starts + 256, next);
    for (size_t i = lo; i < hi; ++i) spare_[next[(items_[i].word >> shift) & 0xFF]++] = items_[i];
    std::copy(spare_.begin() + static_cast<std::ptrdiff_t>(lo), spare_.begin() + static_cast<std::ptrdiff_t>(hi),
              items_.begin() + static_cast<std::ptrdiff_t>(lo));
    for (int d = 0; d < 256; ++d) {
      size_t from = starts[d], to = starts[d + 1];
      if (to - from <= 1) {
        WriteBack(from, to);
      } else if (b > 0) {
        ByBytes(from, to, w, b - 1);
      } else {
        WriteBack(from, to);  // the whole word is equal in this bucket
        ByWords(from, to, w + 1);
      }
    }
  }

  // Insertion sort: stable, and quick on ranges this short.
  void SortByComparison(size_t lo, size_t hi, size_t w) {
    auto less = [&](const WordAndRow& a, const WordAndRow& b) {
      if (a.word != b.word) return a.word < b.word;
      for (size_t k = w + 1; k < width_; ++k) {
        uint64_t x = Word(a.row, k), y = Word(b.row, k);
        if (x != y) return x < y;
      }
      return false;
    };
    for (size_t i = lo + 1; i < hi; ++i) {
      WordAndRow item = items_[i];
      size_t j = i;
      for (; j > lo && less(item, items_[j - 1]); --j) items_[j] = items_[j - 1];
      items_[j] = item;
    }
    WriteBack(lo, hi);
  }

  void WriteBack(size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) order_[i] = items_[i].row;
  }

  std::vector<uint32_t>& order_;
  size_t width_;
  const WordOf& wordOf_;
  std::vector<WordAndRow> items_;  // rows with their current word, by position
  std::vector<WordAndRow> spare_;  // room for one bucketing pass
};

}  // namespace key_order_detail

// Row numbers 0 .. rows - 1 in ascending order of their keys of `width`
// words, `wordOf(row, w)` giving word w of a row's key; rows with equal
// keys keep their relative order.
template <typename WordOf>
std::vector<uint32_t> OrderOfRows(size_t rows, size_t width, const WordOf& wordOf) {
  std::vector<uint32_t> order(rows);
  for (size_t i = 0; i < rows; ++i) order[i] = static_cast<uint32_t>(i);
  key_order_detail::RowOrderer<WordOf>(order, width, wordOf).ByWords(0, rows, 0);
  return order;
}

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
