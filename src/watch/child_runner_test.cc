// The child runner of this platform against the real system (wine for the
// Windows build): a build's status, output and errors, a build that cannot
// run or hangs, and its end waking the event source. The build is a
// stand-in program (tests/support/build_stand_in.cc), the same on both.
#include "watch/child_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "temp_tree.h"
#include "watch/event_source.h"

namespace vexlor::watch {
namespace {

using std::chrono::milliseconds;

// The stand-in with `arguments`, in `directory`; a cross-build's own
// programs start under its emulator.
BuildCommand StandIn(std::vector<std::string> arguments, std::string directory = "") {
  std::vector<std::string> words;
#ifdef VEXLOR_TEST_LAUNCHER
  std::istringstream launcher(VEXLOR_TEST_LAUNCHER);
  for (std::string word; launcher >> word;) words.push_back(word);
#endif
  words.push_back(BUILD_STAND_IN);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return {words.front(), std::vector<std::string>(words.begin() + 1, words.end()), std::move(directory)};
}

// The builds that end within five seconds, by node, until `count` have.
std::vector<BuildOutcome> WaitForEnds(ChildRunner& runner, size_t count) {
  std::vector<BuildOutcome> all;
  for (int i = 0; i < 500 && all.size() < count; ++i) {
    for (BuildOutcome& o : runner.Reap()) all.push_back(std::move(o));
    if (all.size() < count) std::this_thread::sleep_for(milliseconds(10));
  }
  std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.node < b.node; });
  return all;
}

TEST(ChildRunnerTest, ReportsStatusOutputAndErrorsOfABuildRunInItsFolderAndWakesTheSource) {
  testing::TempTree tree;
  auto source = MakeEventSource();
  auto runner = MakeChildRunner();
  runner->Start(3, StandIn({"talk"}, tree.root()));
  EXPECT_EQ(runner->Running(), 1u);
  bool woken = false;
  for (int i = 0; i < 100 && !woken; ++i) {
    for (const WatchEvent& e : source->Wait(milliseconds(50))) woken = woken || e.kind == EventKind::kChildEnded;
  }
  EXPECT_TRUE(woken);
  std::vector<BuildOutcome> ended = WaitForEnds(*runner, 1);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].node, 3u);
  EXPECT_EQ(ended[0].status, 2);
  EXPECT_EQ(ended[0].output, "out\n");
  EXPECT_EQ(ended[0].errors, std::filesystem::canonical(tree.root()).string() + "\nvexlor: failed\n");
  EXPECT_EQ(ended[0].failure, "");
  EXPECT_EQ(runner->Running(), 0u);
}

TEST(ChildRunnerTest, ABuildThatCannotRunOrHangsIsAFailureWithItsReason) {
  testing::TempTree tree;
  auto runner = MakeChildRunner(milliseconds(300));
  std::string missing = tree.Path("no-such-vexlor");
  runner->Start(0, {missing, {}, tree.root()});
  runner->Start(1, StandIn({"talk"}, tree.Path("no-such-folder")));
  runner->Start(2, StandIn({"hang"}));
  std::vector<BuildOutcome> all = WaitForEnds(*runner, 3);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_NE(all[0].failure.find("cannot run " + missing), std::string::npos) << all[0].failure;
  EXPECT_NE(all[1].failure.find("cannot enter"), std::string::npos) << all[1].failure;
  EXPECT_EQ(all[2].stoppedAfter, milliseconds(300)) << "stopped at the runner's limit";
  for (const BuildOutcome& o : {all[0], all[1]}) EXPECT_EQ(o.stoppedAfter, milliseconds(0)) << o.failure;
  for (const BuildOutcome& o : all) EXPECT_NE(o.status, 0);
}

TEST(ChildRunnerTest, ALargeStandardErrorDoesNotBlockTheBuild) {
  auto runner = MakeChildRunner();
  runner->Start(0, StandIn({"loud", "300000"}));
  std::vector<BuildOutcome> ended = WaitForEnds(*runner, 1);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].status, 0);
  EXPECT_EQ(ended[0].errors.size(), 300000u);
}

// A folder held open by the service reaches the build as it names it, so
// that the build writes into that folder whatever its path names by then.
TEST(ChildRunnerTest, AFolderHandedToTheBuildIsTheOneHeld) {
  testing::TempTree tree;
  auto runner = MakeChildRunner();
  auto held = std::make_shared<const dos::HostFolder>(tree.root());
  BuildCommand build = StandIn({"handed", HandedArgument(*held)});
  build.handed = held;
  runner->Start(0, build);
  std::vector<BuildOutcome> ended = WaitForEnds(*runner, 1);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].status, 0) << ended[0].failure << ended[0].errors;
  std::string named = ended[0].output;
  if (named.rfind("\\\\?\\", 0) == 0) named = named.substr(4);
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::equivalent(named, tree.root(), ec)) << named;
}

#ifndef _WIN32
// Whatever the service holds open, or was given, a build gets its three
// standard descriptors and nothing more. The system's shell looks: an
// emulated stand-in would see its emulator's descriptors too.
TEST(ChildRunnerTest, ABuildInheritsOnlyItsStandardDescriptors) {
  int stray = open("/dev/null", O_RDONLY);  // neither close-on-exec nor ours to pass on
  ASSERT_GE(stray, 3);
  auto runner = MakeChildRunner();
  std::string check = "for n in $(seq 3 " + std::to_string(stray + 8) + "); do [ -e /proc/$$/fd/$n ] && echo $n; done";
  runner->Start(0, {"/bin/sh", {"-c", check + "; echo end"}, ""});
  std::vector<BuildOutcome> ended = WaitForEnds(*runner, 1);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].output, "end\n") << "descriptors past the three";

  // A folder handed to the build comes as descriptor 3, and alone.
  testing::TempTree tree;
  BuildCommand handing{"/bin/sh", {"-c", check + "; readlink /proc/$$/fd/3"}, ""};
  handing.handed = std::make_shared<const dos::HostFolder>(tree.root());
  runner->Start(0, handing);
  ended = WaitForEnds(*runner, 1);
  close(stray);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].output, "3\n" + tree.root() + "\n");
}
#endif

}  // namespace
}  // namespace vexlor::watch
