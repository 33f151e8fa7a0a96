// The Windows event source and child runner, against the real system (wine
// in CI): the handshake files seen in each node directory, a directory that
// goes and comes back, builds that end, fail to start or hang.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "dos/host_folder.h"
#include "temp_tree.h"
#include "watch/child_runner_win32.h"
#include "watch/event_source_win32.h"
#include "watch/service.h"
#include "watch_fixture.h"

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

std::string ReadWhole(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The service with the real event source, child runner and builder, serving
// until `done` says so or ten seconds pass.
void ServeUntil(Service& service, EventSource& source, ChildRunner& runner, const std::function<bool()>& done) {
  for (ULONGLONG start = GetTickCount64(); !done() && GetTickCount64() - start < 10000;) {
    service.StartBuilds();
    for (const WatchEvent& e : source.Wait(milliseconds(20))) service.Handle(e);
    for (const BuildOutcome& o : runner.Reap()) service.HandleOutcome(o);
    service.CheckTimes();
  }
}

// A menu that another program holds open without delete sharing (an
// emulator showing it) cannot be replaced: the builder gives up well inside
// the service's limit for a build and says why, the caller is answered
// FAILED and keeps the old menu, and no temporary file is left.
TEST(Win32ServiceTest, AMenuHeldOpenIsKeptAndTheBuildEndsByItselfInsideTheLimit) {
  WatchTree tree;
  tree.host.WriteConferences({{0, 0, "Main Board", ""}});
  tree.host.WriteFileAreas({{0, 0, "Uploads"}});
  tree.host.WriteUsers({{}, {{0}, {0}}, {{0}, {0}}, {{0}, {0}}, {{0}, {0}}});
  tree.nodes[0].build.program = VEXLOR_BINARY;
  // The builder is a process of its own: it maps drive C: as the service does.
  _putenv_s("VEXLOR_DRIVE_C", tree.host.tree().root().c_str());
  auto source = MakeWin32EventSource(milliseconds(20));
  auto runner = MakeWin32ChildRunner();
  std::ostringstream log;
  Service service(tree.nodes, *runner, tree.host.fs(), tree.host.env(), log);
  service.Begin(*source);
  std::string flag = tree.host.tree().Path(tree.NodePath(0, "VEXLOR.RDY"));
  auto answered = [&] { return std::filesystem::exists(flag); };

  tree.Request(0);
  ServeUntil(service, *source, *runner, answered);
  ASSERT_EQ(tree.host.tree().Read(tree.NodePath(0, "VEXLOR.RDY")), "OK\r\n") << log.str();
  std::string menuPath = tree.nodes[0].hostDisplayDirectory + "\\MSG20.BBS";
  std::string oldMenu = ReadWhole(menuPath);

  HANDLE held = CreateFileW(std::filesystem::path(menuPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  tree.host.WriteConferences({{0, 0, "Main Board", ""}, {0, 0, "Newcomers", ""}});
  std::filesystem::remove(flag);
  log.str("");
  tree.Request(0);
  ServeUntil(service, *source, *runner, answered);
  CloseHandle(held);
  _putenv_s("VEXLOR_DRIVE_C", "");
  EXPECT_EQ(tree.host.tree().Read(tree.NodePath(0, "VEXLOR.RDY")), "FAILED\r\n") << log.str();
  EXPECT_NE(log.str().find(", status 2, "), std::string::npos) << "the build ended by itself: " << log.str();
  EXPECT_NE(log.str().find("vexlor: writing the conference menu C:\\BBS\\DISPLAY\\MSG20.BBS"), std::string::npos)
      << log.str();
  EXPECT_NE(log.str().find(": the new file cannot be put in its place (another program holds it open); the menu "
                           "was not written\n"),
            std::string::npos)
      << log.str();
  EXPECT_EQ(ReadWhole(menuPath), oldMenu) << "the old menu stays";
  for (const auto& entry : std::filesystem::directory_iterator(tree.nodes[0].hostDisplayDirectory)) {
    EXPECT_FALSE(dos::IsTemporaryName(entry.path().filename().string())) << entry.path() << " was left";
  }
}

}  // namespace
}  // namespace vexlor::watch
