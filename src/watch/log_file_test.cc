#include "watch/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "temp_tree.h"

namespace vexlor::watch {
namespace {

namespace stdfs = std::filesystem;

TEST(LogFileTest, EachLineIsAppendedWholeAndAFileThatCannotBeWrittenIsSaidOnce) {
  testing::TempTree tree;
  tree.Write("vexwatch.log", "kept\n");
  std::ostringstream said;
  {
    LogFileCopy copy(said.rdbuf(), tree.Path("vexwatch.log"));
    std::ostream log(&copy);
    log << "one " << 1 << "\n" << "two\n" << std::flush << "half";
    EXPECT_EQ(tree.Read("vexwatch.log"), "kept\none 1\ntwo\n") << "appended, and whole lines only";
    // Moved away while the service runs: the next line makes it anew.
    stdfs::rename(tree.Path("vexwatch.log"), tree.Path("old.log"));
    log << " done\n";
    EXPECT_EQ(tree.Read("vexwatch.log"), "half done\n");
    // A folder in its place: said once, and the lines go on being said.
    stdfs::remove(tree.Path("vexwatch.log"));
    tree.MakeDir("vexwatch.log");
    log << "three\nfour\n";
    stdfs::remove(tree.Path("vexwatch.log"));
    log << "five\nlast";
  }
  EXPECT_EQ(tree.Read("vexwatch.log"), "five\nlast\n") << "written again once it can be, the last line too";
  std::string text = said.str();
  std::string failure = "vexwatch: cannot append to the log file " + tree.Path("vexwatch.log") + ": ";
  ASSERT_EQ(text.rfind("one 1\ntwo\nhalf done\nthree\n" + failure, 0), 0u) << text;
  EXPECT_TRUE(text.ends_with("; its lines are said here only until it can be written again\nfour\nfive\nlast"))
      << text;
}

TEST(LogFileTest, OnlyARegularFileIsAppendedTo) {
  testing::TempTree tree;
  EXPECT_EQ(AppendToLogFile(tree.Path("new.log"), ""), "");
  EXPECT_TRUE(tree.Exists("new.log")) << "made at once, empty";
  EXPECT_NE(AppendToLogFile(tree.Path("missing/new.log"), "line\n"), "");
#ifndef _WIN32
  // A link planted at its name is not followed, and a FIFO never waited on.
  tree.Write("elsewhere", "untouched");
  stdfs::create_symlink(tree.Path("elsewhere"), tree.Path("linked.log"));
  EXPECT_EQ(AppendToLogFile(tree.Path("linked.log"), "line\n"), "a link, not a file");
  EXPECT_EQ(tree.Read("elsewhere"), "untouched");
  ASSERT_EQ(mkfifo(tree.Path("fifo.log").c_str(), 0600), 0);
  EXPECT_NE(AppendToLogFile(tree.Path("fifo.log"), "line\n"), "");
#endif
}

}  // namespace
}  // namespace vexlor::watch
