// The built vexlor, run as the host runs it, in temporary host trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "host_tree.h"
#include "program.h"

namespace vexlor {
namespace {

using testing::HostTree;
using testing::RunProgram;

using testing::kBanner;
// Runs the built program in a temporary host tree and compares its whole console output, its
// status and the menus it leaves. Each test writes only the files it needs, so a file left out is
// often the very condition tested. The fixture maps drive C: to the tree's root and starts the
// program there, so DOS paths in the configuration and bare names on the command line lead to the
// same tree. The last test runs two builders at once on one menu.
const std::string kRefused = "\a\aINCORRECT CONFIGURATION FILE - PROGRAM TERMINATING....\r\n";

// Unlike a fixture with a ready set-up, this one writes no host files of its own: a test must
// write the configuration and node file if its run is to get that far.
class VexlorTest : public ::testing::Test {
 protected:
  // Must stay above `env`, whose initialiser reads the tree's root from it.
  HostTree host;
  std::vector<std::string> env{"VEXLOR_DRIVE_C=" + host.tree().root()};

  testing::ProgramResult Vexlor(const std::vector<std::string>& args) {
    return RunProgram(VEXLOR_BINARY, args, host.tree().root(), env);
  }
};

// No configuration is written here, and that is the condition tested. DEBUG adds nothing to the
// output because the run ends before there are directories to report.
TEST_F(VexlorTest, MissingConfigurationIsRefusedAndNotCreated) {
  auto r = Vexlor({"DEBUG"});
  EXPECT_EQ(r.output, kBanner + kRefused);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(host.tree().Exists("vexlor.cfg"));
}

TEST_F(VexlorTest, WrongSignatureIsRefused) {
  // Set before WriteConfig, which writes the values held at that moment.
  host.config.signature = 1;
  host.WriteConfig("NODE2.CFG");
  auto r = Vexlor({"node2.cfg"});
  EXPECT_EQ(r.output, kBanner + kRefused);
  EXPECT_EQ(r.status, 1);
}

// The configuration and the preview folder as a sysop names them on the
// command line while drive C: is mapped: by DOS paths on Linux; on Windows
// by Windows paths (the tree is on the Windows drive C:), never mapped again.
TEST_F(VexlorTest, FilesNamedOnTheCommandLineAreFoundWhileTheirDriveIsMapped) {
  host.WriteConfig("NODE1.CFG");
  // Only the node file is needed besides the configuration, since missing catalogs are read as
  // empty and the menus are still made.
  host.WriteNode(4, "20");
  host.tree().MakeDir("PREVIEW");
  auto run = Vexlor({host.CommandLinePath("NODE1.CFG")});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(host.tree().List("bbs/display"), "DIRS20.BBS MSG20.BBS");
  // The preview folder receives the same two menus that the ordinary run put into the display
  // directory.
  auto preview = Vexlor({"--preview", host.CommandLinePath("PREVIEW"), host.CommandLinePath("NODE1.CFG")});
  EXPECT_EQ(preview.status, 0) << preview.errors;
  EXPECT_EQ(host.tree().List("PREVIEW"), "DIRS20.BBS MSG20.BBS");
  // A folder named in a letter beyond ASCII (UTF-8 here; on Windows the
  // argument comes wide, whatever the system's ANSI code page).
  std::filesystem::create_directory(std::filesystem::u8path(host.tree().Path("Caf\xC3\xA9")));
  // The copy works from another folder because the directories inside it are full DOS paths, not
  // relative to where the configuration lies.
  std::filesystem::copy_file(host.tree().Path("NODE1.CFG"),
                             std::filesystem::u8path(host.tree().Path("Caf\xC3\xA9/NODE1.CFG")));
  auto accented = Vexlor({host.CommandLinePath("Caf\xC3\xA9/NODE1.CFG")});
  EXPECT_EQ(accented.status, 0) << accented.errors;
}

TEST_F(VexlorTest, DebugRunWithEmptyCatalogs) {
  config::SetTextField(host.config.displayDirectory, "C:\\BBS\\");
  host.config.clearScreen = 1;
  host.WriteConfig();
  host.WriteNode(1, "10");
  auto r = Vexlor({"debug"});
  EXPECT_EQ(r.status, 0);
  // Compared as a whole, so the spacing counts too: there is none after "Display directory:", and
  // each total has a space on both sides.
  EXPECT_EQ(r.output, kBanner +
                          "\r\n"
                          "Main Quarel directory: C:\\BBS\r\n"
                          "Current Node directory: C:\\BBS\\NODE1\r\n"
                          "Display directory:C:\\BBS\\\r\n"
                          "\r\n"
                          "Quarel conference data is C:\\BBS\\MWORK\\MCONF.DAT\r\n"
                          "Quarel file area data is C:\\BBS\\MWORK\\FAREA.DAT\r\n"
                          "Quarel user supplemental file is C:\\BBS\\MWORK\\USERS.SUP\r\n"
                          "Quarel display directory is C:\\BBS\\DISPLAY\r\n"
                          "Building conference listing.......\r\n"
                          "Message conferences menu is C:\\BBS\\DISPLAY\\MSG10.BBS\r\n"
                          "\r\n"
                          "Total message conferences  0 \r\n"
                          "Total accessible by current user  0 \r\n"
                          "\r\n"
                          "Building file areas listing.......\r\n"
                          "Files menu screen is C:\\BBS\\DISPLAY\\DIRS10.BBS\r\n"
                          "\r\n"
                          "Total file areas  0 \r\n"
                          "Total file areas accessible by current user  0 \r\n"
                          "\r\n");
  EXPECT_EQ(host.Menu("MSG10.BBS"), "@CLS@\r\n");
  EXPECT_EQ(host.Menu("DIRS10.BBS"), "@CLS@\r\n");
  EXPECT_EQ(host.tree().List("bbs/mwork"), "");  // read as empty, not created
}

// The configuration is good but no node file exists, so the run passes the first check and ends
// with status 2, not the 1 of a refused configuration.
TEST_F(VexlorTest, TrapLineAndStatus) {
  host.WriteConfig();
  auto r = Vexlor({});
  EXPECT_EQ(r.output, kBanner + "File not found\r\n");
  EXPECT_EQ(r.status, 2);
}

TEST_F(VexlorTest, BuildersRunningAtOnceLeaveCompleteMenus) {
  // Two callers of the same level at two nodes, with different menus.
  host.WriteConfig();
  host.WriteConferences({{0, 1, "Only user one", ""}, {0, 1, "Only user two", ""}});
  host.WriteFileAreas({});
  // Both conferences are restricted, and each caller has the flag for just one of them, so the two
  // menus share no entry.
  host.WriteUsers({{{1, 0}, {}}, {{0, 1}, {}}});
  host.tree().Write("bbs/node1/QUAREL.SYS", hostfiles::NodeFileFor(1, "20"));
  host.tree().Write("bbs/node2/QUAREL.SYS", hostfiles::NodeFileFor(2, "20"));
  // Changed only after vexlor.cfg was written, so that file still names NODE1 and NODE2.CFG names
  // NODE2.
  config::SetTextField(host.config.nodeDirectory, "C:\\BBS\\NODE2");
  host.WriteConfig("NODE2.CFG");

  std::string menu1 = testing::MenuEntry("@X0E", "1", "@X0B", "Only user one");
  // The number is the conference's place in the catalog, so it stays 2 although the first
  // conference is hidden from this caller.
  std::string menu2 = testing::MenuEntry("@X0E", "2", "@X0B", "Only user two");
  // Repeated because the timing of the two runs differs from round to round, and a clash may show
  // in only some of them.
  for (int round = 0; round < 20; ++round) {
    testing::ProgramResult a, b;
    std::thread t1([&] { a = Vexlor({"F"}); });
    std::thread t2([&] { b = Vexlor({"NODE2.CFG", "F"}); });
    // Both threads are joined before any assertion: the results are complete only then, and
    // leaving the test with a thread still joinable would end the whole process.
    t1.join();
    t2.join();
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    std::string menu = host.Menu("MSG20.BBS");
    // Both callers have level 20 and so write the same MSG20.BBS. Either may finish last, but a
    // mixed or cut-off menu equals neither text.
    ASSERT_TRUE(menu == menu1 || menu == menu2) << menu;
    // No other name may remain, so a temporary file left by either run fails here.
    ASSERT_EQ(host.tree().List("bbs/display"), "MSG20.BBS");
  }
}

}  // namespace
}  // namespace vexlor
