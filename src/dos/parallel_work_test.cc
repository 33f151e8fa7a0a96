#include "dos/parallel_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexlor::dos {
namespace {

TEST(ParallelWork, RunsEveryTaskOnce) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
    std::vector<std::atomic<int>> runs(count);
    ParallelFor(count, [&](size_t i) { runs[i]++; });
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i], 1) << "task " << i << " of " << count;
  }
}

// Whichever thread meets its failure first, the one a loop in order meets
// first comes out, and every task below it has run.
TEST(ParallelWork, TheLowestFailureComesOut) {
  for (int round = 0; round < 50; ++round) {
    std::vector<std::atomic<int>> runs(1000);
    try {
      ParallelFor(runs.size(), [&](size_t i) {
        runs[i]++;
        if (i == 300 || i == 301 || i == 900) throw std::runtime_error(std::to_string(i));
      });
      FAIL() << "no failure came out";
    } catch (const std::runtime_error& e) {
      ASSERT_STREQ(e.what(), "300");
    }
    for (size_t i = 0; i <= 300; ++i) ASSERT_EQ(runs[i], 1) << "task " << i;
  }
}

TEST(ParallelWork, AShareOutInsideATaskRunsInLine) {
  std::atomic<int> inner{0};
  ParallelFor(8, [&](size_t) { ParallelFor(10, [&](size_t) { inner++; }); });
  EXPECT_EQ(inner, 80);
  EXPECT_GE(WorkerCount(), 1u);
  EXPECT_LE(WorkerCount(), 6u);
}

// Whether the helpers are there, for work that pays only when they are:
// not until something starts them.
TEST(ParallelWork, WorkersStartedOnlyOnceStarted) {
  EXPECT_FALSE(WorkersStarted());
  StartWorkers();
  EXPECT_EQ(WorkersStarted(), WorkerCount() > 1);
}

}  // namespace
}  // namespace vexlor::dos
