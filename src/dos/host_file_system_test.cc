#include <gtest/gtest.h>

#include <sys/stat.h>

#include "dos/error.h"
#include "dos/file_system.h"
#include "temp_tree.h"

namespace vexlor::dos {
namespace {

using testing::TempTree;

class HostFileSystemTest : public ::testing::Test {
 protected:
  TempTree tree;
  std::unique_ptr<FileSystem> fs = MakeHostFileSystem([this](const std::string& name) {
    return name == "VEXLOR_DRIVE_C" ? tree.root() : std::string();
  });

  int CodeOf(const std::function<void()>& op) {
    try {
      op();
    } catch (const DosError& e) {
      return e.code();
    }
    return 0;
  }
};

TEST_F(HostFileSystemTest, SharedOpenCreatesAMissingFileAndReadsZerosPastTheEnd) {
  tree.Write("mwork/x.dat", "abc");
  char buf[6];
  EXPECT_EQ(fs->OpenShared("C:\\MWORK\\X.DAT")->ReadAt(1, buf, 6), 2u);
  EXPECT_EQ(std::string(buf, 6), std::string("bc\0\0\0\0", 6));

  EXPECT_EQ(fs->OpenShared("C:\\MWORK\\USERS.SUP")->ReadAt(0, buf, 4), 0u);
  EXPECT_EQ(tree.Read("mwork/USERS.SUP"), "");  // created as written
  EXPECT_EQ(CodeOf([&] { fs->OpenShared("C:\\NODIR\\X.DAT"); }), kPathNotFound);
}

TEST_F(HostFileSystemTest, TextOpenTellsMissingFileFromMissingDirectory) {
  tree.MakeDir("node1");
  EXPECT_EQ(CodeOf([&] { fs->OpenText("C:\\NODE1\\QUAREL.SYS"); }), kFileNotFound);
  EXPECT_EQ(CodeOf([&] { fs->OpenText("C:\\NODE2\\QUAREL.SYS"); }), kPathNotFound);
  EXPECT_FALSE(tree.Exists("node1/QUAREL.SYS"));  // text opens never create
}

TEST_F(HostFileSystemTest, OpenForWriteNeverTruncates) {
  tree.Write("cfg", std::string(10, 'x'));
  auto out = fs->OpenForWrite("C:cfg");
  out->Write("ab");
  out->Commit();
  EXPECT_EQ(tree.Read("cfg"), "abxxxxxxxx");
}

TEST_F(HostFileSystemTest, ReplacementShowsOnlyWhenCommitted) {
  tree.Write("display/msg20.bbs", "old menu, longer than the new one");
  {
    auto out = fs->CreateReplacement("C:\\DISPLAY\\MSG20.BBS");
    out->Write("new");
    EXPECT_EQ(tree.Read("display/msg20.bbs"), "old menu, longer than the new one");
    out->Commit();
  }
  EXPECT_EQ(tree.Read("display/msg20.bbs"), "new");
  {
    auto abandoned = fs->CreateReplacement("C:\\DISPLAY\\MSG20.BBS");
    abandoned->Write("half");
  }
  EXPECT_EQ(tree.Read("display/msg20.bbs"), "new");
  EXPECT_EQ(tree.List("display"), "msg20.bbs");  // no temporary file left

  struct stat st;
  ASSERT_EQ(stat(tree.Path("display/msg20.bbs").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0044, 0u);  // readable by the host, not private
  EXPECT_EQ(CodeOf([&] { fs->CreateReplacement("C:\\NODISPLAY\\MSG.BBS"); }), kPathNotFound);

  // A folder in the menu's place is not swapped away: the write fails.
  tree.MakeDir("display/DIRS20.BBS");
  EXPECT_NE(CodeOf([&] {
              auto out = fs->CreateReplacement("C:\\DISPLAY\\DIRS20.BBS");
              out->Write("x");
              out->Commit();
            }),
            0);
  EXPECT_EQ(tree.List("display"), "DIRS20.BBS msg20.bbs");
}

TEST_F(HostFileSystemTest, RegularFileTest) {
  tree.Write("VEXLOR.CFG", "");
  tree.MakeDir("dir");
  EXPECT_TRUE(fs->IsRegularFile("C:vexlor.cfg"));
  EXPECT_FALSE(fs->IsRegularFile("C:dir"));
  EXPECT_FALSE(fs->IsRegularFile("C:none"));
}

}  // namespace
}  // namespace vexlor::dos
