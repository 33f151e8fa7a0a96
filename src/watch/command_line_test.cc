/*
 * Checks the command-line parser through two tables: lines it accepts, with the options expected
 * from them, and lines it refuses, with a part of the message expected. Each row is parsed into a
 * fresh Options, so the rows do not depend on each other. No configuration has to exist, as the
 * parser only sorts words.
 */
#include "watch/command_line.h"

#include <gtest/gtest.h>

namespace vexlor::watch {
namespace {

// The rows cover both spellings of an option's value, options before and after the configurations,
// and words after -- that look like options. In "A.CFG --run -- --check" the last word is the
// command, so the mode stays kRun.
TEST(CommandLineTest, ModesAndConfigurations) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    std::string folder;
    std::vector<std::string> configs;
    // The defaults let a row stop after its configurations when it expects no command, no log and
    // no drive views.
    std::vector<std::string> command = {};
    std::string log = {};
    bool driveViews = false;
  } cases[] = {
      {{"A.CFG", "B.CFG"}, Mode::kServe, "", {"A.CFG", "B.CFG"}},
      {{"--check", "A.CFG"}, Mode::kCheck, "", {"A.CFG"}},
      {{"--dos-files", "C:\\VEXLOR", "A.CFG"}, Mode::kDosFiles, "C:\\VEXLOR", {"A.CFG"}},
      {{"--dos-files=C:\\V", "A.CFG"}, Mode::kDosFiles, "C:\\V", {"A.CFG"}},
      {{"--", "--odd.cfg"}, Mode::kServe, "", {"--odd.cfg"}},
      {{"--run", "A.CFG", "--", "dosbox", "--", "-conf", "x"}, Mode::kRun, "", {"A.CFG"},
       {"dosbox", "--", "-conf", "x"}},
      {{"A.CFG", "--run", "--", "--check"}, Mode::kRun, "", {"A.CFG"}, {"--check"}},
      {{"--log", "C:\\Vexlor\\vexwatch.log", "A.CFG", "B.CFG"}, Mode::kServe, "", {"A.CFG", "B.CFG"}, {},
       "C:\\Vexlor\\vexwatch.log"},
      {{"A.CFG", "--log=w.log", "--check"}, Mode::kCheck, "", {"A.CFG"}, {}, "w.log"},
      {{"--drive-views", "A.CFG", "B.CFG"}, Mode::kServe, "", {"A.CFG", "B.CFG"}, {}, "", true},
      {{"--check", "A.CFG", "--drive-views"}, Mode::kCheck, "", {"A.CFG"}, {}, "", true},
      {{"--dos-files", "C:\\V", "--drive-views", "A.CFG"}, Mode::kDosFiles, "C:\\V", {"A.CFG"}, {}, "", true},
      {{"--drive-views", "--run", "A.CFG", "--", "dosbox", "--drive-views"}, Mode::kRun, "", {"A.CFG"},
       {"dosbox", "--drive-views"}, "", true},
      {{"--help"}, Mode::kHelp, "", {}},
      {{"-h"}, Mode::kHelp, "", {}},
      {{"--version"}, Mode::kVersion, "", {}},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    // Asserted, since the fields of a refused line mean nothing. Printing args[0] requires each
    // row of this table to have at least one argument.
    ASSERT_TRUE(ParseCommandLine(c.args, o, error)) << c.args[0] << ": " << error;
    EXPECT_EQ(o.mode, c.mode) << c.args[0];
    EXPECT_EQ(o.dosFolder, c.folder) << c.args[0];
    EXPECT_EQ(o.configs, c.configs) << c.args[0];
    EXPECT_EQ(o.command, c.command) << c.args[0];
    EXPECT_EQ(o.logFile, c.log) << c.args[0];
    EXPECT_EQ(o.driveViews, c.driveViews) << c.args[0];
  }
}

// One row per way to fail, including a missing -- with and without a second plain word, and a name
// that needs quoting. For "--run C:\NODE1.CFG dosbox -conf x" the separator is expected before
// dosbox, though parsing stops at -conf.
TEST(CommandLineTest, UsageErrorsSayWhat) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "no configuration given"},
      {{"--check"}, "no configuration given"},
      {{"--dos-files"}, "--dos-files needs a folder"},
      {{"--dos-files", "C:\\V", "A.CFG", "B.CFG"}, "give one configuration"},
      {{"--check", "--dos-files", "C:\\V", "A.CFG"}, "do not go together"},
      {{"--run", "A.CFG", "--check", "--", "x"}, "do not go together"},
      {{"--run", "A.CFG"}, "needs the emulator's command after --"},
      {{"--run", "A.CFG", "--"}, "needs the emulator's command after --"},
      {{"--run", "A.CFG", "B.CFG", "--", "x"}, "give one configuration before --"},
      {{"--run", "--", "x"}, "no configuration given"},
      {{"--help", "A.CFG"}, "--help takes no other argument"},
      {{"--verbose", "A.CFG"}, "unknown option '--verbose'"},
      {{"A.CFG", "--log"}, "--log needs a file"},
      // The emulator's command without -- before it: the line as it should be.
      {{"--run", "C:\\NODE1.CFG", "dosbox", "-conf", "x"},
       "put -- before the emulator's command: vexwatch --run 'C:\\NODE1.CFG' -- dosbox -conf x"},
      {{"--log", "w.log", "--run", "NODE1.CFG", "-conf", "it's.conf"},
       "put -- before the emulator's command: vexwatch --log w.log --run NODE1.CFG -- -conf 'it'\\''s.conf'"},
      {{"--run", "NODE1.CFG", "dosbox"}, "vexwatch --run NODE1.CFG -- dosbox"},
      {{"--log=", "A.CFG"}, "--log needs a file"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, o, error));
    // Looks for a part of the message, so a row may give only its telling words. The message
    // itself is printed on failure, not args[0], because the first row has no arguments.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vexlor::watch
