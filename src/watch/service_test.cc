#include "watch/service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "watch/view_folder.h"
#include "watch/watch_fixture.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vexlor::watch {
namespace {

struct ServiceTest : ::testing::Test {
  explicit ServiceTest(std::vector<std::string> displays = {"C:\\BBS"}) : tree(displays) {}
  void SetUp() override {
    service = std::make_unique<Service>(tree.nodes, runner, tree.host.fs(), tree.host.env(), log);
    service->Begin(source);
  }
  void Event(EventKind kind, size_t node = 0) {
    service->Handle({kind, node});
    service->StartBuilds();
  }
  void End(size_t node, int status, std::string errors = "", std::string output = "") {
    runner.End(node, status, std::move(errors), std::move(output));
    for (const BuildOutcome& o : runner.Reap()) service->HandleOutcome(o);
    service->StartBuilds();
  }
  bool FlagExists(size_t node = 0) { return tree.host.tree().Exists(tree.NodePath(node, "VEXLOR.RDY")); }
  std::string Flag(size_t node = 0) { return tree.host.tree().Read(tree.NodePath(node, "VEXLOR.RDY")); }

  WatchTree tree;
  FakeEventSource source;
  FakeChildRunner runner;
  std::ostringstream log;
  std::unique_ptr<Service> service;
};

TEST_F(ServiceTest, WatchesEachNodeDirectoryAndRunsTheBuilderInTheConfigurationFolder) {
  ASSERT_EQ(source.directories.size(), 1u);
  std::error_code ignored;  // Windows keeps the names as the record writes them
  EXPECT_TRUE(std::filesystem::equivalent(source.directories[0], tree.host.tree().Path("bbs/node1"), ignored))
      << source.directories[0];
  tree.Request(0);
  Event(EventKind::kRequest);
  ASSERT_EQ(runner.commands.size(), 1u);
  EXPECT_EQ(runner.commands[0].program, "/bin/vexlor");
  EXPECT_EQ(runner.commands[0].arguments, std::vector<std::string>{"NODE1.CFG"});
  EXPECT_TRUE(std::filesystem::equivalent(runner.commands[0].directory, tree.host.tree().root(), ignored));
}

TEST_F(ServiceTest, ARequestIsTakenAndAnsweredOnlyWhenItsBuildEnds) {
  tree.Request(0);
  Event(EventKind::kRequest);
  EXPECT_EQ(runner.started.size(), 1u);
  EXPECT_FALSE(tree.host.tree().Exists(tree.NodePath(0, "VEXLOR.REQ"))) << "the request is taken";
  EXPECT_FALSE(FlagExists()) << "no answer before the build ends";
  End(0, 0);
  EXPECT_EQ(Flag(), "OK\r\n");
  EXPECT_EQ(tree.host.tree().List("bbs/node1"), "QUAREL.SYS VEXLOR.RDY") << "no temporary file left";
  EXPECT_NE(log.str().find("NODE1.CFG: user 4, level 20, menus "), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("status 0"), std::string::npos);
  EXPECT_NE(log.str().find("ms after the request"), std::string::npos);
}

TEST_F(ServiceTest, ARequestThatCannotBeRemovedIsStillBuiltForAndLogged) {
  // A folder of that name, not empty, cannot be removed even by root.
  tree.host.tree().Write(tree.NodePath(0, "VEXLOR.REQ") + "/stuck", "");
  Event(EventKind::kRequest);
  EXPECT_EQ(runner.started.size(), 1u);
  EXPECT_NE(log.str().find("NODE1.CFG: cannot take the request "), std::string::npos) << log.str();
  End(0, 0);
  EXPECT_EQ(Flag(), "OK\r\n");
}

TEST_F(ServiceTest, AFailedBuildStillAnswersAndLogsTheBuildersDiagnostic) {
  tree.Request(0);
  Event(EventKind::kRequest);
  End(0, 2, "vexlor: reading the node information file C:\\BBS\\NODE1\\QUAREL.SYS: no such file\n");
  EXPECT_EQ(Flag(), "FAILED\r\n");
  EXPECT_NE(log.str().find("status 2"), std::string::npos);
  EXPECT_NE(log.str().find("NODE1.CFG: vexlor: reading the node information file"), std::string::npos)
      << log.str();
}

TEST_F(ServiceTest, ABuilderSilentOnStandardErrorHasItsLastConsoleLineLogged) {
  tree.Request(0);
  Event(EventKind::kRequest);
  End(0, 2, "", "Building conference listing.......\r\nAn unexpected FATAL error has occurred.\r\n");
  EXPECT_NE(log.str().find("NODE1.CFG: vexlor said: An unexpected FATAL error has occurred.\n"), std::string::npos)
      << log.str();
}

TEST_F(ServiceTest, RequestsDuringABuildGiveExactlyOneMoreBuildAfterIt) {
  tree.Request(0);
  Event(EventKind::kRequest);
  for (int i = 0; i < 3; ++i) {
    tree.Request(0);
    Event(EventKind::kRequest);
  }
  EXPECT_EQ(runner.started.size(), 1u) << "one build per node at a time";
  End(0, 0);
  EXPECT_TRUE(FlagExists()) << "the first request is answered after its own build";
  EXPECT_EQ(runner.started.size(), 2u);
  tree.host.tree().Write(tree.NodePath(0, "VEXLOR.RDY"), "");  // as if the next wait had begun
  End(0, 0);
  EXPECT_EQ(Flag(), "OK\r\n") << "the follow-up build answers too";
  EXPECT_EQ(runner.started.size(), 2u);
}

TEST_F(ServiceTest, AnEventWithoutARequestFileBuildsNothing) {
  Event(EventKind::kRequest);  // a close already taken, or a repeated event
  EXPECT_TRUE(runner.started.empty());
}

TEST_F(ServiceTest, ANodeFileClosedWithNewContentsRebuildsWithoutAFlag) {
  Event(EventKind::kNodeFileClosed);
  EXPECT_TRUE(runner.started.empty()) << "a close that changed nothing";
  tree.WriteCaller(0, 2, "30");
  Event(EventKind::kNodeFileClosed);
  ASSERT_EQ(runner.started.size(), 1u);
  End(0, 0);
  EXPECT_FALSE(FlagExists());
  EXPECT_NE(log.str().find("user 2, level 30"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("(QUAREL.SYS changed)"), std::string::npos);
}

TEST_F(ServiceTest, ANodeFileStillBeingWrittenWaitsForItsLastLine) {
  std::string whole = hostfiles::NodeFileFor(2, "30");
  size_t line19 = 0;
  for (int i = 0; i < 19; ++i) line19 = whole.find("\r\n", line19) + 2;
  tree.host.tree().Write(tree.NodePath(0, "QUAREL.SYS"), whole.substr(0, line19));
  Event(EventKind::kNodeFileClosed);
  EXPECT_TRUE(runner.started.empty()) << "19 lines: not yet";
  tree.host.tree().Write(tree.NodePath(0, "QUAREL.SYS"), whole);
  Event(EventKind::kNodeFileClosed);
  EXPECT_EQ(runner.started.size(), 1u);
}

TEST_F(ServiceTest, ANodeThatUsesTheHandshakeIsServedByItsRequestsAlone) {
  tree.Request(0);
  Event(EventKind::kRequest);
  End(0, 0);
  tree.WriteCaller(0, 2, "30");
  Event(EventKind::kNodeFileClosed);
  EXPECT_EQ(runner.started.size(), 1u);
}

TEST_F(ServiceTest, StoppingLetsTheRunningBuildAnswerAndDropsTheRest) {
  tree.Request(0);
  Event(EventKind::kRequest);
  tree.Request(0);
  Event(EventKind::kRequest);
  Event(EventKind::kStop);
  EXPECT_FALSE(service->Done());
  End(0, 0);
  EXPECT_TRUE(FlagExists());
  EXPECT_EQ(runner.started.size(), 1u);
  EXPECT_TRUE(service->Done());
}

TEST_F(ServiceTest, ARequestWaitingAtStartIsAnswered) {
  tree.Request(0);
  Service fresh(tree.nodes, runner, tree.host.fs(), tree.host.env(), log);
  fresh.Begin(source);
  fresh.StartBuilds();
  EXPECT_EQ(runner.started.size(), 1u);
}

TEST_F(ServiceTest, ADirectoryBackIsLookedAtAgain) {
  Event(EventKind::kDirectoryGone);
  tree.Request(0);
  Event(EventKind::kDirectoryBack);
  EXPECT_EQ(runner.started.size(), 1u);
  EXPECT_NE(log.str().find("is gone"), std::string::npos);
}

TEST_F(ServiceTest, ANodeDirectoryNeverThereIsMissingAndOnlyOneThatWasThereIsGone) {
  std::filesystem::remove_all(tree.host.tree().Path("bbs/node1"));
  std::ostringstream said;
  Service fresh(tree.nodes, runner, tree.host.fs(), tree.host.env(), said);
  fresh.Begin(source);
  fresh.Handle({EventKind::kDirectoryGone, 0});  // as the source says it at once
  std::string where = "node directory C:\\BBS\\NODE1 (" + tree.nodes[0].hostNodeDirectory + ")";
  EXPECT_EQ(said.str(), "C:\\NODE1.CFG: " + where +
                            " is missing: no such folder; if the record's node directory is mistyped, mend it "
                            "with vexcfg; otherwise it is watched once it appears\n");
  // Under systemd, a board in /tmp is most likely hidden by PrivateTmp=.
  if (tree.nodes[0].hostNodeDirectory.rfind("/tmp/", 0) == 0) {
    dos::EnvLookup env = tree.host.env();
    std::ostringstream underSystemd;
    Service unit(tree.nodes, runner, tree.host.fs(),
                 [&](const std::string& name) { return name == "INVOCATION_ID" ? std::string("1") : env(name); },
                 underSystemd);
    unit.Begin(source);
    unit.Handle({EventKind::kDirectoryGone, 0});
    EXPECT_NE(underSystemd.str().find("is missing: no such folder; under systemd this service has a /tmp of its "
                                      "own (PrivateTmp=yes): keep the board elsewhere; "),
              std::string::npos)
        << underSystemd.str();
  }
  tree.host.tree().MakeDir("bbs/node1");
  fresh.Handle({EventKind::kDirectoryBack, 0});
  said.str("");
  fresh.Handle({EventKind::kDirectoryGone, 0});
  EXPECT_EQ(said.str(), "C:\\NODE1.CFG: " + where + " is gone; watching for it to come back\n");
}

// A request written while the service was stopped is still answered, and
// logged with its age rather than as answered at once.
TEST_F(ServiceTest, ARequestLeftWhileStoppedIsLoggedWithItsAge) {
  tree.Request(0);
  std::string request = tree.host.tree().Path(tree.NodePath(0, "VEXLOR.REQ"));
  std::filesystem::last_write_time(request, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  Service fresh(tree.nodes, runner, tree.host.fs(), tree.host.env(), log);
  fresh.Begin(source);
  fresh.StartBuilds();
  runner.End(0, 0);
  for (const BuildOutcome& o : runner.Reap()) fresh.HandleOutcome(o);
  EXPECT_EQ(Flag(), "OK\r\n");
  EXPECT_NE(log.str().find(", answered a request left 5 min "), std::string::npos) << log.str();
  EXPECT_NE(log.str().find(" before, longer than the 5 s DOS waits: it was made while the service was not "
                           "running\n"),
            std::string::npos)
      << log.str();
  EXPECT_EQ(log.str().find("ms after the request"), std::string::npos) << log.str();
}

TEST_F(ServiceTest, ServeRunsUntilStoppedAndTheBuildsHaveEnded) {
  tree.Request(0);
  source.script = {{{EventKind::kRequest, 0}}};
  // Ends the build as soon as it has started: the next Wait reaps it.
  struct EndingRunner : FakeChildRunner {
    void Start(size_t node, const BuildCommand& c) override {
      FakeChildRunner::Start(node, c);
      End(node, 0);
    }
  } ending;
  Service served(tree.nodes, ending, tree.host.fs(), tree.host.env(), log);
  Serve(served, source, ending);
  EXPECT_EQ(ending.started.size(), 1u);
  EXPECT_TRUE(FlagExists());
}

struct SeveralNodesTest : ServiceTest {
  SeveralNodesTest() : ServiceTest({"C:\\BBS", "C:\\BBS", "C:\\BBS\\OWN"}) {}
};

TEST_F(SeveralNodesTest, BuildsIntoOneDisplayDirectoryRunOneAfterAnother) {
  ASSERT_EQ(tree.nodes.size(), 3u);
  for (size_t n = 0; n < 3; ++n) tree.Request(n);
  for (size_t n = 0; n < 3; ++n) service->Handle({EventKind::kRequest, n});
  service->StartBuilds();
  EXPECT_EQ(runner.started, (std::vector<size_t>{0, 2})) << "node 3 has a display directory of its own";
  End(0, 0);
  EXPECT_TRUE(FlagExists(0)) << "answered right after its own build";
  EXPECT_FALSE(FlagExists(1));
  EXPECT_EQ(runner.started, (std::vector<size_t>{0, 2, 1}));
  End(1, 0);
  End(2, 0);
  EXPECT_TRUE(FlagExists(1));
  EXPECT_TRUE(FlagExists(2));
}


#ifndef _WIN32
// A node whose emulator runs under vexwatch --run (the lock of its view held
// here) is built for into its view's own folder, whose links follow the
// display directory; once the run ends, it is built for as before.
struct ViewServiceTest : ServiceTest {
  ViewServiceTest() : ServiceTest({"C:\\BBS\\DISPLAY"}) {}
  void StartRun() {
    std::filesystem::create_directories(view.menus);
    std::filesystem::create_directories(view.shared);
    lock = open(view.marker.c_str(), O_RDWR | O_CREAT, 0644);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(lock, F_OFD_SETLK, &whole), 0);
  }
  bool Linked(const std::string& name) {
    return std::filesystem::is_symlink(std::filesystem::symlink_status(view.menus + "/" + name));
  }
  ViewPaths view = ViewPathsFor(tree.nodes[0].configHostPath);
  int lock = -1;
};

TEST_F(ViewServiceTest, ALiveViewIsBuiltIntoItsOwnFolderAndItsLinksFollowTheDisplayDirectory) {
  tree.host.tree().Write("bbs/display/NEWS.BBS", "news");
  StartRun();
  tree.Request(0);
  Event(EventKind::kRequest);
  ASSERT_EQ(runner.commands.size(), 1u);
  EXPECT_EQ(runner.commands[0].arguments, (std::vector<std::string>{"--preview", view.menus, "NODE1.CFG"}));
  EXPECT_NE(log.str().find("NODE1.CFG: its emulator runs in a view of C:\\BBS\\DISPLAY (vexwatch --run): menus "
                           "into " + view.menus + "\n"),
            std::string::npos)
      << log.str();
  // A file the sysop adds while the build runs is linked once it has ended.
  tree.host.tree().Write("bbs/display/LATE.BBS", "late");
  Event(EventKind::kDisplayChanged);
  EXPECT_FALSE(Linked("LATE.BBS")) << "no link changed while a menu is put in place";
  End(0, 0);
  EXPECT_EQ(Flag(), "OK\r\n");
  EXPECT_TRUE(Linked("NEWS.BBS"));
  EXPECT_TRUE(Linked("LATE.BBS"));
  // Between builds, a change is followed at once.
  std::filesystem::remove(tree.host.tree().Path("bbs/display/LATE.BBS"));
  Event(EventKind::kDisplayChanged);
  EXPECT_FALSE(Linked("LATE.BBS"));

  close(lock);
  tree.Request(0);
  Event(EventKind::kRequest);
  ASSERT_EQ(runner.commands.size(), 2u);
  EXPECT_EQ(runner.commands[1].arguments, std::vector<std::string>{"NODE1.CFG"});
  EXPECT_NE(log.str().find("NODE1.CFG: its emulator no longer runs in a view: menus into C:\\BBS\\DISPLAY\n"),
            std::string::npos)
      << log.str();
}
#endif

}  // namespace
}  // namespace vexlor::watch
