/*
 * Checks the generator's first outputs, the trees made under the name patterns and the callers
 * chosen for nodes. The trees come from MakeSampleTree with fixed seeds, so a failure repeats on
 * every run. Names are read back in tree order, since several patterns are defined by that order.
 * Some expected results rest on the hand-made tables in sample_tree.cc, so edits to their counts,
 * levels or texts can call for edits here.
 */
#include "mkbbs/sample_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vexlor::mkbbs {
namespace {

std::vector<std::string> ConferenceNames(const SampleTree& tree) {
  std::vector<std::string> names;
  for (const auto& c : tree.conferences) names.push_back(c.name);
  return names;
}

std::vector<std::string> AreaNames(const SampleTree& tree) {
  std::vector<std::string> names;
  for (const auto& a : tree.areas) names.push_back(a.name);
  return names;
}

TEST(SampleTreeTest, SplitMixMatchesItsPublishedSequence) {
  // The first outputs for seed 0, as the generator's reference gives them;
  // if these change, every seed gives a different tree.
  SplitMix64 rng(0);
  EXPECT_EQ(rng.Next(), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(rng.Next(), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(rng.Next(), 0x06C45D188009454Full);
}

TEST(SampleTreeTest, SameSeedSameTreeOtherSeedOtherFlags) {
  // More than the 30 conferences and 40 areas of the hand-made board, whose names are the same for
  // every seed; without the surplus the names under seeds 7 and 8 would not differ.
  TreeOptions options{.conferences = 200, .areas = 300, .users = 20, .seed = 7};
  SampleTree a = MakeSampleTree(options), b = MakeSampleTree(options);
  EXPECT_EQ(ConferenceNames(a), ConferenceNames(b));
  EXPECT_EQ(AreaNames(a), AreaNames(b));
  ASSERT_EQ(a.users.size(), 20u);
  // Index 5, not 0: user 1 of the realistic board is granted everything under any seed.
  EXPECT_EQ(a.users[5].flags.conference, b.users[5].flags.conference);
  options.seed = 8;
  SampleTree c = MakeSampleTree(options);
  EXPECT_NE(ConferenceNames(a), ConferenceNames(c));
  EXPECT_NE(a.users[5].flags.conference, c.users[5].flags.conference);
}

TEST(SampleTreeTest, DefaultBoardHasTheVarietyTheMenusNeed) {
  SampleTree tree = MakeSampleTree({});
  ASSERT_EQ(tree.conferences.size(), 30u);
  ASSERT_EQ(tree.areas.size(), 40u);
  ASSERT_EQ(tree.users.size(), 6u);
  std::set<std::string> networks;
  bool restricted = false, longName = false, local = false;
  for (const auto& c : tree.conferences) {
    // Case counts here: StarNet, OakNet, RiverNet, rivernet and the empty text make five.
    networks.insert(c.network);
    restricted |= c.restricted == 1;
    longName |= c.name.size() > 32;
    local |= c.network.empty();
  }
  EXPECT_GE(networks.size(), 4u);
  EXPECT_TRUE(restricted && longName && local);
  // Every stored text leaves room for its NUL, so the tree is well formed.
  for (const auto& c : tree.conferences) EXPECT_LE(std::max(c.name.size(), c.network.size()), 40u);
  for (const auto& a : tree.areas) EXPECT_LE(a.name.size(), 40u);
  // Six users at 110, 100, 50, 20, 20 and 10 make five distinct levels.
  std::set<int16_t> levels;
  for (const auto& u : tree.users) levels.insert(u.level);
  EXPECT_GE(levels.size(), 4u);
}

TEST(SampleTreeTest, NamePatternsGiveTheirOrder) {
  for (NamePattern pattern : {NamePattern::kEqual, NamePattern::kSorted, NamePattern::kReverse,
                              NamePattern::kRandom, NamePattern::kFamilies, NamePattern::kSharedPrefix}) {
    SampleTree tree = MakeSampleTree({.conferences = 50, .areas = 120, .users = 1, .names = pattern});
    // 120 areas go past 64, so the shared-prefix names use their middle digit too.
    for (const auto& names : {ConferenceNames(tree), AreaNames(tree)}) {
      // Equal neighbours pass both order tests, so the sorted and reverse patterns also need as
      // many distinct names as names.
      bool ascending = std::is_sorted(names.begin(), names.end());
      bool descending = std::is_sorted(names.rbegin(), names.rend());
      std::set<std::string> distinct(names.begin(), names.end());
      switch (pattern) {
        case NamePattern::kEqual: EXPECT_EQ(distinct.size(), 1u); break;
        case NamePattern::kSorted: EXPECT_TRUE(ascending && distinct.size() == names.size()); break;
        case NamePattern::kReverse: EXPECT_TRUE(descending && distinct.size() == names.size()); break;
        case NamePattern::kSharedPrefix:
          EXPECT_FALSE(ascending || descending);
          EXPECT_EQ(distinct.size(), names.size());
          for (const auto& n : names) {
            EXPECT_EQ(n.size(), 40u);
            EXPECT_EQ(n.substr(0, 37), names[0].substr(0, 37));
          }
          break;
        default: EXPECT_FALSE(ascending || descending); break;
      }
      for (const auto& n : names) {
        EXPECT_TRUE(!n.empty() && n.size() <= 40 && n.find('\0') == std::string::npos) << n;
      }
    }
  }
}

TEST(SampleTreeTest, FamiliesShareLongBeginningsWithBlanksCaseAndUpperHalf) {
  // 300 names over ten families give about 30 each; a family with a single member would have no
  // neighbour to share its beginning with and would fail the check.
  SampleTree tree = MakeSampleTree({.conferences = 300, .areas = 2000, .users = 1,
                                    .names = NamePattern::kFamilies});
  for (const auto& names : {ConferenceNames(tree), AreaNames(tree)}) {
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // Each name shares 16 to 30 leading bytes with a neighbour in order:
    // its family's beginning, then the member's own word.
    auto common = [](const std::string& a, const std::string& b) {
      size_t n = 0;
      while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
      return n;
    };
    // Starts at 40, the longest a name can be, and falls to the poorest match found.
    size_t fewest = 40;
    // Sorting puts a name next to the one it shares the longest beginning with, so looking at both
    // neighbours is enough.
    for (size_t i = 0; i < sorted.size(); ++i) {
      size_t shared = 0;
      if (i > 0) shared = std::max(shared, common(sorted[i - 1], sorted[i]));
      if (i + 1 < sorted.size()) shared = std::max(shared, common(sorted[i], sorted[i + 1]));
      fewest = std::min(fewest, shared);
    }
    EXPECT_GE(fewest, 16u);
    auto any = [&](auto test) { return std::any_of(names.begin(), names.end(), test); };
    EXPECT_TRUE(any([](const std::string& n) { return n[0] == ' '; }));
    EXPECT_TRUE(any([](const std::string& n) {
      // Where char is signed, byte 0x82 is negative and would compare below 0x80 without the cast.
      return std::any_of(n.begin(), n.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }));
    EXPECT_TRUE(any([](const std::string& n) { return n[0] >= 'a' && n[0] <= 'z'; }));
    EXPECT_TRUE(any([](const std::string& n) { return n[0] >= 'A' && n[0] <= 'Z'; }));
  }
}

TEST(SampleTreeTest, NodeTwoGetsACallerOfTheSameLevelWithOtherGrants) {
  SampleTree tree = MakeSampleTree({});  // users 4 and 5 are both of level 20
  EXPECT_EQ(NodeCallers(tree, 4, 20, 1), (std::vector<int64_t>{4}));
  // User 5 is the partner; nodes 3, 4 and 5 then take users 1, 2 and 3.
  EXPECT_EQ(NodeCallers(tree, 4, 20, 5), (std::vector<int64_t>{4, 5, 1, 2, 3}));
  EXPECT_EQ(NodeCallers(tree, 5, 20, 2), (std::vector<int64_t>{5, 4}));
  // The sysop is alone at 110; a level no user has finds nobody either.
  EXPECT_TRUE(NodeCallers(tree, 1, 110, 2).empty());
  // User 4 has level 20, yet the 25.5 passed in decides.
  EXPECT_TRUE(NodeCallers(tree, 4, 25.5, 2).empty());
  // Same level, same grants: not a partner.
  tree.users[4].flags = tree.users[3].flags;
  EXPECT_TRUE(NodeCallers(tree, 4, 20, 2).empty());
}

}  // namespace
}  // namespace vexlor::mkbbs
