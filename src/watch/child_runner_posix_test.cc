/*
 * Runs real programs through the runner and checks the outcomes Reap hands back: exit status,
 * captured output, failure reasons and the time limit. No event loop listens for SIGCHLD here, so
 * WaitForEnd polls Reap instead.
 */
#include "watch/child_runner_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "temp_tree.h"

namespace vexlor::watch {
namespace {

using std::chrono::milliseconds;

// Returns the first batch that is not empty, which may hold fewer builds than were started. It
// gives up after 500 rounds of 10 ms, about five seconds. The last Reap fetches outcomes of builds
// that no longer count as running.
std::vector<BuildOutcome> WaitForEnd(ChildRunner& runner) {
  for (int i = 0; i < 500 && runner.Running() > 0; ++i) {
    std::vector<BuildOutcome> ended = runner.Reap();
    if (!ended.empty()) return ended;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return runner.Reap();
}

TEST(PosixChildRunnerTest, ReportsStatusAndStandardErrorOfABuildRunInItsFolder) {
  testing::TempTree tree;
  auto runner = MakePosixChildRunner();
  // `pwd` writes to standard error, so the expected text there also proves the working folder.
  runner->Start(3, {"/bin/sh", {"-c", "echo out; pwd >&2; echo vexlor: failed >&2; exit 2"}, tree.root()});
  EXPECT_EQ(runner->Running(), 1u);
  std::vector<BuildOutcome> ended = WaitForEnd(*runner);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].node, 3u);
  EXPECT_EQ(ended[0].status, 2);
  EXPECT_EQ(ended[0].errors, tree.root() + "\nvexlor: failed\n");
  EXPECT_EQ(ended[0].output, "out\n");
  EXPECT_EQ(ended[0].failure, "");
  EXPECT_EQ(runner->Running(), 0u);
}

TEST(PosixChildRunnerTest, ABuildThatCannotRunOrHangsIsAFailureWithItsReason) {
  testing::TempTree tree;
  auto runner = MakePosixChildRunner(milliseconds(200));
  runner->Start(0, {tree.Path("no-such-vexlor"), {}, tree.root()});
  runner->Start(1, {"/bin/sh", {"-c", "true"}, tree.Path("no-such-folder")});
  runner->Start(2, {"/bin/sleep", {"30"}, ""});
  std::vector<BuildOutcome> all;
  // Each round brings at least one outcome unless it times out, so three rounds are enough for
  // three builds.
  for (int i = 0; i < 3 && all.size() < 3; ++i) {
    for (BuildOutcome& o : WaitForEnd(*runner)) all.push_back(o);
  }
  ASSERT_EQ(all.size(), 3u);
  // Builds may end in another order than they started; sorted, `all[n]` is node n.
  std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.node < b.node; });
  EXPECT_NE(all[0].failure.find("cannot run " + tree.Path("no-such-vexlor")), std::string::npos);
  EXPECT_NE(all[1].failure.find("cannot enter"), std::string::npos);
  EXPECT_EQ(all[2].stoppedAfter, milliseconds(200)) << "stopped at the runner's limit";
  for (const BuildOutcome& o : {all[0], all[1]}) EXPECT_EQ(o.stoppedAfter, milliseconds(0)) << o.failure;
  for (const BuildOutcome& o : all) EXPECT_NE(o.status, 0);
}

// Whatever the service holds open, or was given, a build gets its three
// standard descriptors and nothing more.
TEST(PosixChildRunnerTest, ABuildInheritsOnlyItsStandardDescriptors) {
  int stray = open("/dev/null", O_RDONLY);  // neither close-on-exec nor ours to pass on
  ASSERT_GE(stray, 3);
  auto runner = MakePosixChildRunner();
  // The shell lists its own open descriptors from 3 to past the stray one: with `stray` at 3, it
  // looks at 3 to 11. The final "end" shows that the loop was passed.
  std::string check = "for n in $(seq 3 " + std::to_string(stray + 8) + "); do [ -e /proc/$$/fd/$n ] && echo $n; done";
  runner->Start(0, {"/bin/sh", {"-c", check + "; echo end"}, ""});
  std::vector<BuildOutcome> ended = WaitForEnd(*runner);
  close(stray);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].output, "end\n") << "descriptors past the three";
}

TEST(PosixChildRunnerTest, ALargeStandardErrorDoesNotBlockTheBuild) {
  auto runner = MakePosixChildRunner();
  // 300000 bytes are more than a Linux pipe holds by default, so a build writing to an undrained
  // pipe would hang here.
  runner->Start(0, {"/bin/sh", {"-c", "head -c 300000 /dev/zero | tr '\\0' x >&2"}, ""});
  std::vector<BuildOutcome> ended = WaitForEnd(*runner);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].status, 0);
  EXPECT_EQ(ended[0].errors.size(), 300000u);
}

}  // namespace
}  // namespace vexlor::watch
