#include "builder/run_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vexlor::builder {
namespace {

using enum SharedSteps;

struct Facts {
  RunCounts counts;
  bool largePages = false;
  ListedFileAreas listed;
};

// Every step of the plan, as a run makes it.
RunPlan Decide(const Facts& f) {
  RunPlan plan = PlanRun(f.counts);
  if (plan.looksHowFileAreasMap) plan = PlanFileAreaReading(plan, f.largePages);
  return PlanSharedSteps(plan, f.listed);
}

std::string Describe(const Facts& f) {
  return std::to_string(f.counts.conferences) + " conferences, " + std::to_string(f.counts.fileAreas) +
         " file areas, " + std::to_string(f.listed.count) + " listed" + (f.listed.menuBuilt ? "" : " (no menu)") +
         ", sort " + std::to_string(f.listed.sortFileAreas) + ", " + std::to_string(f.counts.processors) +
         " processors" + (f.largePages ? ", large pages" : "");
}

// What holds of every plan, whatever the board.
void ExpectSound(const Facts& f, const RunPlan& plan) {
  SCOPED_TRACE(Describe(f));
  ASSERT_GE(plan.threads, 1u);
  ASSERT_LE(plan.threads, std::max<size_t>(f.counts.processors, 1));
  bool threaded = plan.threads > 1;
  // Only threads that exist share work, and only where it is there.
  ASSERT_TRUE(!plan.looksHowFileAreasMap || threaded);
  ASSERT_TRUE(!plan.countsListedFileAreas || threaded);
  ASSERT_TRUE(!plan.readsFileAreasShared || (plan.looksHowFileAreasMap && !f.largePages));
  ASSERT_TRUE(plan.sharedSteps == kNone || (threaded && f.listed.menuBuilt && plan.countsListedFileAreas));
  ASSERT_TRUE(!plan.OrdersFileAreasShared() || f.listed.sortFileAreas == 1);
  ASSERT_TRUE(!plan.OrdersFileAreasShared() || plan.WritesFileAreaMenuShared());
  // The helpers start once, for work that comes, and end with the last
  // share-out.
  ASSERT_EQ(plan.helpersStartBeforeReading, plan.readsFileAreasShared);
  ASSERT_EQ(plan.shareOutsAfterFlags, size_t{plan.WritesFileAreaMenuShared()} + size_t{plan.OrdersFileAreasShared()});
  ASSERT_EQ(plan.helpersStartAfterFlags, plan.shareOutsAfterFlags > 0 && !plan.helpersStartBeforeReading);
}

// Each decision a plan makes, where "more" means the decision is made for
// more work: a larger board, more listed entries.
std::vector<bool> Decisions(const RunPlan& plan) {
  return {plan.threads > 1, plan.readsFileAreasShared, plan.WritesFileAreaMenuShared(), plan.OrdersFileAreasShared()};
}

// Boards of every size, seen by callers who see little or all of it, on
// one processor or many: every plan is sound, and each step shares from
// one size on, never below it, whatever the processors beyond one.
TEST(RunPlan, EveryPlanIsSoundAndSharesOnlyFromItsThreshold) {
  for (int16_t conferences : {0, 1638, 3276}) {
    for (int listedPart : {0, 1, 7}) {  // sevenths of the file areas listed
      for (int16_t sort : {0, 1, 2}) {
        for (bool menuBuilt : {false, true}) {
          for (bool largePages : {false, true}) {
            std::vector<bool> seenShared(4, false);
            for (int fileAreas = 0; fileAreas <= 16383; fileAreas += 61) {
              std::vector<bool> withTwo;
              for (size_t processors : {1, 2, 3, 4, 6, 15, 64}) {
                Facts f{{conferences, static_cast<int16_t>(fileAreas), processors},
                        largePages,
                        {menuBuilt, static_cast<size_t>(fileAreas) * static_cast<size_t>(listedPart) / 7, sort}};
                RunPlan plan = Decide(f);
                ExpectSound(f, plan);
                std::vector<bool> decided = Decisions(plan);
                if (processors == 1) {
                  ASSERT_EQ(decided, std::vector<bool>(4, false)) << Describe(f);
                  continue;
                }
                if (withTwo.empty()) withTwo = decided;
                ASSERT_EQ(decided, withTwo) << Describe(f);
                for (size_t k = 0; k < decided.size(); ++k) {
                  ASSERT_TRUE(decided[k] || !seenShared[k]) << "decision " << k << " not made for " << Describe(f)
                                                            << ", though made for a smaller board";
                  seenShared[k] = seenShared[k] || decided[k];
                }
              }
            }
          }
        }
      }
    }
  }
}

// The more of its file areas a caller's menu lists, the more it shares:
// never less.
TEST(RunPlan, MoreListedEntriesNeverShareLess) {
  for (size_t processors : {2, 15}) {
    std::vector<bool> seen(4, false);
    for (size_t listed = 0; listed <= 16383; listed += 7) {
      Facts f{{0, 16383, processors}, false, {true, listed, 1}};
      RunPlan plan = Decide(f);
      std::vector<bool> decided = Decisions(plan);
      for (size_t k = 0; k < decided.size(); ++k) {
        ASSERT_TRUE(decided[k] || !seen[k]) << "decision " << k << ", " << Describe(f);
        seen[k] = seen[k] || decided[k];
      }
    }
    EXPECT_EQ(seen, std::vector<bool>(4, true)) << "the most file areas, all listed, share every step";
  }
}

// The benchmark's boards, every decision spelled out.
TEST(RunPlan, TheBoundaryBoardsDecideEveryStep) {
  struct Case {
    const char* board;
    Facts facts;
    bool threaded, looks, readsShared;
    SharedSteps shared;
    bool startsBeforeReading, startsAfterFlags;
    size_t shareOuts;
  } cases[] = {
      {"an empty board", {{0, 0, 15}, false, {true, 0, 1}}, false, false, false, kNone, false, false, 0},
      {"the most conferences", {{3276, 0, 15}, false, {true, 0, 1}}, false, false, false, kNone, false, false, 0},
      {"half of each, in small pages, 7500 areas listed", {{1638, 8191, 15}, false, {true, 7500, 1}},
       true, true, true, kNone, true, false, 0},
      {"half of each, in large pages", {{1638, 8191, 15}, true, {true, 7500, 1}},
       true, true, false, kNone, false, false, 0},
      {"the most file areas, 15000 listed", {{0, 16383, 15}, false, {true, 15000, 1}},
       true, true, true, kOrderAndMenu, true, false, 2},
      {"the most file areas in large pages", {{0, 16383, 15}, true, {true, 15000, 1}},
       true, true, false, kOrderAndMenu, false, true, 2},
      {"the most file areas, in file order", {{0, 16383, 15}, true, {true, 15000, 0}},
       true, true, false, kMenu, false, true, 1},
      {"the most file areas, a seventh listed", {{0, 16383, 15}, true, {true, 2340, 1}},
       true, true, false, kNone, false, false, 0},
      {"the most file areas, their menu left out", {{0, 16383, 15}, false, {false, 0, 1}},
       true, true, true, kNone, true, false, 0},
      {"the most file areas, one processor", {{0, 16383, 1}, false, {true, 15000, 1}},
       false, false, false, kNone, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    RunPlan plan = Decide(c.facts);
    ExpectSound(c.facts, plan);
    EXPECT_EQ(plan.threads > 1, c.threaded);
    EXPECT_EQ(plan.looksHowFileAreasMap, c.looks);
    EXPECT_EQ(plan.readsFileAreasShared, c.readsShared);
    EXPECT_EQ(plan.sharedSteps, c.shared);
    EXPECT_EQ(plan.helpersStartBeforeReading, c.startsBeforeReading);
    EXPECT_EQ(plan.helpersStartAfterFlags, c.startsAfterFlags);
    EXPECT_EQ(plan.shareOutsAfterFlags, c.shareOuts);
  }
}

}  // namespace
}  // namespace vexlor::builder
