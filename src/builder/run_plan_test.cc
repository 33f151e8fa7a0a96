#include "builder/run_plan.h"

#include <gtest/gtest.h>

namespace vexlor::builder {
namespace {

TEST(RunPlan, ThreadsOnlyForTheLongestFileAreaCatalogs) {
  constexpr size_t kNever = SIZE_MAX;
  struct Case {
    int16_t conferences, areas;
    size_t processors;
    RunPlan plan;
  } cases[] = {
      {0, 0, 15, {1, false, kNever, kNever}},
      {3276, 0, 15, {1, false, kNever, kNever}},        // the most conferences a user block holds
      {0, 6553, 15, {1, false, kNever, kNever}},        // just under 8 MiB of file areas
      {0, 6554, 15, {6, true, 12000, kNever}},
      {1638, 8191, 15, {6, true, 12000, kNever}},       // 10.9 MB in all
      {0, 9830, 15, {6, true, 12000, kNever}},          // just under 12 MiB
      {0, 9831, 15, {6, true, 12000, 8367}},
      {0, 16383, 15, {6, true, 12000, 8367}},           // the most file areas
      {0, 16383, 3, {3, true, 12000, 8367}},
      {0, 16383, 1, {1, false, kNever, kNever}},
  };
  for (const Case& c : cases) {
    RunPlan plan = PlanRun(c.conferences, c.areas, c.processors);
    std::string what = std::to_string(c.conferences) + " conferences, " + std::to_string(c.areas) + " areas, " +
                       std::to_string(c.processors) + " processors";
    EXPECT_EQ(plan.threads, c.plan.threads) << what;
    EXPECT_EQ(plan.readFileAreasShared, c.plan.readFileAreasShared) << what;
    EXPECT_EQ(plan.sharedOrderFrom, c.plan.sharedOrderFrom) << what;
    EXPECT_EQ(plan.sharedMenuFrom, c.plan.sharedMenuFrom) << what;
  }
}

}  // namespace
}  // namespace vexlor::builder
