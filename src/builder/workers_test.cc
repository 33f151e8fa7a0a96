#include "builder/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace vexlor::builder {
namespace {

TEST(Workers, RunEveryTaskOnceOnOneThreadOrSeveral) {
  for (size_t threads : {size_t{1}, size_t{4}}) {
    Workers workers(threads);
    EXPECT_EQ(workers.threads(), threads);
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
      std::vector<std::atomic<int>> runs(count);
      workers.ForEach(count, [&](size_t i) { runs[i]++; });
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i], 1) << "task " << i << " of " << count;
    }
  }
}

// Whichever thread meets its failure first, the one a loop in order meets
// first comes out, and every task below it has run.
TEST(Workers, TheLowestFailureComesOut) {
  Workers workers(4);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::atomic<int>> runs(1000);
    try {
      workers.ForEach(runs.size(), [&](size_t i) {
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

TEST(Workers, AForEachInsideATaskRunsInLine) {
  Workers workers(4);
  std::atomic<int> inner{0};
  workers.ForEach(8, [&](size_t) { workers.ForEach(10, [&](size_t) { inner++; }); });
  EXPECT_EQ(inner, 80);
}

// Starts threads as std::thread does, up to `allowed` of them, counting
// those whose body is still running.
struct CountedStart {
  int allowed;
  std::atomic<int> started{0}, running{0};
  ThreadStart Start() {
    return [this](std::function<void()> body) {
      if (started.fetch_add(1) >= allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      running++;
      return std::thread([this, body = std::move(body)] {
        body();
        running--;
      });
    };
  }
};

// Where helpers cannot be made, or fewer than asked, the tasks all run
// with those there are; and every helper made is gone once the object is.
TEST(Workers, RunWithTheHelpersThereAreAndJoinThemWhenTheyGo) {
  for (int allowed : {0, 1, 2, 5}) {
    CountedStart start{allowed};
    {
      Workers workers(6, start.Start());
      EXPECT_EQ(workers.threads(), 6u);
      for (int round = 0; round < 20; ++round) {
        std::vector<std::atomic<int>> runs(500);
        workers.ForEach(runs.size(), [&](size_t i) { runs[i]++; });
        for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i], 1) << allowed << " helpers, task " << i;
      }
    }
    EXPECT_EQ(start.running, 0) << allowed << " helpers allowed";
    EXPECT_LE(start.started, 6);
  }
}

// Told that no more work comes, or how many jobs are still to come, the
// helpers end on their own once the last is done, while the caller goes
// on; later work all runs, on the calling thread.
TEST(Workers, HelpersEndOnTheirOwnOnceNoMoreWorkComes) {
  auto endedWithin5s = [](const CountedStart& start) {
    for (int i = 0; i < 500 && start.running > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return start.running == 0;
  };
  for (int jobs : {0, 1, 2}) {
    CountedStart start{5};
    Workers workers(6, start.Start());
    std::vector<std::atomic<int>> runs(500);
    workers.ForEach(runs.size(), [&](size_t i) { runs[i]++; });
    workers.FinishAfter(static_cast<size_t>(jobs));
    for (int job = 0; job < jobs; ++job) {
      EXPECT_GT(start.running, 0) << jobs << " jobs to come, " << job << " done";
      workers.ForEach(runs.size(), [&](size_t i) { runs[i]++; });
    }
    EXPECT_TRUE(endedWithin5s(start)) << jobs << " jobs to come";
    workers.ForEach(runs.size(), [&](size_t i) { runs[i]++; });
    for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i], jobs + 2) << "task " << i;
  }
}

}  // namespace
}  // namespace vexlor::builder
