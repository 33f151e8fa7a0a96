#include "watch/service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "watch/view_folder.h"
#include "watch_fixture.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vexlor::watch {
namespace {

using namespace std::chrono_literals;

struct ServiceTest : ::testing::Test {
  explicit ServiceTest(std::vector<std::string> displays = {"C:\\BBS"}) : tree(displays) {
    times.now = [this] { return now; };
  }
  void SetUp() override { Restart(); }
  // A service started afresh over the same folders, as after a stop or a kill.
  void Restart() {
    service = std::make_unique<Service>(tree.nodes, runner, tree.host.fs(), tree.host.env(), log, times);
    service->Begin(source);
    service->StartBuilds();
  }
  void Event(EventKind kind, size_t node = 0) {
    service->Handle({kind, node});
    service->StartBuilds();
  }
  // A caller's request written at `node`, and the event that tells of it.
  void Ask(size_t node = 0) {
    tree.Request(node);
    Event(EventKind::kRequest, node);
  }
  void End(size_t node, int status, std::string errors = "", std::string output = "") {
    runner.End(node, status, std::move(errors), std::move(output));
    for (const BuildOutcome& o : runner.Reap()) service->HandleOutcome(o);
    service->StartBuilds();
  }
  void Later(std::chrono::milliseconds d) {
    now += d;
    service->CheckTimes();
  }
  bool FlagExists(size_t node = 0) { return tree.host.tree().Exists(tree.NodePath(node, "VEXLOR.RDY")); }
  std::string Flag(size_t node = 0) { return tree.host.tree().Read(tree.NodePath(node, "VEXLOR.RDY")); }
  void RemoveFlag(size_t node = 0) { std::filesystem::remove(tree.host.tree().Path(tree.NodePath(node, "VEXLOR.RDY"))); }
  std::string Listing(size_t node = 0) { return tree.host.tree().List("bbs/node" + std::to_string(node + 1)); }
  size_t Count(const std::string& words) {
    size_t n = 0;
    for (size_t at = log.str().find(words); at != std::string::npos; at = log.str().find(words, at + 1)) ++n;
    return n;
  }

  WatchTree tree;
  FakeEventSource source;
  FakeChildRunner runner;
  std::ostringstream log;
  ServiceTimes times;
  ServiceTimes::Clock::time_point now = ServiceTimes::Clock::time_point() + 100h;
  std::unique_ptr<Service> service;
};

TEST_F(ServiceTest, WatchesEachNodeDirectoryAndRunsTheBuilderInTheConfigurationFolder) {
  ASSERT_EQ(source.directories.size(), 1u);
  std::error_code ignored;  // Windows keeps the names as the record writes them
  EXPECT_TRUE(std::filesystem::equivalent(source.directories[0], tree.host.tree().Path("bbs/node1"), ignored))
      << source.directories[0];
  Ask();
  ASSERT_EQ(runner.commands.size(), 1u);
  EXPECT_EQ(runner.commands[0].program, "/bin/vexlor");
  EXPECT_EQ(runner.commands[0].arguments, std::vector<std::string>{"NODE1.CFG"});
  EXPECT_TRUE(std::filesystem::equivalent(runner.commands[0].directory, tree.host.tree().root(), ignored));
}

// Taken means answered: the request is kept under another name until its
// answer is written, so a service stopped or killed before that answers it
// when it starts again.
TEST_F(ServiceTest, ARequestIsKeptUntilItIsAnsweredEvenAcrossARestart) {
  Ask();
  EXPECT_EQ(runner.started.size(), 1u);
  EXPECT_EQ(Listing(), "QUAREL.SYS VEXLOR.TKN") << "taken, not yet answered";
  EXPECT_FALSE(FlagExists()) << "no answer before the build ends";
  Restart();  // the service killed mid-build
  EXPECT_EQ(runner.started.size(), 2u) << "the taken request is built for again";
  EXPECT_NE(log.str().find("a request taken before vexwatch stopped is answered now"), std::string::npos) << log.str();
  End(0, 0);
  EXPECT_EQ(Flag(), "OK\r\n");
  EXPECT_EQ(Listing(), "QUAREL.SYS VEXLOR.RDY") << "nothing left but the answer";
  EXPECT_NE(log.str().find("NODE1.CFG: user 4, level 20, menus "), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("status 0"), std::string::npos);
  EXPECT_NE(log.str().find("ms after the request"), std::string::npos);
  Restart();
  EXPECT_EQ(runner.started.size(), 2u) << "an answered request is not built for again";
}

// A build takes about a millisecond: its times are logged to a tenth.
TEST_F(ServiceTest, BuildTimesAreLoggedToATenthOfAMillisecond) {
  Ask();
  now += std::chrono::microseconds(1290);
  End(0, 0);
  EXPECT_NE(log.str().find(", status 0, 1.2 ms, answered 1.2 ms after the request\n"), std::string::npos) << log.str();
  Ask();
  End(0, 0);
  EXPECT_NE(log.str().find(", status 0, 0.0 ms, answered 0.0 ms after the request\n"), std::string::npos) << log.str();
}

TEST_F(ServiceTest, AFailedBuildStillAnswersAndLogsTheBuildersDiagnostic) {
  Ask();
  End(0, 2, "vexlor: reading the node information file C:\\BBS\\NODE1\\QUAREL.SYS: no such file\n");
  EXPECT_EQ(Flag(), "FAILED\r\n");
  EXPECT_NE(log.str().find("status 2"), std::string::npos);
  EXPECT_NE(log.str().find("NODE1.CFG: vexlor: reading the node information file"), std::string::npos)
      << log.str();
}

TEST_F(ServiceTest, ABuildStoppedAtTheLimitIsLoggedAsStoppedAndAnswered) {
  Ask();
  BuildOutcome stopped{0, -1, "", "", ""};
  stopped.stoppedAfter = 3000ms;
  runner.ended.push_back(stopped);
  for (const BuildOutcome& o : runner.Reap()) service->HandleOutcome(o);
  EXPECT_EQ(Flag(), "FAILED\r\n");
  EXPECT_NE(log.str().find("user 4, level 20, menus none, stopped after 3 s, "), std::string::npos) << log.str();
  EXPECT_EQ(log.str().find("status"), std::string::npos) << log.str();
}

TEST_F(ServiceTest, ABuilderSilentOnStandardErrorHasItsLastConsoleLineLogged) {
  Ask();
  End(0, 2, "", "Building conference listing.......\r\nAn unexpected FATAL error has occurred.\r\n");
  EXPECT_NE(log.str().find("NODE1.CFG: vexlor said: An unexpected FATAL error has occurred.\n"), std::string::npos)
      << log.str();
}

// A level text that names no file is the builder's to refuse (its FAILED
// answer, its diagnostic); the service builds, answers and serves on, by
// the request and by the node file alike.
TEST_F(ServiceTest, HostileLevelTextsAreBuiltForAndAnswered) {
  for (std::string level : {":", "2/0", "2\\0", "*", "\"", "2\t0", "C:\\", "\x1B[2J"}) {
    SCOPED_TRACE(level);
    tree.WriteCaller(0, 4, level);
    tree.Request(0);
    RemoveFlag();
    size_t started = runner.started.size();
    Event(EventKind::kRequest);
    ASSERT_EQ(runner.started.size(), started + 1);
    End(0, 2, "vexlor: naming the conference menu: bad file name\n");
    EXPECT_EQ(Flag(), "FAILED\r\n");
  }
  EXPECT_NE(log.str().find("level \\x1B[2J, menus none, status 2"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("level 2\\x090, menus none"), std::string::npos) << "a tab shown, one line kept";

  WatchTree plain;
  plain.WriteCaller(0, 4, "C:\\");
  std::ostringstream quiet;
  Service byNodeFile(plain.nodes, runner, plain.host.fs(), plain.host.env(), quiet, times);
  byNodeFile.Begin(source);
  plain.WriteCaller(0, 5, "2/0");
  byNodeFile.Handle({EventKind::kNodeFileClosed, 0});
  size_t started = runner.started.size();
  byNodeFile.StartBuilds();
  EXPECT_EQ(runner.started.size(), started + 1) << quiet.str();
}

// One answer per node, to its newest request: a caller whose request came
// while a build ran is answered by the build after it, never with the
// menus of the caller before.
TEST_F(ServiceTest, ARequestDuringABuildIsAnsweredByTheBuildAfterIt) {
  Ask();
  for (int i = 0; i < 3; ++i) {
    Ask();
  }
  EXPECT_EQ(runner.started.size(), 1u) << "one build per node at a time";
  End(0, 0);
  EXPECT_FALSE(FlagExists()) << "the running build was not the newest caller's";
  EXPECT_NE(log.str().find("(a newer request is answered by the next build)"), std::string::npos) << log.str();
  EXPECT_EQ(runner.started.size(), 2u);
  EXPECT_EQ(Listing(), "QUAREL.SYS VEXLOR.TKN");
  End(0, 0);
  EXPECT_EQ(Flag(), "OK\r\n");
  EXPECT_EQ(runner.started.size(), 2u);
  EXPECT_EQ(Listing(), "QUAREL.SYS VEXLOR.RDY");
}

// The event is only a hint to look; whether the request file exists decides if a build is due.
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
  // Nobody sent a request here, so there is nothing to answer even though the build succeeded.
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
  Ask();
  End(0, 0);
  tree.WriteCaller(0, 2, "30");
  Event(EventKind::kNodeFileClosed);
  EXPECT_EQ(runner.started.size(), 1u);
}

// A folder where a request or the flag belongs stops nothing: it is said
// once, left as it is, and the node is served as far as it can be.
TEST_F(ServiceTest, FoldersAtTheHandshakesNamesAreSaidOnceAndTheNodeServedOn) {
  tree.host.tree().Write(tree.NodePath(0, "VEXLOR.REQ") + "/stuck", "");
  Event(EventKind::kRequest);
  Event(EventKind::kRequest);
  EXPECT_TRUE(runner.started.empty()) << "a folder is no request";
  EXPECT_EQ(Count("VEXLOR.REQ is a folder, not a request"), 1u) << log.str();
  tree.WriteCaller(0, 2, "30");
  Event(EventKind::kNodeFileClosed);
  EXPECT_EQ(runner.started.size(), 1u) << "a new caller in the node file is still built for";
  End(0, 0);

  std::filesystem::remove_all(tree.host.tree().Path(tree.NodePath(0, "VEXLOR.REQ")));
  tree.host.tree().MakeDir(tree.NodePath(0, "VEXLOR.RDY/stuck"));
  for (int i = 0; i < 2; ++i) {
    Ask();
    End(0, 0);
  }
  EXPECT_EQ(runner.started.size(), 3u);
  EXPECT_EQ(Count("cannot write the ready flag"), 1u) << log.str();
  EXPECT_EQ(Listing(), "QUAREL.SYS VEXLOR.RDY") << "the requests are done with, no temporary file left";
}

// One event, one line: a flag that cannot be written has its own line
// after the build's, never inside it.
TEST_F(ServiceTest, EveryLogLineIsOneWholeEvent) {
  tree.host.tree().MakeDir(tree.NodePath(0, "VEXLOR.RDY/stuck"));
  Ask();
  End(0, 0, "vexlor: one\nvexlor: two\n");
  std::istringstream lines(log.str());
  size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_EQ(line.rfind(tree.nodes[0].label + ": ", 0), 0u) << line;
  }
  EXPECT_EQ(count, 4u) << log.str();
  EXPECT_NE(log.str().find("ms after the request\n" + tree.nodes[0].label + ": cannot write the ready flag: "), std::string::npos)
      << log.str();
}

// A build that leaves a menu as it was, its bytes the same, says so; one
// that replaced it names it.
TEST_F(ServiceTest, MenusLeftAsTheyWereAreLoggedUnchanged) {
  tree.host.tree().Write("bbs/display/MSG20.BBS", "menu");
  tree.host.tree().Write("bbs/display/DIRS20.BBS", "menu");
  Ask();
  End(0, 0);
  EXPECT_NE(log.str().find("menus unchanged, status 0"), std::string::npos) << log.str();
  Ask();
  tree.host.tree().Write("bbs/display/new", "another menu");
  std::filesystem::rename(tree.host.tree().Path("bbs/display/new"), tree.host.tree().Path("bbs/display/DIRS20.BBS"));
  End(0, 0);
  EXPECT_NE(log.str().find("menus DIRS20.BBS, MSG20.BBS unchanged, status 0"), std::string::npos) << log.str();
  Ask();
  End(0, 2);
  EXPECT_NE(log.str().find("menus none, status 2"), std::string::npos) << log.str();
}

// Every request is answered within the DOS side's wait: one whose build
// waits behind another in the same display directory, or runs on, is
// answered FAILED at the limit, and that build's end answers nobody.
struct SharedDisplayTest : ServiceTest {
  SharedDisplayTest() : ServiceTest({"C:\\BBS", "C:\\BBS"}) {}
};

TEST_F(SharedDisplayTest, ARequestUnansweredAtTheLimitIsAnsweredFailed) {
  Ask();
  Later(1s);
  Ask(1);
  EXPECT_EQ(runner.started, (std::vector<size_t>{0}));
  Later(2999ms);
  EXPECT_FALSE(FlagExists(0));
  Later(1ms);
  EXPECT_EQ(Flag(0), "FAILED\r\n") << log.str();
  EXPECT_NE(log.str().find("NODE1.CFG: answered FAILED 4000 ms after the request: no menus within 4 s of the "
                           "request, as its build is still running"),
            std::string::npos)
      << log.str();
  EXPECT_FALSE(FlagExists(1));
  Later(1s);
  EXPECT_EQ(Flag(1), "FAILED\r\n");
  EXPECT_NE(log.str().find("NODE2.CFG: answered FAILED 4000 ms after the request: no menus within 4 s of the "
                           "request, as its build still waits for another in C:\\BBS\\DISPLAY"),
            std::string::npos)
      << log.str();
  RemoveFlag(0);
  RemoveFlag(1);
  End(0, 0);
  EXPECT_FALSE(FlagExists(0)) << "answered already";
  EXPECT_NE(log.str().find("(its caller was answered FAILED at the time limit)"), std::string::npos);
  EXPECT_EQ(runner.started, (std::vector<size_t>{0, 1})) << "the menus are still built";
  End(1, 0);
  EXPECT_FALSE(FlagExists(1));
  EXPECT_EQ(Listing(0), "QUAREL.SYS");
  EXPECT_EQ(Listing(1), "QUAREL.SYS");
}

// Told to stop, the service lets running builds end for a short grace and
// then goes: what it has not answered is answered at its next start.
TEST_F(ServiceTest, StoppingGivesTheRunningBuildsAGraceAndKeepsTheRestForTheNextStart) {
  Ask();
  Event(EventKind::kStop);
  EXPECT_FALSE(service->Done());
  End(0, 0);
  EXPECT_EQ(Flag(), "OK\r\n");
  EXPECT_TRUE(service->Done());

  Restart();
  RemoveFlag();
  Ask();
  Event(EventKind::kStop);
  Ask();
  EXPECT_FALSE(service->Done());
  now += 500ms;
  EXPECT_TRUE(service->Done()) << "a build still running does not hold the stop";
  service->End();
  EXPECT_NE(log.str().find("NODE1.CFG: stopped before its request was answered"), std::string::npos) << log.str();
  EXPECT_EQ(Listing(), "QUAREL.SYS VEXLOR.REQ VEXLOR.TKN") << "a request after the stop is not even taken";
  size_t started = runner.started.size();
  Restart();
  EXPECT_EQ(runner.started.size(), started + 1);
}

TEST_F(ServiceTest, ADirectoryBackIsLookedAtAgain) {
  Event(EventKind::kDirectoryGone);
  // Written while the directory counts as gone and without a request event: the directory's return
  // alone must lead to the build.
  tree.Request(0);
  Event(EventKind::kDirectoryBack);
  EXPECT_EQ(runner.started.size(), 1u);
  EXPECT_NE(log.str().find("is gone"), std::string::npos);
}

// What a killed build or service left of its own naming goes, once older
// than the build limit: at the start, and before a build in a display
// directory where a build ended without exiting.
TEST_F(ServiceTest, TemporaryFilesLeftByAStoppedBuildAreRemoved) {
  auto plant = [&](const std::string& path, std::chrono::seconds age) {
    tree.host.tree().Write(path, "half a menu");
    std::filesystem::last_write_time(tree.host.tree().Path(path), std::filesystem::file_time_type::clock::now() - age);
  };
  plant("bbs/display/.MSG20.BBS.Abc123", 60s);
  plant("bbs/node1/.VEXLOR.RDY.Abc123", 60s);
  plant("bbs/display/.DIRS20.BBS.Young1", 0s);
  Restart();
  EXPECT_EQ(tree.host.tree().List("bbs/display"), ".DIRS20.BBS.Young1");
  EXPECT_EQ(Listing(), "QUAREL.SYS");
  Ask();
  End(0, -1);  // stopped at the limit
  plant("bbs/display/.DIRS20.BBS.Young1", 60s);
  Ask();
  EXPECT_EQ(tree.host.tree().List("bbs/display"), "");
  EXPECT_NE(log.str().find("removed what a stopped build left in "), std::string::npos) << log.str();
}

TEST_F(ServiceTest, ANodeDirectoryNeverThereIsMissingAndOnlyOneThatWasThereIsGone) {
  std::filesystem::remove_all(tree.host.tree().Path("bbs/node1"));
  std::ostringstream said;
  Service fresh(tree.nodes, runner, tree.host.fs(), tree.host.env(), said, times);
  fresh.Begin(source);
  fresh.Handle({EventKind::kDirectoryGone, 0});  // as the source says it at once
  std::string where = "node directory C:\\BBS\\NODE1 (" + tree.nodes[0].hostNodeDirectory + ")";
  EXPECT_EQ(said.str(), tree.nodes[0].label + ": " + where +
                            " is missing: no such folder; if the record's node directory is mistyped, mend it "
                            "with vexcfg; otherwise it is watched once it appears\n");
  // Under systemd, a board in /tmp is most likely hidden by PrivateTmp=.
  if (tree.nodes[0].hostNodeDirectory.rfind("/tmp/", 0) == 0) {
    dos::EnvLookup env = tree.host.env();
    std::ostringstream underSystemd;
    Service unit(tree.nodes, runner, tree.host.fs(),
                 [&](const std::string& name) { return name == "INVOCATION_ID" ? std::string("1") : env(name); },
                 underSystemd, times);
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
  EXPECT_EQ(said.str(), tree.nodes[0].label + ": " + where + " is gone; watching for it to come back\n");
}

// A request written while the service was stopped is still answered, and
// logged with its age rather than as answered at once.
TEST_F(ServiceTest, ARequestLeftWhileStoppedIsLoggedWithItsAge) {
  tree.Request(0);
  std::string request = tree.host.tree().Path(tree.NodePath(0, "VEXLOR.REQ"));
  std::filesystem::last_write_time(request, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  Restart();
  End(0, 0);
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
  // The first Wait returns this request. The script is then empty, so the next Wait returns a
  // stop, which is what lets Serve come to an end.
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
  // Nodes 0 and 1 share one display directory and node 2 has another, so 0 and 2 may build side by
  // side while 1 has to wait for 0.
  SeveralNodesTest() : ServiceTest({"C:\\BBS", "C:\\BBS", "C:\\BBS\\OWN"}) {}
};

TEST_F(SeveralNodesTest, BuildsIntoOneDisplayDirectoryRunOneAfterAnother) {
  ASSERT_EQ(tree.nodes.size(), 3u);
  for (size_t n = 0; n < 3; ++n) tree.Request(n);
  // All three requests are taken in before any build starts, so the queue chooses among them
  // together.
  for (size_t n = 0; n < 3; ++n) service->Handle({EventKind::kRequest, n});
  service->StartBuilds();
  EXPECT_EQ(runner.started, (std::vector<size_t>{0, 2})) << "node 3 has a display directory of its own";
  End(0, 0);
  EXPECT_TRUE(FlagExists(0)) << "answered right after its own build";
  EXPECT_FALSE(FlagExists(1));
  // The end of build 0 frees the shared directory, and the StartBuilds inside End starts node 1
  // while node 2 is still running.
  EXPECT_EQ(runner.started, (std::vector<size_t>{0, 2, 1}));
  End(1, 0);
  End(2, 0);
  EXPECT_TRUE(FlagExists(1));
  EXPECT_TRUE(FlagExists(2));
}

// Nodes with drive views, sharing a display directory: each is built for
// into its own view folder, made and kept holding the shared files from the
// start, and kept so between builds as the display directory changes.
struct DriveViewServiceTest : ServiceTest {
  DriveViewServiceTest() : ServiceTest({"C:\\BBS\\DISPLAY", "C:\\BBS\\DISPLAY"}) {
    for (ServedNode& node : tree.nodes) node.driveView = true;
    tree.host.tree().Write("bbs/display/NEWS.BBS", "news");
  }
  ViewPaths View(size_t node) const { return ViewPathsFor(tree.nodes[node].configHostPath); }
  // What the node's emulator reads at `name` of its display directory.
  std::string Seen(size_t node, const std::string& name) const {
    std::ifstream in(std::filesystem::path(View(node).menus + kHostSeparator + name), std::ios::binary);
    if (!in) return "absent";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
};

TEST_F(DriveViewServiceTest, EachNodeIsBuiltIntoItsOwnViewFolderWhichHoldsTheSharedFiles) {
  EXPECT_EQ(Seen(0, "NEWS.BBS"), "news");
  EXPECT_EQ(Seen(1, "NEWS.BBS"), "news");
  for (size_t n = 0; n < 2; ++n) {
    Ask(n);
  }
  EXPECT_EQ(runner.started.size(), 2u) << "each writes into its own folder: neither waits for the other";
  End(0, 0);
  End(1, 0);
  ASSERT_EQ(runner.commands.size(), 2u);
  for (size_t n = 0; n < 2; ++n) {
    const BuildCommand& build = runner.commands[n];
    ASSERT_TRUE(build.handed);
    size_t node = runner.started[n];
    EXPECT_EQ(build.arguments, (std::vector<std::string>{"--preview", View(node).menus, "--preview-fd",
                                                          HandedArgument(*build.handed),
                                                          "NODE" + std::to_string(node + 1) + ".CFG"}));
    EXPECT_EQ(Flag(n), "OK\r\n");
  }
  tree.host.tree().Write("bbs/display/LATE.BBS", "late");
  Event(EventKind::kDisplayChanged, 0);
  Event(EventKind::kDisplayChanged, 1);
  EXPECT_EQ(Seen(0, "LATE.BBS"), "late");
  EXPECT_EQ(Seen(1, "LATE.BBS"), "late");
  EXPECT_EQ(log.str().find("view"), std::string::npos) << log.str();
}

// What stands in the way of a view's upkeep is said once, however often
// the display directory changes, and the node is still served.
TEST_F(DriveViewServiceTest, AViewFolderThatCannotBeKeptIsSaidOnce) {
  std::filesystem::remove_all(View(0).menus);
  std::ofstream(std::filesystem::path(View(0).menus)) << "a file";
  for (int i = 0; i < 3; ++i) Event(EventKind::kDisplayChanged, 0);
  EXPECT_EQ(Count(tree.nodes[0].label + ": the view's own folder: " + View(0).menus +
                  " is not a folder (a link or a file); remove it\n"),
            1u)
      << log.str();
  Ask();
  EXPECT_EQ(Flag(), "FAILED\r\n");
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
  Ask();
  ASSERT_EQ(runner.commands.size(), 1u);
  EXPECT_EQ(runner.commands[0].arguments,
            (std::vector<std::string>{"--preview", view.menus, "--preview-fd", "3", "NODE1.CFG"}));
  ASSERT_TRUE(runner.commands[0].handed);
  EXPECT_EQ(runner.commands[0].handed->hostPath(), std::filesystem::canonical(view.menus).string());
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
  Ask();
  ASSERT_EQ(runner.commands.size(), 2u);
  EXPECT_EQ(runner.commands[1].arguments, std::vector<std::string>{"NODE1.CFG"});
  EXPECT_FALSE(runner.commands[1].handed);
  EXPECT_NE(log.str().find("NODE1.CFG: its emulator no longer runs in a view: menus into C:\\BBS\\DISPLAY\n"),
            std::string::npos)
      << log.str();
}

// Nodes that share a display directory build side by side while each has a
// live view, each into its own; the end of a node's run is said when the
// event source reports it, and from then on the node's builds go into the
// display directory, one after another with the other node's.
struct ViewsSideBySideTest : ServiceTest {
  ViewsSideBySideTest() : ServiceTest({"C:\\BBS\\DISPLAY", "C:\\BBS\\DISPLAY"}) { source.watchesViews = true; }
  void StartRun(size_t node) {
    ViewPaths view = ViewPathsFor(tree.nodes[node].configHostPath);
    std::filesystem::create_directories(view.menus);
    std::filesystem::create_directories(view.shared);
    locks[node] = open(view.marker.c_str(), O_RDWR | O_CREAT, 0644);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(locks[node], F_OFD_SETLK, &whole), 0);
  }
  void TearDown() override {
    for (int fd : locks) {
      if (fd >= 0) close(fd);
    }
  }
  int locks[2] = {-1, -1};
};

TEST_F(ViewsSideBySideTest, LiveViewsOfOneDisplayDirectoryBuildAtOnceAndARunsEndIsSaidWhenItComes) {
  StartRun(0);
  StartRun(1);
  for (size_t n : {0, 1}) {
    tree.Request(n);
    service->Handle({EventKind::kRequest, n});
  }
  service->StartBuilds();
  EXPECT_EQ(runner.started, (std::vector<size_t>{0, 1})) << "each writes into its own view's folder";
  EXPECT_EQ(source.views.size(), 2u) << "each live view's lock is watched";
  End(0, 0);
  End(1, 0);

  close(std::exchange(locks[0], -1));
  std::string ended = "NODE1.CFG: its emulator no longer runs in a view: menus into C:\\BBS\\DISPLAY\n";
  EXPECT_EQ(log.str().find(ended), std::string::npos) << "the run's end is known only once it is reported";
  Event(EventKind::kViewChanged, 0);
  EXPECT_NE(log.str().find(ended), std::string::npos) << log.str();
  EXPECT_EQ(runner.started.size(), 2u) << "said without a build";
  Event(EventKind::kViewChanged, 1);  // a close that let no lock go
  EXPECT_EQ(Count("no longer runs in a view"), 1u) << log.str();

  close(std::exchange(locks[1], -1));
  Event(EventKind::kViewChanged, 1);
  for (size_t n : {0, 1}) {
    tree.Request(n);
    service->Handle({EventKind::kRequest, n});
  }
  service->StartBuilds();
  ASSERT_EQ(runner.started, (std::vector<size_t>{0, 1, 0})) << "one after another in the display directory";
  EXPECT_EQ(runner.commands[2].arguments, std::vector<std::string>{"NODE1.CFG"});
}

// The view's own folder swapped for a link: no build is started for it,
// and its caller is answered FAILED with a line saying why.
TEST_F(ViewServiceTest, AViewFolderThatIsALinkGetsNoBuild) {
  StartRun();
  std::filesystem::rename(view.menus, view.folder + "/away");
  std::filesystem::create_directory_symlink(tree.host.tree().Path("bbs/display"), view.menus);
  Ask();
  EXPECT_TRUE(runner.commands.empty());
  EXPECT_EQ(Flag(), "FAILED\r\n");
  EXPECT_NE(log.str().find("NODE1.CFG: cannot start the build: " + view.menus +
                           ": permission denied: not a folder (a link or a file): no build writes through it"),
            std::string::npos)
      << log.str();
  close(lock);
}
#endif

}  // namespace
}  // namespace vexlor::watch
