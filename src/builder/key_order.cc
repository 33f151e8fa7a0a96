#include "builder/key_order.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vexlor::builder {

void KeyRows::AddRow(std::string_view bytes) {
  size_t start = words.size();
  words.resize(start + width, 0);
  for (size_t w = 0; w < width && w * 8 < bytes.size(); ++w) {
    unsigned char chunk[8] = {};
    std::memcpy(chunk, bytes.data() + w * 8, std::min<size_t>(8, bytes.size() - w * 8));
    uint64_t v;
    std::memcpy(&v, chunk, sizeof v);
    words[start + w] = __builtin_bswap64(v);
  }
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
  explicit RowOrderer(const KeyRows& keys) : keys_(keys), scratch_(keys.rows()), swap_(keys.rows()) {}

  // Orders order[lo, hi) by the words from `w` on; the words before `w` are
  // equal throughout the range.
  void Order(std::vector<uint32_t>& order, size_t lo, size_t hi, size_t w) {
    while (w < keys_.width && hi - lo > 1) {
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
          if (i == hi || Word(order[i], w) != Word(order[runStart], w)) {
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
  uint64_t Word(uint32_t row, size_t w) const { return keys_.words[row * keys_.width + w]; }

  bool Less(uint32_t a, uint32_t b, size_t w) const {
    for (; w < keys_.width; ++w) {
      uint64_t x = Word(a, w), y = Word(b, w);
      if (x != y) return x < y;
    }
    return false;
  }

  // Stable least-significant-digit radix sort of order[lo, hi) by word `w`,
  // a byte at a time, skipping bytes every row shares. True when the word
  // is the same in every row (nothing moved).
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
    for (size_t i = 0; i < n; ++i) order[lo + i] = from[i].row;
    return false;
  }

  const KeyRows& keys_;
  std::vector<WordAndRow> scratch_;
  std::vector<WordAndRow> swap_;
};

}  // namespace

std::vector<uint32_t> OrderOfRows(const KeyRows& keys) {
  std::vector<uint32_t> order(keys.rows());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  RowOrderer(keys).Order(order, 0, order.size(), 0);
  return order;
}

}  // namespace vexlor::builder
