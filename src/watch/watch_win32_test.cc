// The Windows event source and child runner, against the real system (wine
// in CI): the handshake files seen in each node directory, a directory that
// goes and comes back, builds that end, fail to start or hang.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "temp_tree.h"
#include "watch/child_runner_win32.h"
#include "watch/event_source_win32.h"

namespace vexlor::watch {
namespace {

using std::chrono::milliseconds;

std::string ThisProgram() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(std::wstring(self, n)).string();
}

// Started by the hang test as its build: it sleeps until it is stopped.
TEST(Win32WatchHelper, SleepsWhenAskedTo) {
  if (!std::getenv("VEXWATCH_TEST_HANG")) GTEST_SKIP() << "only as the hanging build";
  Sleep(30000);
}

struct Win32EventSourceTest : ::testing::Test {
  // Collects events until one of `kind` for `node` comes, or two seconds pass.
  bool WaitFor(EventKind kind, size_t node = 0) {
    for (int i = 0; i < 40; ++i) {
      for (const WatchEvent& e : source->Wait(milliseconds(50))) {
        if (e.kind == kind && e.node == node) return true;
      }
    }
    return false;
  }

  testing::TempTree tree;
  std::unique_ptr<EventSource> source = MakeWin32EventSource(milliseconds(20));
};

TEST_F(Win32EventSourceTest, HandshakeNamesAreSeenCaseBlindInEachNodeDirectory) {
  tree.MakeDir("node1");
  tree.MakeDir("node2");
  source->AddNode(0, tree.Path("node1"));
  source->AddNode(1, tree.Path("node2"));
  tree.Write("node2/vexlor.req", "");
  EXPECT_TRUE(WaitFor(EventKind::kRequest, 1));
  tree.Write("node1/OTHER.TXT", "");
  tree.Write("node1/QUAREL.SYS", "a line\r\n");
  EXPECT_TRUE(WaitFor(EventKind::kNodeFileClosed, 0));
  EXPECT_FALSE(WaitFor(EventKind::kRequest, 0));  // nothing else asked for one
}

// A folder removed while watched shows as gone on Windows by its failing
// read or its delete-pending state; wine keeps such a folder until the
// watch lets go, so here the folder is one that is not there at the start.
TEST_F(Win32EventSourceTest, AMissingDirectoryIsWatchedOnceItAppears) {
  source->AddNode(0, tree.Path("node1"));
  EXPECT_TRUE(WaitFor(EventKind::kDirectoryGone));
  tree.MakeDir("node1");
  EXPECT_TRUE(WaitFor(EventKind::kDirectoryBack));
  tree.Write("node1/VEXLOR.REQ", "");
  EXPECT_TRUE(WaitFor(EventKind::kRequest));
}

std::vector<BuildOutcome> WaitForEnds(ChildRunner& runner, size_t count) {
  std::vector<BuildOutcome> all;
  for (int i = 0; i < 1000 && all.size() < count; ++i) {
    for (BuildOutcome& o : runner.Reap()) all.push_back(std::move(o));
    if (all.size() < count) Sleep(10);
  }
  std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.node < b.node; });
  return all;
}

TEST(Win32ChildRunnerTest, ReportsStatusOutputAndErrorsOfABuildRunInItsFolderAndWakesTheSource) {
  testing::TempTree tree;
  auto source = MakeWin32EventSource();
  auto runner = MakeWin32ChildRunner();
  // No configuration in the folder: the builder refuses and says where it looked.
  runner->Start(3, {VEXLOR_BINARY, {}, tree.root()});
  EXPECT_EQ(runner->Running(), 1u);
  bool woken = false;
  for (int i = 0; i < 100 && !woken; ++i) {
    for (const WatchEvent& e : source->Wait(milliseconds(50))) woken = woken || e.kind == EventKind::kChildEnded;
  }
  EXPECT_TRUE(woken);
  std::vector<BuildOutcome> ended = WaitForEnds(*runner, 1);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].node, 3u);
  EXPECT_EQ(ended[0].status, 1);
  EXPECT_EQ(ended[0].failure, "");
  EXPECT_TRUE(ended[0].output.starts_with("Vexlor v2.0f")) << ended[0].output;
  std::string folder = std::filesystem::canonical(tree.root()).string();
  EXPECT_NE(ended[0].errors.find("vexlor: reading the configuration file"), std::string::npos) << ended[0].errors;
  EXPECT_NE(ended[0].errors.find(folder), std::string::npos) << ended[0].errors;
  EXPECT_EQ(runner->Running(), 0u);
}

TEST(Win32ChildRunnerTest, ABuildThatCannotRunOrHangsIsAFailureWithItsReason) {
  testing::TempTree tree;
  auto runner = MakeWin32ChildRunner(milliseconds(300));
  runner->Start(0, {tree.Path("no-such-vexlor.exe"), {}, tree.root()});
  runner->Start(1, {VEXLOR_BINARY, {}, tree.Path("no-such-folder")});
  _putenv("VEXWATCH_TEST_HANG=1");
  runner->Start(2, {ThisProgram(), {"--gtest_filter=Win32WatchHelper.SleepsWhenAskedTo"}, ""});
  _putenv("VEXWATCH_TEST_HANG=");
  std::vector<BuildOutcome> all = WaitForEnds(*runner, 3);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_NE(all[0].failure.find("cannot run " + tree.Path("no-such-vexlor.exe")), std::string::npos) << all[0].failure;
  EXPECT_NE(all[1].failure.find("cannot enter"), std::string::npos) << all[1].failure;
  EXPECT_EQ(all[2].stoppedAfter, milliseconds(300)) << "stopped at the runner's limit";
  for (const BuildOutcome& o : {all[0], all[1]}) EXPECT_EQ(o.stoppedAfter, milliseconds(0)) << o.failure;
  for (const BuildOutcome& o : all) EXPECT_NE(o.status, 0);
}

}  // namespace
}  // namespace vexlor::watch
