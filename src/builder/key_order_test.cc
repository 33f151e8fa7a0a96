#include "builder/key_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>

namespace vexlor::builder {
namespace {

// Word `w` of the key made of `parts` one after another, bytes past its
// end 0: byte by byte, as plainly as it can be said.
uint64_t KeyWord(std::initializer_list<std::string_view> parts, size_t w) {
  std::string key;
  for (std::string_view part : parts) key += part;
  uint64_t word = 0;
  for (size_t i = 8 * w; i < 8 * w + 8; ++i) word = word << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  return word;
}

std::vector<uint32_t> OrderOf(const std::vector<std::string>& rows, size_t width) {
  return OrderOfRows(rows.size(), width, [&](uint32_t row, size_t w) { return KeyWord({rows[row]}, w); });
}

TEST(KeyOrder, RowsOrderByUnsignedBytesAndKeepTiesInPlace) {
  // Two words a row: the second word decides the first three; a missing
  // byte counts as 0, below every byte; 0x80 is above 0x7F.
  std::vector<std::string> rows = {
      std::string("sameword\x80", 9), std::string("sameword\x7f", 9), "sameword", std::string("\xff", 1),
      "sameword", "a",
  };
  EXPECT_EQ(OrderOf(rows, 2), (std::vector<uint32_t>{5, 2, 4, 1, 0, 3}));
}

TEST(KeyOrder, ManyRowsTakeEveryPath) {
  // Enough rows for the radix passes, with runs of equal first words that
  // the second word orders, bytes every row shares and bytes that differ
  // at both ends of a word.
  std::vector<std::string> rows;
  for (int i = 0; i < 3000; ++i) {
    std::string r = "K" + std::string(1, static_cast<char>('a' + i % 3)) + "const";
    r += static_cast<char>('0' + i % 5);  // the first word's last byte
    r += static_cast<char>((i * 37) % 251);
    r += std::to_string(i % 7);
    rows.push_back(r);
  }
  std::vector<uint32_t> order = OrderOf(rows, 2);
  ASSERT_EQ(order.size(), rows.size());
  for (size_t i = 1; i < order.size(); ++i) {
    const std::string &a = rows[order[i - 1]], &b = rows[order[i]];
    auto ua = reinterpret_cast<const unsigned char*>(a.data());
    auto ub = reinterpret_cast<const unsigned char*>(b.data());
    bool less = std::lexicographical_compare(ua, ua + a.size(), ub, ub + b.size());
    ASSERT_TRUE(less || (a == b && order[i - 1] < order[i])) << i;
  }
}

TEST(KeyOrder, EqualKeysKeepTheirOrderInLongRanges) {
  // Long runs of equal keys go through every way of splitting a range;
  // within each run the rows must stay in their first order.
  std::vector<std::string> rows;
  for (int i = 0; i < 5000; ++i) rows.push_back(i % 3 ? "Games - Arcade" : std::string(1 + i % 5, static_cast<char>('a' + i % 4)));
  std::vector<uint32_t> order = OrderOf(rows, 2);
  for (size_t i = 1; i < order.size(); ++i) {
    const std::string &a = rows[order[i - 1]], &b = rows[order[i]];
    ASSERT_TRUE(a < b || (a == b && order[i - 1] < order[i])) << i;  // ASCII keys: std::string order is byte order
  }
}

TEST(KeyOrder, RowsDifferingInOneByteOnly) {
  std::vector<std::string> rows;
  for (int i = 0; i < 200; ++i) rows.push_back("samewor" + std::string(1, static_cast<char>(199 - i)));
  std::vector<uint32_t> order = OrderOf(rows, 1);
  for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(order[i], 199 - i);
}

TEST(KeyOrder, InPlaceSortGivesTheSameOrderWhereverTheHeapSortTakesOver) {
  // Keys of two words, the second a unique number: the heap sort that
  // bounds the worst case must order exactly as the splits do, from the
  // first split on (budget 0) or deeper down.
  struct Item {
    std::string name;
    uint16_t number;
  };
  auto wordOf = [](const Item& item, size_t w) {
    char number[2] = {static_cast<char>(item.number >> 8), static_cast<char>(item.number & 0xFF)};
    return KeyWord({item.name, std::string_view(number, 2)}, w);
  };
  std::vector<Item> items;
  for (uint16_t i = 0; i < 3000; ++i) {
    std::string name = i % 3 ? "Games - " : "Games - Arcade ";
    name += static_cast<char>('A' + (i * 7919) % 26);
    items.push_back({name.substr(0, 15), static_cast<uint16_t>((i * 2654435761u) >> 20)});
  }
  auto want = items;
  std::sort(want.begin(), want.end(), [](const Item& a, const Item& b) {
    return std::tie(a.name, a.number) < std::tie(b.name, b.number);  // the names are ASCII
  });
  Workers one(1);
  for (int budget : {0, 1, 3, -1}) {
    auto got = items;
    key_order_detail::ItemAccess<decltype(wordOf)> access{wordOf};
    key_order_detail::MultikeyQuicksort<Item, decltype(access)> sort(got, 3, access);
    if (budget < 0) sort.Run(one);
    else sort.Run(one, budget);
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].name, want[i].name) << "budget " << budget << " at " << i;
      ASSERT_EQ(got[i].number, want[i].number) << "budget " << budget << " at " << i;
    }
  }
}

TEST(KeyOrder, ApplyOrderPermutesInPlace) {
  std::vector<std::string> items = {"a", "b", "c", "d", "e"};
  ApplyOrder(items, {3, 0, 4, 1, 2});  // two cycles
  EXPECT_EQ(items, (std::vector<std::string>{"d", "a", "e", "b", "c"}));
  ApplyOrder(items, {0, 1, 2, 3, 4});
  EXPECT_EQ(items, (std::vector<std::string>{"d", "a", "e", "b", "c"}));
}

}  // namespace
}  // namespace vexlor::builder
