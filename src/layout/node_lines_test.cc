/*
 * Pins down the line rules on short texts, each with the lines expected from it.
 */
#include "layout/node_lines.h"

#include <gtest/gtest.h>

namespace vexlor::layout {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

TEST(NodeLines, LineRules) {
  EXPECT_EQ(SplitNodeLines("a\r\nb\rc", 20), (Lines{"a", "b", "c"}));
  EXPECT_EQ(SplitNodeLines("a\r\r\nb\r\n", 20), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitNodeLines("a\nb\n", 20), (Lines{"a\nb\n"}));       // lone LF is text
  EXPECT_EQ(SplitNodeLines("a\r\n\nb", 20), (Lines{"a", "\nb"}));  // only one LF is taken
  // The dropped NUL still uses up the place after the CR, so the LF behind it is text and starts a
  // second line.
  EXPECT_EQ(SplitNodeLines("a\0b\r\0\n"s, 20), (Lines{"ab", "\n"}));
  EXPECT_EQ(SplitNodeLines("a\r\nb\x1a\r\nc\r\n", 20), (Lines{"a", "b"}));
  EXPECT_EQ(SplitNodeLines("a\r\n\x1a", 20), (Lines{"a"}));
  EXPECT_EQ(SplitNodeLines("", 20), Lines{});
  EXPECT_EQ(SplitNodeLines("1\r2\r3\r4", 2), (Lines{"1", "2"}));
}

}  // namespace
}  // namespace vexlor::layout
