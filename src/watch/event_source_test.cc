// The event source of this platform against the real system (wine for the
// Windows build): the handshake files seen in each node directory, names
// coming and going in a display directory, directories that go and come
// back, and the requests to stop.
#include "watch/event_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "temp_tree.h"

namespace vexlor::watch {
namespace {

using std::chrono::milliseconds;

struct EventSourceTest : ::testing::Test {
  // Collects events until one of `kind` for `node` comes, or `looks` waits
  // of 50 ms pass.
  bool WaitFor(EventKind kind, size_t node = 0, int looks = 40) {
    for (int i = 0; i < looks; ++i) {
      for (const WatchEvent& e : source->Wait(milliseconds(50))) {
        seen.push_back(e);
        if (e.kind == kind && e.node == node) return true;
      }
    }
    return false;
  }
  // Waits until the events of what was done so far have all come: one
  // write may come as several.
  void Settle() {
    while (!source->Wait(milliseconds(100)).empty()) {
    }
  }
  // Makes node 0's directory `dir` (again): it is reported watched, and a
  // request written there is heard.
  void ExpectWatchedOnceMade(const std::string& dir) {
    tree.MakeDir(dir);
    EXPECT_TRUE(WaitFor(EventKind::kDirectoryBack)) << dir << " made";
    tree.Write(dir + "/VEXLOR.REQ", "logon\r\n");
    EXPECT_TRUE(WaitFor(EventKind::kRequest)) << "a request in " << dir;
  }

  testing::TempTree tree;
  std::unique_ptr<EventSource> source = MakeEventSource(milliseconds(20));
  std::vector<WatchEvent> seen;
};

TEST_F(EventSourceTest, HandshakeNamesAreMatchedCaseBlindInEveryNodeDirectory) {
  tree.MakeDir("node1");
  tree.MakeDir("node2");
  source->AddNode(0, tree.Path("node1"));
  source->AddNode(1, tree.Path("node2"));
  tree.Write("node2/vexlor.req", "logon\r\n");
  EXPECT_TRUE(WaitFor(EventKind::kRequest, 1));
  tree.Write("node1/Quarel.Sys", "1\r\n");
  EXPECT_TRUE(WaitFor(EventKind::kNodeFileClosed, 0));
  Settle();
  seen.clear();
  tree.Write("node1/OTHER.TXT", "x");
  tree.Write("node1/VEXLOR.RDY", "OK\r\n");
  EXPECT_FALSE(WaitFor(EventKind::kRequest, 0)) << "other files say nothing";
  EXPECT_TRUE(seen.empty());
}

TEST_F(EventSourceTest, NamesComingAndGoingInADisplayDirectoryAreReported) {
  tree.MakeDir("node1");
  source->AddNode(0, tree.Path("node1"));
  // Node 1's display directory is its node directory: one folder, both
  // kinds of events.
  source->AddDisplay(1, tree.Path("node1"));
  source->AddDisplay(2, tree.Path("display"));  // not there yet
  tree.Write("node1/NEWS.BBS", "news");
  EXPECT_TRUE(WaitFor(EventKind::kDisplayChanged, 1));
  tree.Write("node1/VEXLOR.REQ", "logon\r\n");
  EXPECT_TRUE(WaitFor(EventKind::kRequest, 0)) << "the display's watch keeps the node's";
  tree.MakeDir("display");
  EXPECT_TRUE(WaitFor(EventKind::kDisplayChanged, 2)) << "watched once it appears";
  tree.Write("display/A.BBS", "a");
  std::filesystem::rename(tree.Path("display/A.BBS"), tree.Path("display/B.BBS"));
  EXPECT_TRUE(WaitFor(EventKind::kDisplayChanged, 2));
#ifdef _WIN32
  // A drive view's copies follow what is written in place too; wine keeps
  // a watched folder until the watch lets go (see below).
  Settle();
  seen.clear();
  tree.Write("display/B.BBS", "b, longer");
  EXPECT_TRUE(WaitFor(EventKind::kDisplayChanged, 2)) << "written in place";
#else
  std::filesystem::remove_all(tree.Path("display"));
  tree.MakeDir("display");
  seen.clear();
  tree.Write("display/C.BBS", "c");
  EXPECT_TRUE(WaitFor(EventKind::kDisplayChanged, 2)) << "made anew, watched again";
#endif
}

// The lock of a view's run goes with the last descriptor of the open file
// that holds it: that close is reported, the service's own looks (opened
// read-only) are not, and a lock file removed is reported once.
TEST_F(EventSourceTest, TheEndOfAViewsRunIsReported) {
#ifdef _WIN32
  EXPECT_FALSE(source->AddView(0, tree.Path("NODE1.CFG.view/run.lock"))) << "no view is watched";
#else
  tree.MakeDir("node1");
  tree.Write("NODE1.CFG.view/run.lock", "");
  source->AddNode(0, tree.Path("node1"));
  std::string marker = tree.Path("NODE1.CFG.view/run.lock");
  int held = open(marker.c_str(), O_RDWR);
  int shared = dup(held);  // the view's first process holds a copy
  ASSERT_TRUE(source->AddView(1, marker));
  close(open(marker.c_str(), O_RDONLY));
  close(held);
  EXPECT_FALSE(WaitFor(EventKind::kViewChanged, 1, 6)) << "a look, and a copy still open, let no lock go";
  close(shared);
  EXPECT_TRUE(WaitFor(EventKind::kViewChanged, 1));
  Settle();
  seen.clear();
  std::filesystem::remove(marker);
  EXPECT_TRUE(WaitFor(EventKind::kViewChanged, 1));
  tree.Write("NODE1.CFG.view/run.lock", "");
  close(open(marker.c_str(), O_RDWR));
  seen.clear();
  EXPECT_FALSE(WaitFor(EventKind::kViewChanged, 1, 6)) << "a file made anew is watched once the service asks";
#endif
}

TEST_F(EventSourceTest, AFileRenamedIntoPlaceCounts) {
  tree.MakeDir("node1");
  source->AddNode(0, tree.Path("node1"));
  tree.Write("node1/req.tmp", "logon\r\n");
  std::filesystem::rename(tree.Path("node1/req.tmp"), tree.Path("node1/VEXLOR.REQ"));
  EXPECT_TRUE(WaitFor(EventKind::kRequest));
}

// A folder removed while watched shows as gone on Windows by its failing
// read or its delete-pending state; wine keeps such a folder until the
// watch lets go, so there a folder that is not there at the start stands
// for it (ADirectoryMissingAtStartIsWatchedOnceItAppears).
TEST_F(EventSourceTest, AVanishedDirectoryIsWatchedAgainWhenItComesBack) {
#ifdef _WIN32
  GTEST_SKIP() << "wine keeps a watched folder until the watch lets go";
#endif
  tree.MakeDir("node1");
  source->AddNode(0, tree.Path("node1"));
  std::filesystem::remove_all(tree.Path("node1"));
  EXPECT_TRUE(WaitFor(EventKind::kDirectoryGone));
  ExpectWatchedOnceMade("node1");
}

// On Windows the watch stays on the folder it opened, wherever it is
// renamed: a new folder under the old name is not seen.
TEST_F(EventSourceTest, ADirectoryReplacedUnderItsNameIsWatchedAnew) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows source watches the folder it opened, not its path";
#endif
  // As when a folder is mounted over the watched one: the old watch hears nothing.
  tree.MakeDir("node1");
  source->AddNode(0, tree.Path("node1"));
  std::filesystem::rename(tree.Path("node1"), tree.Path("old"));
  ExpectWatchedOnceMade("node1");
}

#ifndef _WIN32
// Links to folders are a POSIX user's to make.
TEST_F(EventSourceTest, APathNamingAnotherFolderIsNoticedWhileOtherNodesAreBusy) {
  // As when a folder is mounted over the watched one, the old watch hears
  // nothing (here the node's path is a link turned to another folder), and
  // requests on another node keep the source from ever idling.
  tree.MakeDir("a");
  tree.MakeDir("b");
  tree.MakeDir("busy");
  std::filesystem::create_directory_symlink(tree.Path("a"), tree.Path("node1"));
  source->AddNode(0, tree.Path("node1"));
  source->AddNode(1, tree.Path("busy"));
  std::filesystem::create_directory_symlink(tree.Path("b"), tree.Path("next"));
  std::filesystem::rename(tree.Path("next"), tree.Path("node1"));
  bool back = false;
  for (int i = 0; i < 100 && !back; ++i) {
    tree.Write("busy/VEXLOR.REQ", "logon\r\n");
    for (const WatchEvent& e : source->Wait(milliseconds(50))) {
      back = back || (e.kind == EventKind::kDirectoryBack && e.node == 0);
    }
  }
  EXPECT_TRUE(back);
  tree.Write("node1/VEXLOR.REQ", "logon\r\n");
  EXPECT_TRUE(WaitFor(EventKind::kRequest, 0));
}
#endif

TEST_F(EventSourceTest, ADirectoryMissingAtStartIsWatchedOnceItAppears) {
  source->AddNode(0, tree.Path("later"));
  EXPECT_TRUE(WaitFor(EventKind::kDirectoryGone));
  ExpectWatchedOnceMade("later");
}

#ifndef _WIN32
// The stop requests are the platform's own: signals here; on Windows the
// console's events, which wine in a test cannot send (a child's end is in
// child_runner_test.cc, on both).
TEST_F(EventSourceTest, StopSignalsAndChildEndsArriveAsEvents) {
  tree.MakeDir("node1");
  source->AddNode(0, tree.Path("node1"));
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    seen.clear();
    kill(getpid(), sig);
    EXPECT_TRUE(WaitFor(EventKind::kStop)) << strsignal(sig);
  }
  kill(getpid(), SIGCHLD);
  EXPECT_TRUE(WaitFor(EventKind::kChildEnded));
}
#endif

}  // namespace
}  // namespace vexlor::watch
