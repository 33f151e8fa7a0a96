#include "dos/cp850.h"

#include <gtest/gtest.h>

namespace vexlor::dos {
namespace {

TEST(Cp850, CapitalsOfLettersAndAccentedLetters) {
  EXPECT_EQ(Cp850Capitals("c:\\bbs\\node1"), "C:\\BBS\\NODE1");
  EXPECT_EQ(Cp850Capital(0x81), 0x9A);  // u umlaut
  EXPECT_EQ(Cp850Capital(0x98), 0x59);  // y diaeresis has no accented capital
  EXPECT_EQ(Cp850Capital(0xEC), 0xED);
  EXPECT_EQ(Cp850Capital(0x9A), 0x9A);  // capitals stay
  EXPECT_EQ(Cp850Capital(0xE1), 0xE1);  // sharp s has no capital
  int changed = 0;
  for (int b = 0x80; b < 256; ++b) changed += Cp850Capital(static_cast<unsigned char>(b)) != b;
  EXPECT_EQ(changed, 32);
}

TEST(Cp850, DisplaysAsUnicode) {
  EXPECT_EQ(Cp850ToUtf8("A\x81\xB3"), "A\xC3\xBC\xE2\x94\x82");  // A u-umlaut box line
  EXPECT_EQ(Cp850ToUnicode(0x9C), U'\u00A3');
  EXPECT_EQ(Cp850ToUnicode(0xFF), U'\u00A0');
}

// Typed characters become bytes again: every high byte round-trips, the
// pilcrow and section sign (also glyphs of 0x14, 0x15) type their high byte.
TEST(Cp850, TypedCharactersBackToBytes) {
  for (int b = 0x80; b < 256; ++b) {
    EXPECT_EQ(Cp850FromUnicode(Cp850ToUnicode(static_cast<unsigned char>(b))), b) << b;
  }
  EXPECT_EQ(Cp850FromUnicode(U'a'), 'a');
  EXPECT_EQ(Cp850FromUnicode(U'\u00B6'), 0xF4);
  EXPECT_EQ(Cp850FromUnicode(U'\u20AC'), -1);  // the euro sign is not in the code page
}

}  // namespace
}  // namespace vexlor::dos
