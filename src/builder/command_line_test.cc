/*
 * Tests the steps of the command line one by one, then the whole path through ParseCommandLine.
 */
#include "builder/command_line.h"

#include <gtest/gtest.h>

namespace vexlor::builder {
namespace {

using namespace std::string_literals;

TEST(CommandLine, PrepareDropsLeadingBlanksCutsAndCapitalises) {
  EXPECT_EQ(PrepareCommandTail("  node2.cfg f "), "NODE2.CFG F ");
  EXPECT_EQ(PrepareCommandTail("\tdebug"), "\tDEBUG");  // a leading tab stays
  EXPECT_EQ(PrepareCommandTail("a\rb"), "A");
  // The s suffix keeps the NUL and the b after it in the string; a plain literal would end at the
  // NUL and test nothing.
  EXPECT_EQ(PrepareCommandTail("a\0b"s), "A");
  EXPECT_EQ(PrepareCommandTail("\x81x"), "\x81X");  // only a-z change
}

// A run of blanks and tabs separates words once and makes no empty ones, and quotes are ordinary
// characters.
TEST(CommandLine, SplitStopsAtTheLimit) {
  EXPECT_EQ(SplitWords("A B /C DEBUG", 3), (std::vector<std::string>{"A", "B", "/C"}));
  EXPECT_EQ(SplitWords("DEBUG\t \tF", 3), (std::vector<std::string>{"DEBUG", "F"}));
  EXPECT_EQ(SplitWords(" \t ", 3), std::vector<std::string>{});
  EXPECT_EQ(SplitWords("\"A/B\"", 3), std::vector<std::string>{"\"A/B\""});
}

// Only the ending counts: NODEBUG switches debugging on and DEBUGGER does not. In the case A, B,
// /C, DEBUG the last word is the fourth, past the limit, so debug stays false. A configuration
// name in small letters shows that the default was kept, since words from the command line arrive
// in capitals.
TEST(CommandLine, ClassifiesWordsByTheirEndings) {
  struct Case {
    std::vector<std::string> args;
    std::string config;
    std::string mode;
    bool debug;
  } cases[] = {
      {{}, "vexlor.cfg", "", false},
      {{" \t "}, "vexlor.cfg", "", false},
      {{"DEBUG"}, "vexlor.cfg", "", true},
      {{"node2.cfg", "f", "debug"}, "NODE2.CFG", "F", true},
      {{"/DEBUG"}, "vexlor.cfg", "", true},
      {{"NODEBUG"}, "vexlor.cfg", "", true},
      {{"DEBUGGER"}, "vexlor.cfg", "", false},
      {{"C:\\BBS\\NODE2.CFG"}, "C:\\BBS\\NODE2.CFG", "", false},
      {{"XCFG"}, "XCFG", "", false},
      {{"CFG"}, "CFG", "", false},
      {{"/C"}, "vexlor.cfg", "/C", false},
      {{"CONF"}, "vexlor.cfg", "CONF", false},
      {{"F", "/C"}, "vexlor.cfg", "/C", false},  // the later mode word wins
      {{"A.CFG", "B.CFG"}, "B.CFG", "", false},
      {{"A", "B", "/C", "DEBUG"}, "vexlor.cfg", "/C", false},
      {{"DEBUG\tF"}, "vexlor.cfg", "F", true},
      {{"FG"}, "vexlor.cfg", "", false},
  };
  for (const Case& c : cases) {
    RunOptions o = ParseCommandLine(c.args);
    // Names the failing case by its joined arguments; the case without arguments has an empty
    // label.
    std::string label = JoinArguments(c.args);
    EXPECT_EQ(o.configFileName, c.config) << label;
    EXPECT_EQ(o.modeWord, c.mode) << label;
    EXPECT_EQ(o.debug, c.debug) << label;
  }
}

}  // namespace
}  // namespace vexlor::builder
