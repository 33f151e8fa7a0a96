/*
 * Checks the text of the logon batch and what WriteDosFiles writes or refuses. The fixture puts a
 * configuration into a host tree and loads a node from it; the tests then vary that node or the
 * target folder and look at the returned text and at the files in the tree.
 */
#include "watch/dos_files.h"

#include <gtest/gtest.h>

#include "host_tree.h"

namespace vexlor::watch {
namespace {

struct DosFilesTest : ::testing::Test {
  void SetUp() override {
    config::SetTextField(host.config.displayDirectory, "C:\\BBS\\DISPLAY");
    host.WriteConfig("NODE1.CFG");
    std::string error;
    auto loaded = LoadServedNode("C:\\NODE1.CFG", host.fs(), host.env(), "/bin/vexlor", error);
    ASSERT_TRUE(loaded) << error;
    node = *loaded;
  }
  testing::HostTree host;
  ServedNode node;
};

TEST_F(DosFilesTest, TheBatchWaitsForTheFlagOfItsNodeAndRescansTheDisplayDrive) {
  // The folder ends in a backslash, which must not be doubled before VEXWAIT.COM; 7 differs from
  // the default of 5, so the test shows that the number is passed on.
  std::string batch = LogonBatch(node, "C:\\VEXLOR\\", 7);
  EXPECT_NE(batch.find("\r\n@C:\\VEXLOR\\VEXWAIT.COM C:\\BBS\\NODE1\\VEXLOR.RDY C:\\BBS\\NODE1\\VEXLOR.REQ 7\r\n"),
            std::string::npos)
      << batch;
  EXPECT_NE(batch.find("no answer from vexwatch in 7 seconds"), std::string::npos);
  EXPECT_TRUE(batch.ends_with("\r\n@RESCAN >NUL\r\n")) << "the display directory is on the host's drive";
  // Every line a DOS line: CR LF, no lone LF, each command behind @.
  for (size_t at = 0, end; (end = batch.find('\n', at)) != std::string::npos; at = end + 1) {
    // A line holds at least one character before its LF, or end - 1 below would point outside it.
    ASSERT_GT(end, at);
    EXPECT_EQ(batch[end - 1], '\r');
    EXPECT_TRUE(batch[at] == '@' || batch[at] == ':') << batch.substr(at, end - at);
  }
  EXPECT_EQ(batch.back(), '\n');
}

TEST_F(DosFilesTest, ADisplayDirectoryOnAnotherDriveIsRescannedFromThatDrive) {
  // The small d must come out as D:, and the drive of the main directory, C:, is restored last.
  node.displayDirectory = "d:\\MENUS\\DISPLAY";
  EXPECT_TRUE(LogonBatch(node, "C:\\VEXLOR").ends_with("\r\n@D:\r\n@RESCAN >NUL\r\n@C:\r\n"));
}

TEST_F(DosFilesTest, WritesBothFilesIntoAFolderItCreates) {
  EXPECT_EQ(WriteDosFiles(node, "C:\\VEXLOR\\NODE1", host.fs(), host.env()), "");
  EXPECT_EQ(host.tree().Read("VEXLOR/NODE1/VEXLOR.BAT"), LogonBatch(node, "C:\\VEXLOR\\NODE1"));
  std::string program = host.tree().Read("VEXLOR/NODE1/VEXWAIT.COM");
  EXPECT_EQ(program, WaitProgram());
  EXPECT_GT(program.size(), 100u);
  EXPECT_LT(program.size(), 2048u) << "a .COM file is small";
  EXPECT_EQ(host.tree().List("VEXLOR/NODE1"), "VEXLOR.BAT VEXWAIT.COM");
}

TEST_F(DosFilesTest, FoldersDosCannotNameAreRefused) {
  EXPECT_NE(WriteDosFiles(node, "/srv/vexlor", host.fs(), host.env()).find("with its drive letter"),
            std::string::npos);
  EXPECT_NE(WriteDosFiles(node, "E:\\VEXLOR", host.fs(), host.env()).find("drive unavailable"),
            std::string::npos);
  EXPECT_NE(WriteDosFiles(node, "C:\\MY VEXLOR", host.fs(), host.env()).find("cannot take a blank"),
            std::string::npos);
  // The program path is 103 + 12 = 115 characters, the two file paths with their blanks add 24
  // each and the seconds add 2: 165, over 126.
  EXPECT_NE(WriteDosFiles(node, "C:\\" + std::string(100, 'V'), host.fs(), host.env()).find("over the 126"),
            std::string::npos);
  // The blank is found before any folder is made, so the refusal leaves nothing behind.
  EXPECT_FALSE(host.tree().Exists("MY VEXLOR"));
  // Changed last, because this check runs before those for blanks and length and would hide them.
  node.nodeDirectory = "/srv/node1";
  EXPECT_NE(WriteDosFiles(node, "C:\\VEXLOR", host.fs(), host.env()).find("has no drive letter"),
            std::string::npos);
}

}  // namespace
}  // namespace vexlor::watch
