/*
 * Checks padding, decoding and trimming against exact strings, so that one blank too many or too
 * few fails.
 */
#include "dos/text_field.h"

#include <gtest/gtest.h>

#include <optional>

namespace vexlor::dos {
namespace {

using namespace std::string_literals;

TEST(TextField, PadsAndCuts) {
  EXPECT_EQ(PadField("ab", 5), "ab   ");
  EXPECT_EQ(PadField("abcdefg", 5), "abcde");
  EXPECT_EQ(PadField("", 3), "   ");
}

// The buffer starts as question marks, so a byte that DecodeNulField leaves unwritten shows in the
// comparison.
std::optional<std::string> Decode(std::string_view field) {
  std::string out(field.size(), '?');
  if (!DecodeNulField(field, out.data())) return std::nullopt;
  return out;
}

TEST(TextField, HostFieldsEndAtTheirFirstNul) {
  // The s suffix keeps the bytes after the NUL in the string: 13 bytes go in, so four letters and
  // nine blanks come out.
  EXPECT_EQ(Decode("Chat\0old name"s), "Chat         ");
  EXPECT_EQ(Decode("\0abc"s), "    ");
  EXPECT_EQ(Decode(" a \0"s), " a  ");  // leading and inner blanks stay
  EXPECT_EQ(Decode("abcd"), std::nullopt);
}

TEST(TextField, TrimsOnlyTrailingBlanks) {
  EXPECT_EQ(TrimTrailingBlanks("  a b  "), "  a b");
  EXPECT_EQ(TrimTrailingBlanks("a\t \0"s), "a\t \0"s);
  EXPECT_EQ(TrimTrailingBlanks("    "), "");
  // Runs of blanks shorter than, equal to and longer than eight, and a
  // whole padded field.
  for (size_t blanks : {0, 7, 8, 9, 16, 17, 40}) {
    EXPECT_EQ(TrimTrailingBlanks("x  y" + std::string(blanks, ' ')), "x  y") << blanks;
    EXPECT_EQ(TrimTrailingBlanks(std::string(blanks, ' ')), "") << blanks;
    // The last byte is no blank, so nothing may go, even with eight or more blanks in a row before
    // it.
    EXPECT_EQ(TrimTrailingBlanks("\xff" + std::string(blanks, ' ') + "!"), "\xff" + std::string(blanks, ' ') + "!");
  }
}

}  // namespace
}  // namespace vexlor::dos
