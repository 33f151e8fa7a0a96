/*
 * Checks how Default (16) and Random (17) menu colours become real ones, and how a colour is
 * written as a code. Scripted draws replace the clock-seeded source, so the outcome sets are
 * exact. Each colour pair is resolved from many starting points in the same cycle, and the sets of
 * results are compared with what the rules allow.
 */
#include "builder/colours.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vexlor::builder {
namespace {

// Steps through a fixed cycle of values, one per draw.
class CycleRandom : public UniformRandom {
 public:
  explicit CycleRandom(std::vector<double> values) : values_(std::move(values)) {}
  // Wraps around, because a rejected colour makes the resolver draw again; the cycle must be
  // non-empty and hold more than one colour for that to end.
  double Next() override { return values_[next_++ % values_.size()]; }

 private:
  std::vector<double> values_;
  size_t next_ = 0;
};

// Every colour 1..15 in turn, then the extremes of [0, 1).
std::vector<double> AllDraws() {
  std::vector<double> v;
  // Midpoints keep clear of rounding at the edges: k = 2 gives 2.5 / 15, and floor(2.5) + 1 is
  // colour 3.
  for (int k = 0; k < 15; ++k) v.push_back((k + 0.5) / 15);
  v.push_back(0.0);
  v.push_back(0.9999999999);
  return v;
}

struct Outcome {
  std::set<int> numbers, texts;
  bool everEqual = false;
};

// Starts each round one draw further into the 17-value cycle, so 200 rounds put every draw first
// at least 11 times.
Outcome Resolve(int16_t n, int16_t t, int rounds = 200) {
  Outcome o;
  auto draws = AllDraws();
  for (int start = 0; start < rounds; ++start) {
    std::vector<double> rotated(draws.begin() + start % draws.size(), draws.end());
    rotated.insert(rotated.end(), draws.begin(), draws.begin() + start % draws.size());
    CycleRandom random(rotated);
    int16_t nn = n, tt = t;
    ResolveColours(nn, tt, random);
    o.numbers.insert(nn);
    o.texts.insert(tt);
    o.everEqual |= nn == tt;
  }
  return o;
}

std::set<int> Range(int lo, int hi) {
  std::set<int> s;
  for (int i = lo; i <= hi; ++i) s.insert(i);
  return s;
}

TEST(Colours, ResolveOutcomeTable) {
  Outcome fixed = Resolve(4, 4);
  EXPECT_EQ(fixed.numbers, std::set<int>{4});
  EXPECT_EQ(fixed.texts, std::set<int>{4});

  // A random number colour avoids a fixed text colour: the draw for 3 is rejected and the next one
  // taken.
  std::set<int> notThree = Range(1, 15);
  notThree.erase(3);
  Outcome randomOverFixed = Resolve(17, 3);
  EXPECT_EQ(randomOverFixed.numbers, notThree);
  EXPECT_EQ(randomOverFixed.texts, std::set<int>{3});

  // Default text becomes 11 only after the draws, so the number is not kept away from 11.
  EXPECT_EQ(Resolve(17, 16).numbers, Range(1, 15));  // 11 included
  EXPECT_EQ(Resolve(17, 16).texts, std::set<int>{11});
  EXPECT_EQ(Resolve(17, 20).numbers, Range(1, 15));  // a text over 15 counts as 0

  Outcome bothRandom = Resolve(17, 17);
  EXPECT_EQ(bothRandom.numbers, Range(1, 15));
  EXPECT_EQ(bothRandom.texts, Range(1, 15));
  // With both random, the number is drawn first and the text then avoids it.
  EXPECT_FALSE(bothRandom.everEqual);

  Outcome textRandom = Resolve(5, 17);
  EXPECT_EQ(textRandom.numbers, std::set<int>{5});
  EXPECT_EQ(textRandom.texts, Range(1, 15));  // 5 included

  EXPECT_EQ(Resolve(16, 17).numbers, std::set<int>{10});
  EXPECT_TRUE(Resolve(16, 17).everEqual);  // the text may draw 10
  EXPECT_EQ(Resolve(16, 10).numbers, std::set<int>{10});
  EXPECT_EQ(Resolve(16, 16).texts, std::set<int>{11});
}

TEST(Colours, FixedColoursMakeNoDraws) {
  // A draw of 0.5 would give colour 8, a valid result, so only the counter can reveal it.
  struct Counting : UniformRandom {
    int draws = 0;
    double Next() override { return ++draws, 0.5; }
  } counting;
  int16_t n = 16, t = 3;
  ResolveColours(n, t, counting);
  EXPECT_EQ(counting.draws, 0);
}

TEST(Colours, CodeTexts) {
  // Zero still gets one digit, and -1 is read as unsigned 65535, hence FFFF.
  struct Case {
    int16_t value;
    const char* code;
  } cases[] = {{0, "@X00"}, {9, "@X09"}, {10, "@X0A"}, {15, "@X0F"}, {16, "@X010"}, {18, "@X012"}, {-1, "@X0FFFF"}};
  for (const Case& c : cases) EXPECT_EQ(ColourCode(c.value), c.code);
}

// The seed differs between runs, so only the range can be checked, not the values.
TEST(Colours, ClockSeededDrawsStayBelowOne) {
  auto random = MakeClockSeededRandom();
  for (int i = 0; i < 10000; ++i) {
    double u = random->Next();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

}  // namespace
}  // namespace vexlor::builder
