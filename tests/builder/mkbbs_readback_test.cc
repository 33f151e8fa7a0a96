// Sample trees written by mkbbs, read back by the built vexlor: the totals
// it reports are those mkbbs computed for the caller from the same rule.
#include <gtest/gtest.h>


#include "program.h"
#include "temp_tree.h"

namespace vexlor {
namespace {

// The number right after the first `label` in `text`.
std::string NumberAfter(const std::string& text, const std::string& label) {
  size_t at = text.find(label);
  if (at == std::string::npos) return "(missing)";
  at += label.size();
  return text.substr(at, text.find_first_not_of("0123456789", at) - at);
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
    // The summary's caller line: "caller N conferences C areas A level L".
    std::string callerLine = made.output.substr(made.output.find("caller "));
    std::string conferences = NumberAfter(callerLine, " conferences ");
    std::string areas = NumberAfter(callerLine, " areas ");

    auto run = testing::RunProgram(VEXLOR_BINARY, {"DEBUG"}, tree.root(), {"VEXLOR_DRIVE_C=" + tree.root()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "Total accessible by current user  "), conferences) << made.output;
    EXPECT_EQ(NumberAfter(run.output, "Total file areas accessible by current user  "), areas) << made.output;
  }
}

}  // namespace
}  // namespace vexlor
