// Ordering rows by fixed-width keys. A key is a row of big-endian 64-bit
// words, compared as unsigned numbers, first word first: the order of the
// key's bytes compared one by one as unsigned values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "builder/workers.h"
#include "dos/fresh_memory.h"

namespace vexlor::builder {

namespace key_order_detail {

// Ranges this short are sorted by insertion: partitioning costs more.
inline constexpr size_t kInsertionSortLimit = 16;
// Ranges this long are split by the first byte of their word in which
// items differ, in one counting pass; shorter ones around a pivot.
inline constexpr size_t kByteSplitLimit = 128;
// Ranges of rows this short are sorted by insertion on their current
// word: a counting pass over 256 digits costs more.
inline constexpr size_t kRowInsertionLimit = 24;

// Multikey quicksort over key words. A range is split three ways around a
// pivot word: the items below and above go on with the same word, the
// items equal to it with the next word, so a beginning many keys share is
// compared once per item, not once per comparison. A long range is first
// split into up to 256 parts by the highest byte of the word in which its
// items differ (skipping the bytes they all share), each item moved once.
//
// Worst case: each split may take off only a few items; a range nested
// deeper than twice the logarithm of the items that share its word is heap
// sorted instead, so no shape of keys costs more than O(n log n) word
// comparisons per word of key.
//
// `Access` gives word w of an item (Word).
template <typename T, typename Access>
class MultikeyQuicksort {
 public:
  MultikeyQuicksort(std::vector<T>& items, size_t width, Access& access)
      : items_(items), width_(width), access_(access) {}

  void Run(Workers& workers) { Run(workers, SplitBudget(items_.size())); }
  // With a smaller budget the heap sort takes over sooner; the order is the same.
  // With several threads the items are split on this one until the parts
  // are no longer than a thread's share; the parts are then sorted by the
  // workers, each part by one of them, so the order does not depend on who
  // sorts what.
  void Run(Workers& workers, int budget) {
    size_t n = items_.size();
    if (workers.threads() == 1) {
      Sort(0, n, 0, budget);
      return;
    }
    partLimit_ = std::max<size_t>(n / workers.threads(), 1);
    Sort(0, n, 0, budget);
    partLimit_ = 0;
    workers.ForEach(parts_.size(), [&](size_t k) { Sort(parts_[k].lo, parts_[k].hi, parts_[k].w, parts_[k].budget); });
    parts_.clear();
  }

 private:
  // A range waiting to be sorted by a worker thread.
  struct Part {
    size_t lo, hi, w;
    int budget;
  };

  static int SplitBudget(size_t n) { return 2 * (64 - __builtin_clzll(n | 1)); }
  uint64_t Word(size_t i, size_t w) const { return access_.Word(items_[i], w); }

  // Orders items_[lo, hi), whose words before `w` are equal throughout,
  // in at most `budget` nested splits.
  void Sort(size_t lo, size_t hi, size_t w, int budget) {
    while (hi - lo > 1) {
      // While sharing out, a part short enough is kept for a worker thread.
      if (hi - lo <= partLimit_) {
        parts_.push_back({lo, hi, w, budget});
        return;
      }
      if (hi - lo <= kInsertionSortLimit) {
        InsertionSort(lo, hi, w);
        return;
      }
      if (hi - lo >= kByteSplitLimit) {
        SplitByByte(lo, hi, w, budget);
        return;
      }
      if (budget-- == 0) {
        HeapSort(lo, hi, w);
        return;
      }
      uint64_t pivot = PivotWord(lo, hi, w);
      auto [lt, gt] = Partition(lo, hi, w, pivot);
      if (gt - lt > 1 && w + 1 < width_) {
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

  // Orders [lo, hi) by splitting it on the highest byte of word `w` that
  // not all its items share. Each part has one more byte in common, so a
  // word is split at most eight times; all items alike go on with the next
  // word at once.
  void SplitByByte(size_t lo, size_t hi, size_t w, int budget) {
    uint64_t first = Word(lo, w), differ = 0;
    for (size_t i = lo + 1; i < hi; ++i) differ |= Word(i, w) ^ first;
    if (differ == 0) {
      if (w + 1 < width_) {
        Sort(lo, hi, w + 1, SplitBudget(hi - lo));
      }
      return;
    }
    int shift = 56 - (__builtin_clzll(differ) & ~7);
    auto digit = [&](size_t i) { return static_cast<size_t>((Word(i, w) >> shift) & 0xFF); };
    uint32_t starts[257] = {};
    for (size_t i = lo; i < hi; ++i) ++starts[digit(i) + 1];
    for (size_t d = 0; d < 256; ++d) starts[d + 1] += starts[d];
    {
      // Each item is moved once, straight into its part.
      uint32_t next[256];
      std::copy(starts, starts + 256, next);
      for (size_t d = 0; d < 256; ++d) {
        while (next[d] < starts[d + 1]) {
          size_t at = lo + next[d], to = digit(at);
          if (to == d) {
            ++next[d];
          } else {
            std::swap(items_[at], items_[lo + next[to]++]);
          }
        }
      }
    }
    for (size_t d = 0; d < 256; ++d) {
      if (starts[d + 1] - starts[d] > 1) Sort(lo + starts[d], lo + starts[d + 1], w, budget);
    }
  }

  // Splits [lo, hi) into [lo, lt) below the pivot, [lt, gt) equal to it and
  // [gt, hi) above, returning {lt, gt}. The two scans meet in the middle and
  // swap only items on the wrong side, so a range already in order costs no
  // swap; items equal to the pivot are parked at the two ends as they are
  // met and moved to the middle at the end.
  std::pair<size_t, size_t> Partition(size_t lo, size_t hi, size_t w, uint64_t pivot) {
    auto at = [&](std::ptrdiff_t i) -> T& { return items_[static_cast<size_t>(i)]; };
    const auto first = static_cast<std::ptrdiff_t>(lo), last = static_cast<std::ptrdiff_t>(hi) - 1;
    std::ptrdiff_t a = first, b = first, c = last, d = last;
    while (true) {
      for (uint64_t x; b <= c && (x = access_.Word(at(b), w)) <= pivot; ++b) {
        if (x == pivot && a++ != b) std::swap(at(a - 1), at(b));
      }
      for (uint64_t x; b <= c && (x = access_.Word(at(c), w)) >= pivot; --c) {
        if (x == pivot && c != d--) std::swap(at(c), at(d + 1));
      }
      if (b > c) break;
      std::swap(at(b++), at(c--));
    }
    // [first, a) and (d, last] hold the equal items; [a, b) is below, (c, d] above.
    auto swapRuns = [&](std::ptrdiff_t x, std::ptrdiff_t y, std::ptrdiff_t n) {
      for (std::ptrdiff_t k = 0; k < n; ++k) std::swap(at(x + k), at(y + k));
    };
    std::ptrdiff_t n = std::min(a - first, b - a);
    swapRuns(first, b - n, n);
    n = std::min(d - c, last - d);
    swapRuns(b, last + 1 - n, n);
    return {lo + static_cast<size_t>(b - a), hi - static_cast<size_t>(d - c)};
  }

  uint64_t PivotWord(size_t lo, size_t hi, size_t w) const {
    auto median = [&](size_t a, size_t b, size_t c) {
      uint64_t x = Word(a, w), y = Word(b, w), z = Word(c, w);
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

  // Whether a's key is below b's, both equal before word `w`.
  bool Less(const T& a, const T& b, size_t w) const {
    for (size_t k = w; k < width_; ++k) {
      uint64_t x = access_.Word(a, k), y = access_.Word(b, k);
      if (x != y) return x < y;
    }
    return false;
  }

  void InsertionSort(size_t lo, size_t hi, size_t w) {
    for (size_t i = lo + 1; i < hi; ++i) {
      T item = items_[i];
      size_t j = i;
      for (; j > lo && Less(item, items_[j - 1], w); --j) items_[j] = items_[j - 1];
      items_[j] = item;
    }
  }

  void HeapSort(size_t lo, size_t hi, size_t w) {
    auto first = items_.begin() + static_cast<std::ptrdiff_t>(lo);
    auto last = items_.begin() + static_cast<std::ptrdiff_t>(hi);
    auto less = [&](const T& a, const T& b) { return Less(a, b, w); };
    std::make_heap(first, last, less);
    std::sort_heap(first, last, less);
  }

  std::vector<T>& items_;
  size_t width_;
  Access& access_;
  size_t partLimit_ = 0;  // not 0 only while ranges are being shared out
  std::vector<Part> parts_;
};

template <typename WordOf>
struct ItemAccess {
  const WordOf& wordOf;
  template <typename T>
  uint64_t Word(const T& item, size_t w) const { return wordOf(item, w); }
};

// A row number with word `w` of its key, the word being sorted on, so the
// passes over a range read the items alone; deeper words come from the key.
struct WordAndRow {
  uint64_t word;
  uint32_t row;
};

// A stable radix sort of rows on their key words, most significant first.
// A range is split by the highest byte of its current word that not all its
// items share, into up to 256 parts through a buffer, each item moved once
// and in its order, so the bytes all items share are skipped. A range whose
// items all share the word goes on with the next word, each item's word
// read once from its key.
//
// Worst case: each part has one more byte of the word in common, so an item
// takes part in at most eight splits and one step down per word; short
// ranges cost at most kRowInsertionLimit steps an item per word. No shape
// of keys costs more than O(n) per byte of key.
template <typename WordOf>
class RowRadixSort {
 public:
  RowRadixSort(size_t rows, size_t width, const WordOf& wordOf)
      : width_(width), wordOf_(wordOf) {
    dos::ResizeFresh(items_, rows);
    for (size_t i = 0; i < rows; ++i) {
      auto row = static_cast<uint32_t>(i);
      items_[i] = {width_ ? wordOf_(row, 0) : 0, row};
    }
  }

  std::vector<uint32_t> Run() {
    size_t n = items_.size();
    if (width_ > 0) Sort(0, n, 0);
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = items_[i].row;
    return order;
  }

 private:
  // Orders items_[lo, hi), whose words before `w` are equal throughout.
  void Sort(size_t lo, size_t hi, size_t w) {
    WordAndRow* a = items_.data();
    if (hi - lo < 2) return;
    if (hi - lo <= kRowInsertionLimit) {
      SortShort(lo, hi, w);
      return;
    }
    uint64_t first = a[lo].word, differ = 0;
    for (size_t i = lo + 1; i < hi; ++i) differ |= a[i].word ^ first;
    // All alike: on to the next word that is not, reading each word once.
    while (differ == 0) {
      if (++w == width_) return;
      first = a[lo].word = wordOf_(a[lo].row, w);
      for (size_t i = lo + 1; i < hi; ++i) {
        uint64_t x = wordOf_(a[i].row, w);
        a[i].word = x;
        differ |= x ^ first;
      }
    }
    int shift = 56 - (__builtin_clzll(differ) & ~7);
    auto digit = [shift](const WordAndRow& item) { return static_cast<size_t>((item.word >> shift) & 0xFF); };
    // Only the digits between the lowest and the highest met are walked:
    // names use a few dozen of the 256.
    uint32_t counts[256] = {};
    size_t low = 255, high = 0;
    for (size_t i = lo; i < hi; ++i) {
      size_t d = digit(a[i]);
      ++counts[d];
      low = std::min(low, d);
      high = std::max(high, d);
    }
    uint32_t next[256];
    uint32_t at = 0;
    for (size_t d = low; d <= high; ++d) {
      next[d] = at;
      at += counts[d];
    }
    // Fresh memory costs a page fault a page: the buffer is made at the
    // first split, never for rows whose keys are all equal.
    if (spare_.empty()) dos::ResizeFresh(spare_, items_.size());
    WordAndRow* spare = spare_.data() + lo;
    for (size_t i = lo; i < hi; ++i) spare[next[digit(a[i])]++] = a[i];
    std::copy(spare, spare + (hi - lo), a + lo);
    size_t start = lo;
    for (size_t d = low; d <= high; ++d) {
      size_t end = start + counts[d];
      if (counts[d] > 1) Sort(start, end, w);
      start = end;
    }
  }

  // By insertion on word `w`, items with equal words kept in order; each run
  // of equal words goes on with the next word.
  void SortShort(size_t lo, size_t hi, size_t w) {
    WordAndRow* a = items_.data();
    for (size_t i = lo + 1; i < hi; ++i) {
      WordAndRow item = a[i];
      size_t j = i;
      for (; j > lo && item.word < a[j - 1].word; --j) a[j] = a[j - 1];
      a[j] = item;
    }
    if (w + 1 == width_) return;
    for (size_t i = lo; i < hi;) {
      size_t j = i + 1;
      while (j < hi && a[j].word == a[i].word) ++j;
      if (j - i > 1) {
        for (size_t k = i; k < j; ++k) a[k].word = wordOf_(a[k].row, w + 1);
        Sort(i, j, w + 1);
      }
      i = j;
    }
  }

  size_t width_;
  const WordOf& wordOf_;
  std::vector<WordAndRow> items_;
  std::vector<WordAndRow> spare_;
};

}  // namespace key_order_detail

// Row numbers 0 .. rows - 1 in ascending order of their keys of `width`
// words, `wordOf(row, w)` giving word w of a row's key; rows with equal
// keys keep their relative order.
template <typename WordOf>
std::vector<uint32_t> OrderOfRows(size_t rows, size_t width, const WordOf& wordOf) {
  return key_order_detail::RowRadixSort<WordOf>(rows, width, wordOf).Run();
}

// Sorts `items` in place in ascending order of their keys of `width` words,
// `wordOf(item, w)` giving word w of an item's key. Items move whole, with
// no table beside them; items with equal keys end in no fixed order, which
// keys that end in a unique number never have. The workers share the work.
template <typename T, typename WordOf>
void SortByKeyWords(std::vector<T>& items, size_t width, const WordOf& wordOf, Workers& workers) {
  using namespace key_order_detail;
  ItemAccess<WordOf> access{wordOf};
  MultikeyQuicksort<T, ItemAccess<WordOf>>(items, width, access).Run(workers);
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
