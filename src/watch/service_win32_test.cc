// The service on Windows with its real event source, child runner and
// builder (wine in CI), where Windows differs: a menu that another program
// holds open without delete sharing cannot be replaced; and --run, which
// makes no namespace there.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "dos/host_folder.h"
#include "watch/child_runner.h"
#include "watch/event_source.h"
#include "watch/service.h"
#include "watch/view_run.h"
#include "watch_fixture.h"

namespace vexlor::watch {
namespace {

using std::chrono::milliseconds;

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
  auto source = MakeEventSource(milliseconds(20));
  auto runner = MakeChildRunner();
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

// A command that cannot be found is said as a shell says it: a bare name
// was looked for on PATH, a path was taken as it stands.
TEST(Win32ServiceTest, RunSaysACommandNotFoundAsTheShellDoes) {
  ServedNode node;
  node.label = "C:\\NODE1.CFG";
  node.displayDirectory = "C:\\DISPLAY";
  struct Case {
    std::string command;
    std::string said;
  } cases[] = {
      {"no-such-emulator-here", "cannot run no-such-emulator-here: not found in PATH; check the name"},
      {"C:\\no-such-folder\\emulator.exe", "cannot run C:\\no-such-folder\\emulator.exe: not found; check the path"},
  };
  for (const Case& c : cases) {
    std::ostringstream log;
    EXPECT_EQ(RunInView(node, {c.command}, log), 127) << c.command;
    EXPECT_NE(log.str().find(c.said), std::string::npos) << log.str();
  }
}

}  // namespace
}  // namespace vexlor::watch
