/*
 * Checks the option parser with literal argument lists, and the level and user checks at the edges
 * of what they accept. No files are needed, because CheckUserInFile takes the sizes as plain
 * numbers.
 */
#include "builder/caller_options.h"

#include <gtest/gtest.h>

namespace vexlor::builder {
namespace {

TEST(CallerOptions, TakenOutWhereverTheyStandLeavingTheRunsWords) {
  // Without the options every argument is a word, as it stands.
  std::vector<std::string> plain = {"node2.cfg", "--version", "-x", "F", "DEBUG"};
  ParsedCallerOptions none = ParseCallerOptions(plain);
  EXPECT_EQ(none.error, "");
  EXPECT_EQ(none.options.mode, RunMode::kMenus);
  EXPECT_EQ(none.options.words, plain);

  // Mixes both ways of giving a value with words in between. The level keeps its leading space, as
  // the text is stored untrimmed.
  ParsedCallerOptions p = ParseCallerOptions({"NODE2.CFG", "--explain", "--user=12", "F", "--level", " 20", "--json"});
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.options.mode, RunMode::kExplain);
  EXPECT_EQ(p.options.userNumber, 12);
  EXPECT_EQ(p.options.levelText, " 20");
  EXPECT_TRUE(p.options.json);
  EXPECT_EQ(p.options.words, (std::vector<std::string>{"NODE2.CFG", "F"}));

  ParsedCallerOptions q = ParseCallerOptions({"--preview=C:\\NODE1\\MENUS\\", "DEBUG"});
  EXPECT_EQ(q.error, "");
  EXPECT_EQ(q.options.mode, RunMode::kPreview);
  // The parser keeps the folder as typed; the trailing separator goes here.
  EXPECT_EQ(PreviewMenuDirectory(q.options.previewDirectory), "C:\\NODE1\\MENUS");
  EXPECT_EQ(PreviewMenuDirectory("/srv/node1/"), "/srv/node1");
  EXPECT_EQ(q.options.words, (std::vector<std::string>{"DEBUG"}));
}

TEST(CallerOptions, LevelsAndUsersThatCannotBeUsed) {
  for (const char* level : {"20", " 20", "10.5", "1E2", "&H14"}) EXPECT_EQ(LevelTextProblem(level), "") << level;
  // In ASCII "/" and ":" stand just before "0" and just after "9".
  for (const char* level : {"", "abc", "20x", "-", "1/0", "2:0", "a*"}) EXPECT_NE(LevelTextProblem(level), "") << level;
  // The last has ten digits, so it passes the length test and fails on the range.
  for (const char* user : {"0", "-1", "+3", "2.5", "3x", "", "2147483648"}) {
    // With --explain given, the user number is the one thing left to refuse.
    EXPECT_NE(ParseCallerOptions({"--explain", "--user", user}).error, "") << user;
  }
  EXPECT_EQ(ParseCallerOptions({"--explain", "--user", "2147483647"}).error, "");

  // Blocks of 30 bytes in a file of 90: users 1 to 3.
  EXPECT_NO_THROW(CheckUserInFile(3, 30, 90, false));
  EXPECT_NO_THROW(CheckUserInFile(4, 30, 91, false));  // starts inside the file
  // The block would start at byte 90, exactly the end of the file.
  EXPECT_THROW(CheckUserInFile(4, 30, 90, false), std::exception);
  // Even user 1, starting at byte 0, has no block in an empty file.
  EXPECT_THROW(CheckUserInFile(1, 30, 0, true), std::exception);
  EXPECT_NO_THROW(CheckUserInFile(99, 0, 0, true));  // an empty block: nothing to know
}

}  // namespace
}  // namespace vexlor::builder
