#include "watch/served_node.h"

#include <gtest/gtest.h>

#include "host_tree.h"

namespace vexlor::watch {
namespace {

struct ServedNodeTest : ::testing::Test {
  std::optional<ServedNode> Load(const std::string& config) {
    return LoadServedNode(config, host.fs(), host.env(), "/bin/vexlor", error);
  }
  testing::HostTree host;
  std::string error;
};

TEST_F(ServedNodeTest, PathsComeFromTheRecordAsTheBuilderMapsThem) {
  host.WriteConfig("node1.cfg");
  host.tree().MakeDir("bbs/Display");  // found case-blind, as the builder finds it
  auto node = Load("C:\\NODE1.CFG");
  ASSERT_TRUE(node) << error;
  EXPECT_EQ(node->nodeDirectory, "C:\\BBS\\NODE1");
  EXPECT_EQ(node->hostNodeDirectory, host.tree().Path("bbs/node1"));
  EXPECT_EQ(node->displayDirectory, "C:\\BBS\\DISPLAY");
  EXPECT_EQ(node->hostDisplayDirectory, host.tree().Path("bbs/Display"));
  EXPECT_EQ(node->build.arguments, std::vector<std::string>{"node1.cfg"});
  EXPECT_EQ(node->build.directory, host.tree().root());
}

TEST_F(ServedNodeTest, ARelativeNodeDirectoryIsTakenFromTheConfigurationFolder) {
  config::SetTextField(host.config.nodeDirectory, "NODE1");
  host.WriteConfig("bbs/NODE1.CFG");
  auto node = Load(host.tree().Path("bbs/NODE1.CFG"));
  ASSERT_TRUE(node) << error;
  EXPECT_EQ(node->hostNodeDirectory, host.tree().Path("bbs/node1"));
}

TEST_F(ServedNodeTest, AConfigurationThatCannotBeUsedIsRefusedWithItsFileAndReason) {
  host.tree().Write("EMPTY.CFG", "");
  host.WriteConfig("NODE1.DAT");
  struct Case {
    std::string config;
    std::string reason;
  } cases[] = {
      {"C:\\MISSING.CFG", "no such configuration file; make it with vexcfg"},
      {"C:\\EMPTY.CFG", "not a Vexlor configuration record (signature 0)"},
      {"C:\\NODE1.DAT", "ends in CFG"},
      {"D:\\NODE1.CFG", "drive unavailable"},
      {"C:\\BBS", "not a file"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.config)) << c.config;
    EXPECT_EQ(error.rfind("vexwatch: " + c.config, 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  EXPECT_FALSE(host.tree().Exists("MISSING.CFG")) << "looking creates nothing";
}

}  // namespace
}  // namespace vexlor::watch
