/*
 * Tests the parser by comparing whole segment lists, so a missing, extra or wrongly split segment
 * fails as surely as a wrong colour. The cases run from a complete menu to single codes, broken
 * codes, line ends and raw bytes.
 */
#include "vexview/display_file.h"

#include <gtest/gtest.h>

#include "vexview/menu_fixtures.h"

namespace vexlor::vexview {
namespace {

Segment Text(std::string text, uint8_t background, uint8_t foreground) {
  return {SegmentKind::kText, {background, foreground}, std::move(text)};
}
// The defaults are the colours a screen starts with.
Segment LineEnd(uint8_t background = 0, uint8_t foreground = 7) {
  return {SegmentKind::kLineEnd, {background, foreground}, ""};
}

TEST(DisplayFileTest, WorkedExampleMenuParsesToItsRuns) {
  std::string menu = fixtures::WorkedExampleMenu();
  // The size adds up as 5 bytes for the clear code, 2 for each of two line ends, and three entries
  // of 47: two 4-byte colour codes, 6 bytes of number and 33 of name.
  ASSERT_EQ(menu.size(), 150u);
  std::vector<Segment> expected = {
      {SegmentKind::kClearScreen, {}, ""},
      LineEnd(),
      Text("  2 - ", 0, 14), Text("Games" + std::string(28, ' '), 0, 11),
      Text("  1 - ", 0, 14), Text("Main Board" + std::string(23, ' '), 0, 11),
      LineEnd(0, 11),
      Text("  5 - ", 0, 14), Text("Local Events" + std::string(21, ' '), 0, 11),
  };
  EXPECT_EQ(ParseDisplayFile(menu), expected);
}

TEST(DisplayFileTest, ColourCodesSetBackgroundThenForeground) {
  EXPECT_EQ(ParseDisplayFile("@X1Ea@Xf0b@X07c"),
            (std::vector<Segment>{Text("a", 1, 14), Text("b", 15, 0), Text("c", 0, 7)}));
  // A code repeating the colours in force does not split the run.
  EXPECT_EQ(ParseDisplayFile("@X0Eab@X0Ecd"), (std::vector<Segment>{Text("abcd", 0, 14)}));
}

TEST(DisplayFileTest, UnreadableCodesStayText) {
  const char* const cases[] = {
      "@XZ1", "@X", "@X1", "@X1G", "@x0E", "@CLS", "@cls@", "@", "@ X0E", "@XX0",
  };
  for (const char* c : cases) {
    // Expecting the starting colours also shows that a half-read code such as "@X1G" changes
    // nothing.
    EXPECT_EQ(ParseDisplayFile(c), (std::vector<Segment>{Text(c, 0, 7)})) << c;
  }
  // Only the bytes that make a code are taken: "@@X0E" is "@" then a code.
  EXPECT_EQ(ParseDisplayFile("@@X0Ex@CLS@@X"),
            (std::vector<Segment>{Text("@", 0, 7), Text("x", 0, 14),
                                  {SegmentKind::kClearScreen, {0, 14}, ""}, Text("@X", 0, 14)}));
}

TEST(DisplayFileTest, CrLfLoneCrAndLoneLfEachEndOneLine) {
  // Only CR before LF is a pair, so the "\n\r" near the end counts as two line ends.
  EXPECT_EQ(ParseDisplayFile("a\r\nb\rc\nd\n\re"),
            (std::vector<Segment>{Text("a", 0, 7), LineEnd(), Text("b", 0, 7), LineEnd(),
                                  Text("c", 0, 7), LineEnd(), Text("d", 0, 7), LineEnd(),
                                  LineEnd(), Text("e", 0, 7)}));
}

TEST(DisplayFileTest, OtherBytesPassUnchanged) {
  // The explicit length keeps the leading NUL, which would otherwise end the string at once.
  std::string bytes = std::string("\x00\x1b\x82\xff\t", 5);
  EXPECT_EQ(ParseDisplayFile(bytes), (std::vector<Segment>{Text(bytes, 0, 7)}));
  EXPECT_TRUE(ParseDisplayFile("").empty());
}

}  // namespace
}  // namespace vexlor::vexview
