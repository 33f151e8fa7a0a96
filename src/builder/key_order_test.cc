#include "builder/key_order.h"

#include <gtest/gtest.h>

#include <string>

namespace vexlor::builder {
namespace {

TEST(KeyOrder, RowsOrderByUnsignedBytesAndKeepTiesInPlace) {
  // Two words a row: the second word decides the first three; a missing
  // byte counts as 0, below every byte; 0x80 is above 0x7F.
  KeyRows keys(2);
  const std::string rows[] = {
      std::string("sameword\x80", 9), std::string("sameword\x7f", 9), "sameword", std::string("\xff", 1),
      "sameword", "a",
  };
  for (const std::string& r : rows) keys.AddRow(r);
  EXPECT_EQ(OrderOfRows(keys), (std::vector<uint32_t>{5, 2, 4, 1, 0, 3}));
}

TEST(KeyOrder, ManyRowsTakeEveryPath) {
  // Enough rows for the radix passes, with runs of equal first words that
  // the second word orders, bytes every row shares and bytes that differ
  // at both ends of a word.
  KeyRows keys(2);
  std::vector<std::string> rows;
  for (int i = 0; i < 3000; ++i) {
    std::string r = "K" + std::string(1, static_cast<char>('a' + i % 3)) + "const";
    r += static_cast<char>('0' + i % 5);  // the first word's last byte
    r += static_cast<char>((i * 37) % 251);
    r += std::to_string(i % 7);
    rows.push_back(r);
    keys.AddRow(r);
  }
  std::vector<uint32_t> order = OrderOfRows(keys);
  ASSERT_EQ(order.size(), rows.size());
  for (size_t i = 1; i < order.size(); ++i) {
    const std::string &a = rows[order[i - 1]], &b = rows[order[i]];
    auto ua = reinterpret_cast<const unsigned char*>(a.data());
    auto ub = reinterpret_cast<const unsigned char*>(b.data());
    bool less = std::lexicographical_compare(ua, ua + a.size(), ub, ub + b.size());
    ASSERT_TRUE(less || (a == b && order[i - 1] < order[i])) << i;
  }
}

TEST(KeyOrder, RowsDifferingInOneByteOnly) {
  KeyRows keys(1);
  for (int i = 0; i < 200; ++i) keys.AddRow("samewor" + std::string(1, static_cast<char>(199 - i)));
  std::vector<uint32_t> order = OrderOfRows(keys);
  for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(order[i], 199 - i);
}

}  // namespace
}  // namespace vexlor::builder
