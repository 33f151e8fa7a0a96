/*
 * Runs ShortNameProblem over a table of names, from accepted ones to one for each kind of refusal
 * it can give.
 */
#include "dos/short_name.h"

#include <gtest/gtest.h>

namespace vexlor::dos {
namespace {

// "12345678.ABC" fills both parts to their limits of 8 and 3; "NODE1LONGNAME" goes over the first
// by five.
TEST(ShortNameTest, EightDotThreeAndDosCharacters) {
  struct Case {
    std::string name;
    std::string problem;  // a part of it; empty: a DOS name
  } cases[] = {
      {"NODE1", ""},
      {"vexlor", ""},
      {"QUAREL.SYS", ""},
      {"12345678.ABC", ""},
      {"A-B_C~1.$$$", ""},
      {"\x80\xA5", ""},
      {"..", ""},
      {"NODE1LONGNAME", "13 characters before the dot, over 8"},
      {"NODE1.TEXT", "4 characters after the dot, over 3"},
      {"A.B.C", "more than one dot"},
      {".HIDDEN", "nothing comes before its dot"},
      {"MY NODE", "a blank"},
      {"A+B", "'+'"},
      {"A;B", "';'"},
      {"A[1]", "'['"},
      {std::string("A\tB"), "a control character"},
      {"", "empty"},
  };
  for (const Case& c : cases) {
    std::string got = ShortNameProblem(c.name);
    if (c.problem.empty()) {
      EXPECT_EQ(got, "") << c.name;
    } else {
      // Only a part of the phrase must match, so the wording around it may change.
      EXPECT_NE(got.find(c.problem), std::string::npos) << c.name << ": " << got;
    }
  }
}

}  // namespace
}  // namespace vexlor::dos
