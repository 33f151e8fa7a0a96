/*
 * Checks number reading, from a table of short texts to inputs of 100000 bytes and more, and the
 * rounding of halves.
 */
#include "dos/number_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vexlor::dos {
namespace {

TEST(ReadNumber, ReadsLikeTheHostLanguage) {
  // A carriage return is not among the skipped blanks, so "3\r4" stops at 3; "&o8" is 0 because 8
  // is no octal digit.
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},          {"abc", 0},        {"12abc", 12},     {" 10", 10},
      {"1 0", 10},      {"1\t0\n5", 105},  {"10.5", 10.5},    {"-3", -3},
      {"+7", 7},        {"- 4", -4},       {".5", 0.5},       {"5.", 5},
      {".", 0},         {"-", 0},          {"+-5", 0},        {"1E3", 1000},
      {"1d2", 100},     {"2.5e-1", 0.25},  {"1E", 1},         {"1E+", 1},
      {"1e 2", 100},    {"&H1F", 31},      {"&hff", 255},     {"&O17", 15},
      {"&o8", 0},       {"&12", 0},        {"&HFG", 15},      {"12.3.4", 12.3},
      {"1,5", 1},       {"3\r4", 3},       {"007", 7},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ReadNumber, HugeExponentsDoNotWrap) {
  EXPECT_TRUE(std::isinf(ReadNumber("1E99999999999")));
  EXPECT_EQ(ReadNumber("1E-99999999999"), 0);
  EXPECT_EQ(ReadNumber("-1E400"), -HUGE_VAL);
  EXPECT_GT(ReadNumber("5E-324"), 0);  // the smallest subnormal, not zero
}

TEST(RoundHalfEven, RoundsHalvesToEven) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
}

}  // namespace
}  // namespace vexlor::dos

namespace vexlor::dos {
namespace {

TEST(ReadNumber, VeryLongNumbersStayExact) {
  std::string zeros(100000, '0');
  EXPECT_EQ(ReadNumber(zeros + "5"), 5);
  // The 100000 zeros and the 5 after the point bring the scale to -100001, which the exponent
  // cancels: "5e0" is left.
  EXPECT_EQ(ReadNumber("0." + zeros + "5E100001"), 5);
  EXPECT_EQ(ReadNumber("1" + zeros), HUGE_VAL);
  // Only 800 nines are kept; the other 1200 count as places, so the power is 1200 - 1990 = -790,
  // and 800 nines at that power round to 1e10.
  EXPECT_EQ(ReadNumber(std::string(2000, '9') + "E-1990"), 1e10);
  EXPECT_EQ(ReadNumber(std::string(100000, ' ') + "7"), 7);
}

}  // namespace
}  // namespace vexlor::dos
