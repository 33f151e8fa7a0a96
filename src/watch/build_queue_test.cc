#include "watch/build_queue.h"

#include <gtest/gtest.h>

namespace vexlor::watch {
namespace {

using Nodes = std::vector<size_t>;

TEST(BuildQueueTest, StartsInTheOrderAskedAndOneAtATimePerDisplayDirectory) {
  BuildQueue queue({"shared", "own", "shared"});
  queue.Ask(2, true);
  queue.Ask(0, true);
  queue.Ask(1, false);
  // Node 0 was asked before node 1 but shares a directory with node 2, so it is passed over until
  // node 2 finishes.
  EXPECT_EQ(queue.TakeStartable(), (Nodes{2, 1}));
  EXPECT_EQ(queue.TakeStartable(), Nodes{});
  EXPECT_TRUE(queue.Finish(2));
  EXPECT_EQ(queue.TakeStartable(), Nodes{0});
  EXPECT_FALSE(queue.Finish(1)) << "nobody waited for a build of a changed node file";
}

// Nodes that share a display directory build side by side while each writes
// into a view's folder of its own; a running build keeps the folder it
// started with, whatever its node writes into next.
TEST(BuildQueueTest, BuildsAreQueuedByTheFolderTheyWriteInto) {
  BuildQueue queue({"shared", "shared", "shared"});
  queue.WriteInto(0, "view1");
  queue.WriteInto(1, "view2");
  for (size_t n : {0, 1, 2}) queue.Ask(n, true);
  EXPECT_EQ(queue.TakeStartable(), (Nodes{0, 1, 2}));
  queue.WriteInto(0, "shared");  // its view ended during the build
  queue.Ask(0, false);
  EXPECT_TRUE(queue.Finish(0));
  EXPECT_EQ(queue.TakeStartable(), Nodes{}) << "its build in view1 freed view1; node 3 holds the shared folder";
  EXPECT_TRUE(queue.Finish(1));
  queue.Ask(1, true);
  EXPECT_EQ(queue.TakeStartable(), Nodes{1}) << "its view's folder is free again";
  EXPECT_TRUE(queue.Finish(2));
  EXPECT_EQ(queue.TakeStartable(), Nodes{0});
}

TEST(BuildQueueTest, AskingDuringABuildGivesOneFollowUpThatOwesAFlagIfAnyAskDid) {
  BuildQueue queue({"d"});
  queue.Ask(0, false);
  EXPECT_EQ(queue.TakeStartable(), Nodes{0});
  queue.Ask(0, false);
  queue.Ask(0, true);
  queue.Ask(0, false);
  EXPECT_EQ(queue.TakeStartable(), Nodes{}) << "not while it runs";
  EXPECT_FALSE(queue.Finish(0));
  EXPECT_EQ(queue.TakeStartable(), Nodes{0});
  EXPECT_TRUE(queue.Owes(0));
  EXPECT_TRUE(queue.Finish(0));
  EXPECT_FALSE(queue.Owes(0));
  EXPECT_EQ(queue.TakeStartable(), Nodes{});
}

// One answer per node, to the newest request: a request during a build
// moves the answer to the build after it; an answer given otherwise (at
// the time limit) is owed by no build.
TEST(BuildQueueTest, TheNewestRequestIsTheOneAnswered) {
  BuildQueue queue({"d"});
  queue.Ask(0, true);
  EXPECT_EQ(queue.TakeStartable(), Nodes{0});
  queue.Ask(0, true);
  EXPECT_FALSE(queue.Finish(0)) << "its caller has gone on";
  EXPECT_EQ(queue.TakeStartable(), Nodes{0});
  queue.DropAnswer(0);
  EXPECT_FALSE(queue.Owes(0));
  EXPECT_FALSE(queue.Finish(0));
}

TEST(BuildQueueTest, DroppedBuildsNeverStart) {
  BuildQueue queue({"d", "d"});
  queue.Ask(0, true);
  queue.Ask(1, true);
  EXPECT_EQ(queue.TakeStartable(), Nodes{0});
  queue.DropPending();
  // Node 0 was already running, so dropping left its flag alone.
  EXPECT_TRUE(queue.Finish(0));
  EXPECT_EQ(queue.TakeStartable(), Nodes{});
  EXPECT_FALSE(queue.Finish(1)) << "a build that never ran ends nothing";
}

}  // namespace
}  // namespace vexlor::watch
