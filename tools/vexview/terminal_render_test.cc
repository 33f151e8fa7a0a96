/*
 * Feeds small display files through ParseDisplayFile and RenderTerminal together and compares the
 * whole output byte for byte, so a change in either one can fail a test here. Most inputs run both
 * with and without colours, which separates errors in the text from errors in the sequences.
 */
#include "vexview/terminal_render.h"

#include <gtest/gtest.h>

#include "vexview/menu_fixtures.h"

namespace vexlor::vexview {
namespace {

std::string Ansi(const std::string& bytes, bool clearScreen = true) {
  return RenderTerminal(ParseDisplayFile(bytes), {.colour = true, .clearScreen = clearScreen});
}
std::string Plain(const std::string& bytes) {
  return RenderTerminal(ParseDisplayFile(bytes), {.colour = false});
}

// Bright foregrounds 14 and 11 on black. The reset is both the last sequence of coloured output
// and the first part of a clear screen.
const std::string kYellow = "\x1b[93;40m", kLightCyan = "\x1b[96;40m", kReset = "\x1b[0m";

TEST(TerminalRenderTest, WorkedExampleMenuInColour) {
  // The newline after the clear is the fixture's own line end. Padding is 33 less the name's
  // length: 28 for Games, 23 for Main Board, 21 for Local Events.
  std::string expected = kReset + "\x1b[2J\x1b[H" + "\n" +
                         kYellow + "  2 - " + kLightCyan + "Games" + std::string(28, ' ') +
                         kYellow + "  1 - " + kLightCyan + "Main Board" + std::string(23, ' ') +
                         "\n" +
                         kYellow + "  5 - " + kLightCyan + "Local Events" + std::string(21, ' ') +
                         kReset + "\n";
  EXPECT_EQ(Ansi(fixtures::WorkedExampleMenu()), expected);
}

TEST(TerminalRenderTest, WorkedExampleMenuPlain) {
  // The clear screen writes nothing here, but the line end behind it still gives the leading
  // newline.
  std::string expected = "\n  2 - Games" + std::string(28, ' ') + "  1 - Main Board" +
                         std::string(23, ' ') + "\n  5 - Local Events" + std::string(21, ' ') +
                         "\n";
  EXPECT_EQ(Plain(fixtures::WorkedExampleMenu()), expected);
}

TEST(TerminalRenderTest, EveryColourCodeMapsToItsAnsiColour) {
  // Foregrounds @X00 to @X0F, each followed by its digit, then the same
  // sixteen colours as backgrounds under white.
  std::string menu, expected;
  // Written out instead of read from kAnsiForeground, so a wrong entry in that table fails the
  // test.
  const char* const foreground[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                      "90", "94", "92", "96", "91", "95", "93", "97"};
  const char* const background[16] = {"40", "44", "42", "46", "41", "45", "43", "47",
                                      "100", "104", "102", "106", "101", "105", "103", "107"};
  const char hex[] = "0123456789ABCDEF";
  for (int i = 0; i < 16; ++i) {
    menu += std::string("@X0") + hex[i] + hex[i];
    expected += std::string("\x1b[") + foreground[i] + ";40m" + hex[i];
  }
  menu += "\r\n";
  expected += "\n";
  // The first pass ended in white on black and a line end keeps the colours in force, so the new
  // row starts without a sequence.
  for (int i = 0; i < 16; ++i) {
    menu += std::string("@X") + hex[i] + "F" + hex[i];
    // @X0F repeats the colours in force, so nothing is sent for it.
    if (i > 0) expected += std::string("\x1b[97;") + background[i] + "m";
    expected += hex[i];
  }
  EXPECT_EQ(Ansi(menu), expected + kReset + "\n");
  EXPECT_EQ(Plain(menu), "0123456789ABCDEF\n0123456789ABCDEF\n");
}

TEST(TerminalRenderTest, UnreadableCodeIsPrintedAsText) {
  // Z is no hexadecimal digit and the last code is cut short, so both stay in the text and yellow
  // stays in force.
  EXPECT_EQ(Ansi("@X0Ea@XZ1b@X"), kYellow + "a@XZ1b@X" + kReset + "\n");
  EXPECT_EQ(Plain("a@XZ1b@X"), "a@XZ1b@X\n");
}

TEST(TerminalRenderTest, TextIsCodePage850AndControlBytesShowAsGlyphs) {
  // e-acute, a full block, and ESC: the escape byte must never reach the
  // terminal raw, or a display file could send sequences of its own.
  std::string out = Plain("Caf\x82 \xdb\x1b[2J");
  EXPECT_EQ(out, "Caf\u00e9 \u2588\u2190[2J\n");
  EXPECT_EQ(Ansi("\x1b").find('\x1b', 0), 0u);  // only our own escapes
  // Text before any colour code is light grey on black, and those colours are sent too.
  EXPECT_EQ(Ansi("\x1b"), "\x1b[37;40m\u2190" + kReset + "\n");
}

TEST(TerminalRenderTest, ClearScreenCanBeLeftOutAndColoursAreSentAgainAfterIt) {
  // Yellow is sent twice because the clear resets the terminal, though the file's own colour never
  // changed.
  EXPECT_EQ(Ansi("@X0Ea@CLS@b"), kYellow + "a" + kReset + "\x1b[2J\x1b[H" + kYellow + "b" +
                                     kReset + "\n");
  EXPECT_EQ(Ansi("@X0Ea@CLS@b", false), kYellow + "ab" + kReset + "\n");
  // With no text the output still stands at a line start, so no closing newline is added.
  EXPECT_EQ(Plain("@CLS@"), "");
  EXPECT_EQ(Ansi(""), kReset);
}

}  // namespace
}  // namespace vexlor::vexview
