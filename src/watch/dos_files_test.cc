/*
 * Tests the text of the logon batch and the writing of it beside the wait program. SetUp saves a
 * configuration and loads it back as a served node; the tests hand that node, some after changing
 * a directory in it, to LogonBatch or WriteDosFiles. LogonBatch is judged by its returned text
 * alone, WriteDosFiles by its message and by what the host tree holds afterwards.
 */
#include "watch/dos_files.h"

#include <gtest/gtest.h>

#include "host_tree.h"

namespace vexlor::watch {
namespace {

// GoogleTest makes a new fixture for each test, so a test may change `node` without touching the
// others.
struct DosFilesTest : ::testing::Test {
  void SetUp() override {
    config::SetTextField(host.config.displayDirectory, "C:\\BBS\\DISPLAY");
    host.WriteConfig("NODE1.CFG");
    std::string error;
    auto loaded = LoadServedNode(host.CommandLinePath("NODE1.CFG"), host.commandLineFs(), host.env(), "/bin/vexlor", error);
    // A fatal failure here keeps the test body from running, and the empty result from being
    // dereferenced on the next line.
    ASSERT_TRUE(loaded) << error;
    node = *loaded;
  }
  testing::HostTree host;
  ServedNode node;
};

TEST_F(DosFilesTest, TheBatchWaitsForTheFlagOfItsNodeAndRescansTheDisplayDrive) {
  // The folder's closing backslash must not be doubled before VEXWAIT.COM, and 7 differs from the
  // default, so it shows that the argument reaches both the command and the message.
  std::string batch = LogonBatch(node, "C:\\VEXLOR\\", 7);
  EXPECT_NE(batch.find("\r\n@C:\\VEXLOR\\VEXWAIT.COM C:\\BBS\\NODE1\\VEXLOR.RDY C:\\BBS\\NODE1\\VEXLOR.REQ 7\r\n"),
            std::string::npos)
      << batch;
  EXPECT_NE(batch.find("no answer from vexwatch in 7 seconds"), std::string::npos);
  EXPECT_TRUE(batch.ends_with("\r\n@RESCAN >NUL\r\n")) << "the display directory is on the host's drive";
  // Every line a DOS line: CR LF, no lone LF, each command behind @.
  for (size_t at = 0, end; (end = batch.find('\n', at)) != std::string::npos; at = end + 1) {
    // On an empty line `end - 1` would point at the line before, or wrap round at the start of the
    // text.
    ASSERT_GT(end, at);
    EXPECT_EQ(batch[end - 1], '\r');
    // Only the GOTO labels, such as :VEXEND, go without the @.
    EXPECT_TRUE(batch[at] == '@' || batch[at] == ':') << batch.substr(at, end - at);
  }
  // The loop stops at the last LF, so text left after it would go unseen without this.
  EXPECT_EQ(batch.back(), '\n');
}

TEST_F(DosFilesTest, ADisplayDirectoryOnAnotherDriveIsRescannedFromThatDrive) {
  // The lower-case letter checks that drives are compared and written as capitals: d: becomes @D:,
  // with @C: as the way back.
  node.displayDirectory = "d:\\MENUS\\DISPLAY";
  EXPECT_TRUE(LogonBatch(node, "C:\\VEXLOR").ends_with("\r\n@D:\r\n@RESCAN >NUL\r\n@C:\r\n"));
}

TEST_F(DosFilesTest, WritesBothFilesIntoAFolderItCreates) {
  // Neither VEXLOR nor NODE1 is there yet, so both levels have to be made.
  EXPECT_EQ(WriteDosFiles(node, "C:\\VEXLOR\\NODE1", host.fs(), host.env()), "");
  EXPECT_EQ(host.tree().Read("VEXLOR/NODE1/VEXLOR.BAT"), LogonBatch(node, "C:\\VEXLOR\\NODE1"));
  std::string program = host.tree().Read("VEXLOR/NODE1/VEXWAIT.COM");
  EXPECT_EQ(program, WaitProgram());
  // The comparison above would also hold for an empty program on both sides; the bounds test the
  // built program itself.
  EXPECT_GT(program.size(), 100u);
  EXPECT_LT(program.size(), 2048u) << "a .COM file is small";
  EXPECT_EQ(host.tree().List("VEXLOR/NODE1"), "VEXLOR.BAT VEXWAIT.COM");
}

TEST_F(DosFilesTest, FoldersDosCannotNameAreRefusedWithTheMend) {
  std::string deep = "C:";
  // Each name is a good DOS name, so only the length can fail: the folder has 2 + 12 * 9 = 110
  // characters, and the whole wait command comes to 172.
  for (int i = 0; i < 12; ++i) deep += "\\ABCDEFGH";
  struct Case {
    std::string folder;
    std::string said;
  } cases[] = {
      {"/srv/vexlor", "with its drive letter"},
      {"E:\\VEXLOR", "drive unavailable"},
      {"C:VEXLORNODE1", "C:VEXLORNODE1: no \\ after the drive letter: typed without quotes, the shell takes the "
                        "backslashes out of a DOS path; give it in single quotes"},
      {"C:\\VEXLOR\\NODE1LONGNAME", "C:\\VEXLOR\\NODE1LONGNAME: NODE1LONGNAME is not a DOS name (13 characters "
                                    "before the dot, over 8), so DOS would say \"Illegal command\" at every logon"},
      {"C:\\MY VEXLOR", "MY VEXLOR is not a DOS name (it holds a blank)"},
      {"C:\\VEXLOR.FILE", "4 characters after the dot, over 3"},
      {deep, "over the 126"},
  };
  // The cases stop at different checks; E:\VEXLOR passes those on names and length and is refused
  // only once its drive is looked up.
  for (const Case& c : cases) {
    std::string error = WriteDosFiles(node, c.folder, host.fs(), host.env());
    EXPECT_NE(error.find(c.said), std::string::npos) << c.folder << ": " << error;
  }
  EXPECT_EQ(host.tree().List(), "NODE1.CFG bbs") << "nothing written";
  // The DOS folder is a good one from here on, so the refusal can only come from the node
  // directory.
  node.nodeDirectory = "/srv/node1";
  EXPECT_NE(WriteDosFiles(node, "C:\\VEXLOR", host.fs(), host.env()).find("has no drive letter"),
            std::string::npos);
  node.nodeDirectory = "C:\\BBS\\NODE1LONGNAME";
  EXPECT_NE(WriteDosFiles(node, "C:\\VEXLOR", host.fs(), host.env())
                .find("the node directory C:\\BBS\\NODE1LONGNAME: NODE1LONGNAME is not a DOS name"),
            std::string::npos);
}

TEST_F(DosFilesTest, TheBatchSaysWhichFileAndWhereTheServiceLogs) {
  std::string batch = LogonBatch(node, "C:\\VEXLOR");
#ifndef _WIN32
  const std::string log = "journalctl -u vexwatch";
#else
  const std::string log = "the window vexwatch runs in";
#endif
  // Each text spans two batch lines, so their order and the CR LF between them are checked too; 5
  // seconds is the default wait.
  for (const std::string& line :
       {"@ECHO Vexlor: the menus could not be built (C:\\BBS\\NODE1\\VEXLOR.RDY says FAILED);\r\n"
        "@ECHO the previous menus stay. The reason is in vexwatch's log: " + log + "\r\n",
        "@ECHO Vexlor: no answer from vexwatch in 5 seconds (no new C:\\BBS\\NODE1\\VEXLOR.RDY);\r\n"
        "@ECHO the previous menus stay. Is vexwatch running? Its log: " + log + "\r\n"}) {
    EXPECT_NE(batch.find(line), std::string::npos) << batch;
  }
  // COMMAND.COM would take a single % for a variable.
  node.nodeDirectory = "C:\\BBS\\NODE%1";
  batch = LogonBatch(node, "C:\\V%X");
  EXPECT_NE(batch.find("\r\n@C:\\V%%X\\VEXWAIT.COM C:\\BBS\\NODE%%1\\VEXLOR.RDY "), std::string::npos) << batch;
}

TEST_F(DosFilesTest, WritingNamesWhatWasWritten) {
  std::vector<std::string> written;
  // The slash in the folder must come back as a backslash in the paths reported.
  ASSERT_EQ(WriteDosFiles(node, "C:\\VEXLOR/NODE1", host.fs(), host.env(), &written), "");
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], "C:\\VEXLOR\\NODE1\\VEXLOR.BAT (" + host.fs().HostPathOf("C:\\VEXLOR\\NODE1\\VEXLOR.BAT") + ")");
  EXPECT_EQ(written[1].rfind("C:\\VEXLOR\\NODE1\\VEXWAIT.COM (", 0), 0u) << written[1];
}

}  // namespace
}  // namespace vexlor::watch
