// The record commands' arguments: what is parsed, and each mistake named.
#include "editor/script_command.h"

#include <gtest/gtest.h>

namespace vexlor::editor {
namespace {

using Args = std::vector<std::string>;

TEST(ScriptCommandTest, ParsesShowAndSet) {
  ScriptCommand c;
  ASSERT_EQ(ParseScriptCommand({"--show", "a.cfg"}, c), "");
  EXPECT_TRUE(c.show);
  EXPECT_EQ(c.file, "a.cfg");

  ASSERT_EQ(ParseScriptCommand({"--set", "node=C:\\N=2", "T.CFG", "--set=main=", "--output",
                                "OUT.CFG"},
                               c),
            "");
  EXPECT_FALSE(c.show);
  ASSERT_EQ(c.settings.size(), 2u);
  EXPECT_EQ(c.settings[0].key, "node");
  EXPECT_EQ(c.settings[0].value, "C:\\N=2");
  EXPECT_EQ(c.settings[1].key, "main");
  EXPECT_EQ(c.settings[1].value, "");
  EXPECT_EQ(c.output, "OUT.CFG");
  EXPECT_EQ(c.file, "T.CFG");

  ASSERT_EQ(ParseScriptCommand({"--set", "main=X", "--output=O", "--", "--show"}, c), "");
  EXPECT_EQ(c.file, "--show");
  EXPECT_EQ(c.output, "O");
}

TEST(ScriptCommandTest, NamesEachMistake) {
  struct Case {
    Args args;
    const char* error;
  };
  const Case cases[] = {
      {{"--show"}, "no configuration file named"},
      {{"--show", "A", "B"}, "one configuration file, not 'A' and 'B'"},
      {{"--show", "--set", "main=X", "A"}, "--show only prints"},
      {{"--show", "--output", "O", "A"}, "--show only prints"},
      {{"--output", "O", "A"}, "--output goes with --set"},
      {{"--set", "main", "A"}, "--set wants KEY=VALUE, not 'main'"},
      {{"--set", "=X", "A"}, "--set wants KEY=VALUE, not '=X'"},
      {{"--set"}, "--set needs a value"},
      {{"--set", "main=X", "--output"}, "--output needs a value"},
      {{"--set", "main=X", "--output=", "A"}, "--output needs a file name"},
      {{"--set", "main=X", "--output", "O", "--output", "P", "A"}, "--output is given twice"},
      {{"--set", "main=X", "-x", "A"}, "unknown option '-x'"},
      {{"--show", "--help", "A"}, "unknown option '--help'"},
  };
  for (const Case& c : cases) {
    ScriptCommand command;
    EXPECT_EQ(ParseScriptCommand(c.args, command).rfind(c.error, 0), 0u) << c.args[0] << " " << c.error;
  }
}

TEST(ScriptCommandTest, OnlyTheRecordOptionsLeaveTheForm) {
  EXPECT_TRUE(IsScriptCommand({"--show", "A"}));
  EXPECT_TRUE(IsScriptCommand({"A", "--set=main=X"}));
  EXPECT_TRUE(IsScriptCommand({"--output", "O"}));
  EXPECT_FALSE(IsScriptCommand({}));
  EXPECT_FALSE(IsScriptCommand({"my.cfg"}));
  EXPECT_FALSE(IsScriptCommand({"--help", "x"}));  // a file name, as before
  EXPECT_FALSE(IsScriptCommand({"--", "--show"}));
}

}  // namespace
}  // namespace vexlor::editor
