#include "builder/key_order.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vexlor::builder {

uint64_t KeyWord(std::initializer_list<std::string_view> parts, size_t w) {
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

namespace {

// Ranges this short are sorted by comparison: a radix pass costs more.
constexpr size_t kComparisonSortLimit = 48;

struct WordAndRow {
  uint64_t word;
  uint32_t row;
};

class RowOrderer {
 public:
  RowOrderer(size_t rows, size_t width, const std::function<uint64_t(uint32_t, size_t)>& wordOf)
      : width_(width), wordOf_(wordOf), scratch_(rows), swap_(rows), words_(rows) {}

  // Orders order[lo, hi) by the words from `w` on; the words before `w` are
  // equal throughout the range.
  void Order(std::vector<uint32_t>& order, size_t lo, size_t hi, size_t w) {
    while (w < width_ && hi - lo > 1) {
      if (hi - lo <= kComparisonSortLimit) {
        std::stable_sort(order.begin() + lo, order.begin() + hi,
                         [&](uint32_t a, uint32_t b) { return Less(a, b, w); });
        return;
      }
      bool allEqual = RadixByWord(order, lo, hi, w);
      if (!allEqual) {
        // Each run of equal words is ordered by the words after it.
        size_t runStart = lo;
        for (size_t i = lo + 1; i <= hi; ++i) {
          if (i == hi || words_[i] != words_[runStart]) {
            if (i - runStart > 1) Order(order, runStart, i, w + 1);
            runStart = i;
          }
        }
        return;
      }
      ++w;  // one run: go on with the next word, without recursion
    }
  }

 private:
  uint64_t Word(uint32_t row, size_t w) const { return wordOf_(row, w); }

  bool Less(uint32_t a, uint32_t b, size_t w) const {
    for (; w < width_; ++w) {
      uint64_t x = Word(a, w), y = Word(b, w);
      if (x != y) return x < y;
    }
    return false;
  }

  // Stable least-significant-digit radix sort of order[lo, hi) by word `w`,
  // a byte at a time, skipping bytes every row shares. True when the word
  // is the same in every row (nothing moved); otherwise words_ holds the
  // word of each position of the range.
  bool RadixByWord(std::vector<uint32_t>& order, size_t lo, size_t hi, size_t w) {
    size_t n = hi - lo;
    WordAndRow* from = scratch_.data();
    WordAndRow* to = swap_.data();
    std::array<std::array<uint32_t, 256>, 8> counts{};
    uint64_t first = Word(order[lo], w), differing = 0;
    for (size_t i = 0; i < n; ++i) {
      uint64_t word = Word(order[lo + i], w);
      from[i] = {word, order[lo + i]};
      differing |= word ^ first;
      for (int d = 0; d < 8; ++d) ++counts[d][(word >> (8 * d)) & 0xFF];
    }
    if (differing == 0) return true;
    for (int d = 0; d < 8; ++d) {
      if (((differing >> (8 * d)) & 0xFF) == 0) continue;
      uint32_t offsets[256];
      uint32_t sum = 0;
      for (int b = 0; b < 256; ++b) {
        offsets[b] = sum;
        sum += counts[d][b];
      }
      for (size_t i = 0; i < n; ++i) to[offsets[(from[i].word >> (8 * d)) & 0xFF]++] = from[i];
      std::swap(from, to);
    }
    for (size_t i = 0; i < n; ++i) {
      order[lo + i] = from[i].row;
      words_[lo + i] = from[i].word;
    }
    return false;
  }

  size_t width_;
  const std::function<uint64_t(uint32_t, size_t)>& wordOf_;
  std::vector<WordAndRow> scratch_;
  std::vector<WordAndRow> swap_;
  std::vector<uint64_t> words_;  // word `w` of the rows at each position after a radix pass
};

}  // namespace

std::vector<uint32_t> OrderOfRows(size_t rows, size_t width,
                                  const std::function<uint64_t(uint32_t row, size_t w)>& wordOf) {
  std::vector<uint32_t> order(rows);
  for (size_t i = 0; i < rows; ++i) order[i] = static_cast<uint32_t>(i);
  RowOrderer(rows, width, wordOf).Order(order, 0, rows, 0);
  return order;
}

}  // namespace vexlor::builder
