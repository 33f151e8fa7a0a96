#include "builder/run_plan.h"

#include <gtest/gtest.h>

namespace vexlor::builder {
namespace {

TEST(RunPlan, ThreadsOnlyForTheLongestFileAreaCatalogs) {
  struct Case {
    int16_t conferences, areas;
    size_t processors;
    RunPlan plan;
  } cases[] = {
      {0, 0, 15, {1, false, false, false}},
      {3276, 0, 15, {1, false, false, false}},       // the most conferences a user block holds
      {0, 6553, 15, {1, false, false, false}},       // just under 8 MiB
      {0, 6554, 15, {6, true, false, false}},
      {1638, 8191, 15, {6, true, false, false}},
      {0, 16383, 15, {6, true, true, true}},         // the most file areas
      {0, 16383, 3, {3, true, true, true}},
      {0, 16383, 1, {1, false, false, false}},
  };
  for (const Case& c : cases) {
    RunPlan plan = PlanRun(c.conferences, c.areas, c.processors);
    EXPECT_EQ(plan.threads, c.plan.threads) << c.conferences << " conferences, " << c.areas << " areas";
    EXPECT_EQ(plan.readFileAreasShared, c.plan.readFileAreasShared) << c.areas << " areas";
    EXPECT_EQ(plan.orderFileAreasShared, c.plan.orderFileAreasShared) << c.areas << " areas";
    EXPECT_EQ(plan.writeFileAreaMenuShared, c.plan.writeFileAreaMenuShared) << c.areas << " areas";
  }
}

}  // namespace
}  // namespace vexlor::builder
