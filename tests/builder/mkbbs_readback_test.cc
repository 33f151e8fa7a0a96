// Sample trees written by mkbbs, read back by the built vexlor: the totals
// it reports are those mkbbs computed for the caller from the same rule.
#include <gtest/gtest.h>

#include <regex>

#include "program.h"
#include "temp_tree.h"

namespace vexlor {
namespace {

std::string Find(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return "(missing)";
  return m[1];
}

TEST(MkbbsReadback, VexlorListsWhatMkbbsSaysTheCallerMaySee) {
  struct Case {
    std::vector<std::string> options;
  } cases[] = {
      {{}},
      {{"--caller", "1"}},
      {{"--caller", "6"}},
      {{"--conferences", "300", "--areas", "900", "--users", "40", "--caller", "17", "--names", "random", "--seed", "3"}},
      {{"--conferences", "50", "--areas", "60", "--caller", "2", "--names", "equal"}},
  };
  for (const Case& c : cases) {
    testing::TempTree tree;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--summary", "--config", tree.Path("vexlor.cfg"), tree.root()});
    auto made = testing::RunProgram(MKBBS_BINARY, args, tree.root());
    ASSERT_EQ(made.status, 0) << made.output;
    std::string conferences = Find(made.output, "caller \\d+ conferences (\\d+)");
    std::string areas = Find(made.output, "caller \\d+ conferences \\d+ areas (\\d+)");

    auto run = testing::RunProgram(VEXLOR_BINARY, {"DEBUG"}, tree.root(), {"VEXLOR_DRIVE_C=" + tree.root()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Find(run.output, "Total accessible by current user  (\\d+) \r\n"), conferences) << made.output;
    EXPECT_EQ(Find(run.output, "Total file areas accessible by current user  (\\d+) \r\n"), areas) << made.output;
  }
}

}  // namespace
}  // namespace vexlor
