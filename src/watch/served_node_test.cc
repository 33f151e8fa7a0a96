#include "watch/served_node.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host_tree.h"

namespace vexlor::watch {
namespace {

// Whether a host path names that file or folder of the tree: Windows finds
// names case-blind itself and keeps them as the record writes them.
bool Names(const std::string& hostPath, const std::string& treePath) {
  std::error_code ignored;
  return std::filesystem::equivalent(hostPath, treePath, ignored);
}

struct ServedNodeTest : ::testing::Test {
  std::optional<ServedNode> Load(const std::string& config) {
    return LoadServedNode(config, host.commandLineFs(), host.env(), "/bin/vexlor", error);
  }
  testing::HostTree host;
  std::string error;
};

TEST_F(ServedNodeTest, PathsComeFromTheRecordAsTheBuilderMapsThem) {
  host.WriteConfig("node1.cfg");
  host.tree().MakeDir("bbs/Display");  // found case-blind, as the builder finds it
  auto node = Load(host.CommandLinePath("NODE1.CFG"));
  ASSERT_TRUE(node) << error;
  EXPECT_EQ(node->nodeDirectory, "C:\\BBS\\NODE1");
  EXPECT_TRUE(Names(node->hostNodeDirectory, host.tree().Path("bbs/node1"))) << node->hostNodeDirectory;
  EXPECT_EQ(node->displayDirectory, "C:\\BBS\\DISPLAY");
  EXPECT_TRUE(Names(node->hostDisplayDirectory, host.tree().Path("bbs/Display"))) << node->hostDisplayDirectory;
#ifndef _WIN32
  EXPECT_EQ(node->build.arguments, std::vector<std::string>{"node1.cfg"});  // the name on disk
#endif
  EXPECT_TRUE(Names(node->build.directory, host.tree().root())) << node->build.directory;
}

TEST_F(ServedNodeTest, ARelativeNodeDirectoryIsTakenFromTheConfigurationFolder) {
  config::SetTextField(host.config.nodeDirectory, "NODE1");
  host.WriteConfig("bbs/NODE1.CFG");
  auto node = Load(host.CommandLinePath("BBS/NODE1.CFG"));
  ASSERT_TRUE(node) << error;
  EXPECT_TRUE(Names(node->hostNodeDirectory, host.tree().Path("bbs/node1"))) << node->hostNodeDirectory;
}

TEST_F(ServedNodeTest, AConfigurationThatCannotBeUsedIsRefusedWithItsFileAndReason) {
  host.tree().Write("EMPTY.CFG", "");
  host.WriteConfig("NODE1.DAT");
  struct Case {
    std::string config;
    std::string reason;
  } cases[] = {
      {host.CommandLinePath("MISSING.CFG"), "no such file; check the name"},
      {"C:VEXLORNODE1.CFG", "the shell takes the backslashes out of a DOS path; give it in single quotes"},
      {host.CommandLinePath("EMPTY.CFG"), "not a Vexlor configuration record (signature 0)"},
      {host.CommandLinePath("NODE1.DAT"), "ends in CFG"},
      {"Q:\\NODE1.CFG", "drive unavailable"},
      {host.CommandLinePath("BBS"), "not a file"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.config)) << c.config;
    EXPECT_EQ(error.rfind("vexwatch: " + c.config, 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // vexcfg makes records: named only for a file that is not one.
    EXPECT_EQ(error.find("vexcfg") != std::string::npos, c.reason.find("signature") != std::string::npos) << error;
  }
  EXPECT_FALSE(host.tree().Exists("MISSING.CFG")) << "looking creates nothing";
}

// A node directory on a drive with no folder behind it: the line names the
// file, the directory once, and the cause.
TEST_F(ServedNodeTest, ANodeDirectoryThatCannotBeMappedIsNamedOnce) {
  config::SetTextField(host.config.nodeDirectory, "Q:\\NODE7");
  host.WriteConfig("NODE7.CFG");
  EXPECT_FALSE(Load(host.CommandLinePath("NODE7.CFG")));
  EXPECT_EQ(error.rfind("vexwatch: " + host.CommandLinePath("NODE7.CFG") + ": node directory Q:\\NODE7: drive unavailable", 0), 0u) << error;
  EXPECT_EQ(error.find("NODE7", error.find("NODE7", error.find("NODE7") + 1) + 1), std::string::npos) << error;
}

}  // namespace
}  // namespace vexlor::watch
