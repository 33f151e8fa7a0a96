/*
 * Checks ReadNodeInfo against real bytes: each test writes a node file into a temporary host tree,
 * then reads it back through its DOS path. Successful reads are judged by the two numbers and the
 * kept level text, failed ones by their DOS error code.
 */
#include "builder/node_info.h"

#include <gtest/gtest.h>

#include "dos/error.h"
#include "host_tree.h"

namespace vexlor::builder {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

class NodeInfoFile : public ::testing::Test {
 protected:
  testing::HostTree host;
  std::string path = "C:\\BBS\\NODE1\\QUAREL.SYS";

  void Write(const std::string& bytes) { host.tree().Write("bbs/node1/QUAREL.SYS", bytes); }
  // Gives 0 when the read succeeds; an exception other than DosError passes through and fails the
  // test.
  int FailureCode() {
    try {
      ReadNodeInfo(host.fs(), path);
    } catch (const dos::DosError& e) {
      return e.code();
    }
    return 0;
  }
  // Each line holds its own number, so a value taken from the wrong line shows up at once.
  std::string Lines(int n, const char* end) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += std::to_string(i) + end;
    return s;
  }
};

TEST_F(NodeInfoFile, ReadsTwentyLinesAndTheCallersValues) {
  Write(Lines(19, "\r\n") + "20");  // a last line without its end is complete
  NodeInfo info = ReadNodeInfo(host.fs(), path);
  EXPECT_EQ(info.userNumber, 1);
  EXPECT_EQ(info.levelText, "4");

  Write(Lines(25, "\r\n") + std::string(1000, '\n'));
  EXPECT_EQ(ReadNodeInfo(host.fs(), path).callerLevel, 4);
}

TEST_F(NodeInfoFile, LevelLineValues) {
  struct Case {
    std::string line4;
    double level;
  } cases[] = {{" 10", 10}, {"10.5", 10.5}, {"12abc", 12}, {"abc", 0}, {"1 0", 10}, {"", 0}};
  for (const Case& c : cases) {
    // Four lines here plus 16 from Lines make exactly the 20 required.
    Write("\r\n2\r\n3\r\n" + c.line4 + "\r\n" + Lines(16, "\r\n"));
    NodeInfo info = ReadNodeInfo(host.fs(), path);
    EXPECT_EQ(info.callerLevel, c.level) << c.line4;
    EXPECT_EQ(info.levelText, c.line4);  // kept exactly, leading blank too
    EXPECT_FALSE(info.levelTextCut);
    EXPECT_EQ(info.userNumber, 0);       // empty line 1
  }
}

TEST_F(NodeInfoFile, HugeLevelLineIsCutButStillRead) {
  // The digits lie past the cut, so 12 comes out only because the number reader is fed every byte,
  // kept or not.
  std::string line4 = std::string(kMaxLevelTextKept + 10, ' ') + "12";
  Write("1\r\n2\r\n3\r\n" + line4 + "\r\n" + Lines(16, "\r\n"));
  NodeInfo info = ReadNodeInfo(host.fs(), path);
  EXPECT_EQ(info.callerLevel, 12);
  EXPECT_TRUE(info.levelTextCut);
  EXPECT_EQ(info.levelText, std::string(kMaxLevelTextKept, ' '));

  Write("1\r\n2\r\n3\r\n" + std::string(kMaxLevelTextKept, 'x') + "a\\b\r\n" + Lines(16, "\r\n"));
  EXPECT_EQ(ReadNodeInfo(host.fs(), path).levelText.back(), '\\');  // the bad byte past the cut is kept
}

TEST_F(NodeInfoFile, Failures) {
  Write(Lines(19, "\r\n"));
  EXPECT_EQ(FailureCode(), dos::kMalformedRecord);
  Write(Lines(20, "\n"));  // LF-only: one long line
  EXPECT_EQ(FailureCode(), dos::kMalformedRecord);
  host.tree().Write("bbs/node1/QUAREL.SYS", "");
  EXPECT_EQ(FailureCode(), dos::kMalformedRecord);
  std::remove(host.tree().Path("bbs/node1/QUAREL.SYS").c_str());
  EXPECT_EQ(FailureCode(), dos::kFileNotFound);
  // NODE1 still exists after the removal above, but NODE9 was never made, hence the different
  // code.
  path = "C:\\BBS\\NODE9\\QUAREL.SYS";
  EXPECT_EQ(FailureCode(), dos::kPathNotFound);
}

}  // namespace
}  // namespace vexlor::builder
