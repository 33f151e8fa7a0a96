#include "watch/view_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "temp_tree.h"
#include "watch/view_folder.h"
#include "watch/view_upkeep.h"

namespace vexlor::watch {
namespace {

namespace stdfs = std::filesystem;

struct ViewRunTest : ::testing::Test {
  void SetUp() override {
    tree.Write("DISPLAY/NEWS.BBS", "old news");
    tree.Write("DISPLAY/MSG20.BBS", "the other node's menu");
    tree.MakeDir("VEXLOR");
    tree.MakeDir("OUT");
    node.label = "NODE1.CFG";
    node.configHostPath = tree.Path("VEXLOR/NODE1.CFG");
    node.displayDirectory = "C:\\DISPLAY";
    node.hostDisplayDirectory = tree.Path("DISPLAY");
    view = ViewPathsFor(node.configHostPath);
  }
  int Run(const std::string& script) {
    log.str("");
    return RunInView(node, {"/bin/sh", "-c", script, "sh", tree.Path("DISPLAY"), tree.Path("OUT")}, log);
  }
  bool WaitFor(const std::string& relative) {
    for (int i = 0; i < 1000 && !tree.Exists(relative); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return tree.Exists(relative);
  }
  bool ViewsCannotBeMadeHere() {
    Run("true");
    return log.str().find("can be made here") != std::string::npos;
  }

  testing::TempTree tree;
  ServedNode node;
  ViewPaths view;
  std::ostringstream log;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The emulator, here a shell, sees at the display directory's own path the
// node's menu in place of the shared one, the shared files (changed or added
// while it runs) beside it, and leaves the host's mounts as they were.
TEST_F(ViewRunTest, InsideTheViewTheNodesOwnMenusAndTheSharedFilesAreSeen) {
  if (ViewsCannotBeMadeHere()) GTEST_SKIP() << log.str();
  // Built for this node: a menu in place of the link the first run made.
  stdfs::remove(view.menus + "/MSG20.BBS");
  tree.Write("VEXLOR/NODE1.CFG.view/display/MSG20.BBS", "this node's menu");
  int status = -1;
  std::thread run([&] {
    status = Run(
        "cat \"$1/MSG20.BBS\" > \"$2/own\"; ls \"$1\" > \"$2/list\"; echo > \"$2/ready\"\n"
        "i=0; while [ ! -e \"$2/go\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
        "cat \"$1/NEWS.BBS\" > \"$2/news\"; cat \"$1/LATE.BBS\" > \"$2/late\"; exit 7");
  });
  bool ready = WaitFor("OUT/ready");
  EXPECT_EQ(ReadViewState(view), ViewState::kLive);
  // The sysop's changes, and the service's upkeep of the links.
  tree.Write("DISPLAY/NEWS.BBS", "new news");
  tree.Write("DISPLAY/LATE.BBS", "late");
  EXPECT_EQ(KeepViewFolder(view, node.hostDisplayDirectory, ViewForm::kNamespace).added, 1);
  tree.Write("OUT/go", "");
  run.join();
  ASSERT_TRUE(ready) << log.str();
  EXPECT_EQ(status, 7) << log.str();
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(tree.Read("OUT/own"), "this node's menu");
  EXPECT_EQ(tree.Read("OUT/list"), "MSG20.BBS\nNEWS.BBS\n");
  EXPECT_EQ(tree.Read("OUT/news"), "new news");
  EXPECT_EQ(tree.Read("OUT/late"), "late");
  EXPECT_EQ(tree.Read("DISPLAY/MSG20.BBS"), "the other node's menu");
  EXPECT_EQ(ReadViewState(view), ViewState::kIdle) << "the lock goes with the run";
  EXPECT_EQ(Slurp("/proc/self/mountinfo").find(tree.root()), std::string::npos) << "no mount outside the view";
}

// What a shell gives, whether or not a view could be made.
TEST_F(ViewRunTest, EndsWithTheCommandsStatus) {
  // A command found on PATH as a shell finds it: a file of its name that is
  // not executable is passed over for one that is, and said when alone.
  tree.Write("bin1/emulator", "#!/bin/sh\nexit 5\n");
  tree.Write("bin2/emulator", "exit 6\n");  // no interpreter line: run by sh
  std::filesystem::permissions(tree.Path("bin2/emulator"), std::filesystem::perms::owner_all);
  std::string path = tree.Path("bin1") + ":" + tree.Path("bin2");
  struct Case {
    std::vector<std::string> command;
    int status;
    std::string said;  // the line's start
    std::string searched = "/usr/bin:/bin";
  } cases[] = {
      {{"/bin/sh", "-c", "exit 3"}, 3, ""},
      {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + 15, ""},
      {{"no-such-emulator-here"}, 127,
       "vexwatch: cannot run no-such-emulator-here: not found in PATH (/usr/bin:/bin); check the name, or give the "
       "emulator's path\n"},
      {{"./no-such-emulator-here"}, 127, "vexwatch: cannot run ./no-such-emulator-here: not found; check the path\n"},
      {{"emulator"}, 6, "", path},
      {{"emulator"}, 126, "vexwatch: cannot run emulator: permission denied: " + tree.Path("bin1/emulator") +
                              " is not executable by this user (uid ", tree.Path("bin1")},
  };
  const char* kept = std::getenv("PATH");
  std::string saved = kept ? kept : "";
  for (const Case& c : cases) {
    log.str("");
    setenv("PATH", c.searched.c_str(), 1);
    EXPECT_EQ(RunInView(node, c.command, log), c.status) << c.command[0];
    std::string said = log.str();
    if (said.find("can be made here") != std::string::npos) said = said.substr(said.find('\n') + 1);
    if (c.said.empty()) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    }
  }
  setenv("PATH", saved.c_str(), 1);
}

// What the command started ends with it, before --run ends: none of it can
// read the view once the service builds the node elsewhere.
TEST_F(ViewRunTest, WhatTheCommandStartedEndsWithIt) {
  if (ViewsCannotBeMadeHere()) GTEST_SKIP() << log.str();
  std::string mark = std::to_string(1000 + getpid()) + ".5";
  auto running = [&] {
    int found = 0;
    for (const auto& entry : stdfs::directory_iterator("/proc")) {
      std::string line = Slurp(entry.path().string() + "/cmdline");
      for (size_t at = 0; (at = line.find(mark, at)) != std::string::npos; at += mark.size()) ++found;
    }
    return found;
  };
  EXPECT_EQ(Run("sleep " + mark + " & sleep " + mark + " & echo > \"$2/ready\"; exit 5"), 5) << log.str();
  EXPECT_TRUE(tree.Exists("OUT/ready"));
  EXPECT_EQ(running(), 0) << "left after --run ended";
  EXPECT_EQ(ReadViewState(view), ViewState::kIdle);
}

// A drive view: the emulator mounts the view folder itself, so the command
// runs with no namespace, the folder made for its mount, no lock taken; a
// view folder that is a link is refused.
TEST_F(ViewRunTest, WithADriveViewTheCommandRunsAsItIsWithTheFolderMade) {
  node.driveView = true;
  EXPECT_EQ(Run("cat \"$1/MSG20.BBS\" > \"$2/seen\"; exit 6"), 6) << log.str();
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(tree.Read("OUT/seen"), "the other node's menu") << "the shared folder at its own path";
  EXPECT_TRUE(stdfs::is_directory(view.menus));
  EXPECT_FALSE(tree.Exists("VEXLOR/NODE1.CFG.view/run.lock"));
  stdfs::remove_all(view.folder);
  stdfs::create_directory_symlink(tree.Path("OUT"), view.folder);
  EXPECT_EQ(Run("echo > \"$2/ran\""), kRunRefused);
  EXPECT_NE(log.str().find("NODE1.CFG.view is not a folder (a link or a file); remove it"), std::string::npos)
      << log.str();
  EXPECT_FALSE(tree.Exists("OUT/ran"));
}

TEST_F(ViewRunTest, AViewItMustNotUseIsRefusedAndTheCommandNotRun) {
  int held = -1;
  struct Case {
    std::string name;
    std::function<void()> plant;
    std::string said;
  } cases[] = {
      {"a second run",
       [&] {
         stdfs::create_directories(view.folder);
         held = open(view.marker.c_str(), O_RDWR | O_CREAT, 0644);
         struct flock lock {};
         lock.l_type = F_WRLCK;
         lock.l_whence = SEEK_SET;
         ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
       },
       "another vexwatch --run already runs this node's emulator"},
      {"the view folder a link", [&] { stdfs::create_directory_symlink(tree.Path("OUT"), view.folder); },
       "NODE1.CFG.view is not a folder (a link or a file); remove it"},
      {"its own folder a link",
       [&] {
         stdfs::create_directories(view.folder);
         stdfs::create_directory_symlink(tree.Path("OUT"), view.menus);
       },
       "display is not a folder (a link or a file); remove it"},
      {"its shared folder a link",
       [&] {
         stdfs::create_directories(view.menus);
         stdfs::create_directory_symlink(tree.Path("OUT"), view.shared);
       },
       "shared is not a folder (a link or a file); remove it"},
      // A link at the marker's name to where the command would write: the
      // marker is never made through it.
      {"the marker a link",
       [&] {
         stdfs::create_directories(view.folder);
         stdfs::create_symlink(tree.Path("OUT/ran"), view.marker);
       },
       "run.lock is not a file; remove it"},
      {"the marker a FIFO, never waited on",
       [&] {
         stdfs::create_directories(view.folder);
         ASSERT_EQ(mkfifo(view.marker.c_str(), 0644), 0);
       },
       "run.lock is not a file; remove it"},
      {"a configuration in its display directory",
       [&] { node.configHostPath = tree.Path("DISPLAY/NODE1.CFG"); },
       "the configuration lies in its own display directory"},
      {"no display directory", [&] { node.hostDisplayDirectory = tree.Path("MISSING"); },
       "cannot read the display directory"},
  };
  for (const Case& c : cases) {
    SetUp();
    stdfs::remove_all(tree.Path("VEXLOR/NODE1.CFG.view"));
    c.plant();
    view = ViewPathsFor(node.configHostPath);
    EXPECT_EQ(Run("echo > \"$2/ran\""), kRunRefused) << c.name;
    EXPECT_EQ(log.str().rfind("vexwatch: NODE1.CFG: ", 0), 0u) << log.str();
    EXPECT_NE(log.str().find(c.said), std::string::npos) << c.name << ": " << log.str();
    EXPECT_FALSE(tree.Exists("OUT/ran")) << c.name;
  }
  close(held);
}

}  // namespace
}  // namespace vexlor::watch
