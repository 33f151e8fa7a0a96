// Ordering rows by fixed-width keys. A key is a row of big-endian 64-bit
// words, compared as unsigned numbers, first word first: the order of the
// key's bytes compared one by one as unsigned values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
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

// Ranges this short are sorted by insertion: partitioning costs more.
inline constexpr size_t kInsertionSortLimit = 16;

struct WordAndRow {
  uint64_t word;
  uint32_t row;
};

// Multikey quicksort over the key words. The rows of a range are held with
// their current word and split three ways around a pivot word: the rows
// below and above go on with the same word, the rows equal to it with the
// next word, so a beginning many keys share is compared once per row, not
// once per comparison. Past the key's last word the row number itself is
// the word, which keeps rows with equal keys in their order.
//
// Worst case: each split may take off only a few rows; a range nested
// deeper than twice the logarithm of the rows that share its word is heap
// sorted instead, so no shape of keys costs more than O(n log n) word
// comparisons per word of key.
template <typename WordOf>
class RowOrderer {
 public:
  RowOrderer(std::vector<uint32_t>& order, size_t width, const WordOf& wordOf)
      : order_(order), width_(width), wordOf_(wordOf), items_(order.size()) {}

  void Run() {
    for (size_t i = 0; i < items_.size(); ++i) items_[i] = {Word(order_[i], 0), order_[i]};
    Sort(0, items_.size(), 0, SplitBudget(items_.size()));
    for (size_t i = 0; i < items_.size(); ++i) order_[i] = items_[i].row;
  }

 private:
  uint64_t Word(uint32_t row, size_t w) const { return w < width_ ? wordOf_(row, w) : row; }

  static int SplitBudget(size_t rows) { return 2 * (64 - __builtin_clzll(rows | 1)); }

  // Orders items_[lo, hi), whose words before `w` are equal throughout and
  // whose `word` holds word `w`, in at most `budget` nested splits.
  void Sort(size_t lo, size_t hi, size_t w, int budget) {
    while (hi - lo > 1) {
      if (hi - lo <= kInsertionSortLimit) {
        InsertionSort(lo, hi, w);
        return;
      }
      if (budget-- == 0) {
        HeapSort(lo, hi, w);
        return;
      }
      uint64_t pivot = PivotWord(lo, hi);
      // [lo, lt) below the pivot, [lt, gt) equal to it, [gt, hi) above.
      size_t lt = lo, i = lo, gt = hi;
      while (i < gt) {
        uint64_t word = items_[i].word;
        if (word < pivot) std::swap(items_[lt++], items_[i++]);
        else if (word > pivot) std::swap(items_[i], items_[--gt]);
        else ++i;
      }
      if (gt - lt > 1 && w < width_) {
        for (size_t k = lt; k < gt; ++k) items_[k].word = Word(items_[k].row, w + 1);
        Sort(lt, gt, w + 1, SplitBudget(gt - lt));
      }
      // The smaller side by recursion, the larger by the loop: the stack
      // stays logarithmic.
      if (lt - lo < hi - gt) {
        Sort(lo, lt, w, budget);
        lo = gt;
      } else {
        Sort(gt, hi, w, budget);
        hi = lt;
      }
    }
  }

  uint64_t PivotWord(size_t lo, size_t hi) const {
    auto median = [&](size_t a, size_t b, size_t c) {
      uint64_t x = items_[a].word, y = items_[b].word, z = items_[c].word;
      return std::max(std::min(x, y), std::min(std::max(x, y), z));
    };
    size_t n = hi - lo, mid = lo + n / 2;
    if (n < 128) return median(lo, mid, hi - 1);
    // The median of three medians for larger ranges.
    size_t d = n / 8;
    uint64_t a = median(lo, lo + d, lo + 2 * d), b = median(mid - d, mid, mid + d),
             c = median(hi - 1 - 2 * d, hi - 1 - d, hi - 1);
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
  }

  // Whether item a's key is below item b's, both from word `w` on.
  bool Less(const WordAndRow& a, const WordAndRow& b, size_t w) const {
    if (a.word != b.word) return a.word < b.word;
    for (size_t k = w + 1; k <= width_; ++k) {
      uint64_t x = Word(a.row, k), y = Word(b.row, k);
      if (x != y) return x < y;
    }
    return false;
  }

  void InsertionSort(size_t lo, size_t hi, size_t w) {
    for (size_t i = lo + 1; i < hi; ++i) {
      WordAndRow item = items_[i];
      size_t j = i;
      for (; j > lo && Less(item, items_[j - 1], w); --j) items_[j] = items_[j - 1];
      items_[j] = item;
    }
  }

  void HeapSort(size_t lo, size_t hi, size_t w) {
    auto first = items_.begin() + static_cast<std::ptrdiff_t>(lo);
    auto last = items_.begin() + static_cast<std::ptrdiff_t>(hi);
    auto less = [&](const WordAndRow& a, const WordAndRow& b) { return Less(a, b, w); };
    std::make_heap(first, last, less);
    std::sort_heap(first, last, less);
  }

  std::vector<uint32_t>& order_;
  size_t width_;
  const WordOf& wordOf_;
  std::vector<WordAndRow> items_;  // rows with their current word, by position
};

}  // namespace key_order_detail

// Row numbers 0 .. rows - 1 in ascending order of their keys of `width`
// words, `wordOf(row, w)` giving word w of a row's key; rows with equal
// keys keep their relative order.
template <typename WordOf>
std::vector<uint32_t> OrderOfRows(size_t rows, size_t width, const WordOf& wordOf) {
  std::vector<uint32_t> order(rows);
  for (size_t i = 0; i < rows; ++i) order[i] = static_cast<uint32_t>(i);
  key_order_detail::RowOrderer<WordOf>(order, width, wordOf).Run();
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
