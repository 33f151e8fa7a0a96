/*
 * Checks which nodes are reported as sharing a display directory and which remedy the line offers.
 * Nodes are made in memory and their view states come from small functions, so no folder, view or
 * emulator is needed. The cases vary the directory, the view state, the drive views and whether
 * views are supported.
 */
#include "watch/display_sharing.h"

#include <gtest/gtest.h>

#include <map>

namespace vexlor::watch {
namespace {

// Sets only the fields the warning uses: "D" becomes C:\D for the DOS name and /c/D for the host
// directory, by which nodes are grouped.
ServedNode Node(const std::string& label, const std::string& display) {
  ServedNode node;
  node.label = label;
  node.displayDirectory = "C:\\" + display;
  node.hostDisplayDirectory = "/c/" + display;
  return node;
}

// A case expects as many lines as it names, in the order in which the directories first appear:
// nodes in D, E, D, E give the line for N1 and N3, then the one for N2 and N4.
TEST(DisplaySharingTest, NodesSharingADisplayDirectoryWithoutViewsAreNamedWithTheMend) {
  struct Case {
    std::vector<std::pair<std::string, ViewState>> nodes;  // display, state
    std::vector<std::string> named;                         // one text per warning line
  } cases[] = {
      {{{"D", ViewState::kNone}}, {}},
      {{{"D1", ViewState::kNone}, {"D2", ViewState::kNone}}, {}},
      {{{"D", ViewState::kNone}, {"D", ViewState::kNone}}, {"N1 and N2 share the display directory C:\\D (/c/D)"}},
      {{{"D", ViewState::kNone}, {"D", ViewState::kNone}, {"D", ViewState::kNone}}, {"N1, N2 and N3 share"}},
      // One node in a view: the other builds alone into the shared folder.
      {{{"D", ViewState::kLive}, {"D", ViewState::kNone}}, {}},
      {{{"D", ViewState::kLive}, {"D", ViewState::kNone}, {"D", ViewState::kIdle}}, {"N2 and N3 share"}},
      // A view no --run holds now is no view: its menus go into the shared folder.
      {{{"D", ViewState::kIdle}, {"D", ViewState::kNone}, {"D", ViewState::kNone}}, {"N1, N2 and N3 share"}},
      {{{"D", ViewState::kIdle}, {"D", ViewState::kIdle}}, {"N1 and N2 share"}},
      {{{"D", ViewState::kNone}, {"E", ViewState::kNone}, {"D", ViewState::kNone}, {"E", ViewState::kNone}},
       {"N1 and N3 share the display directory C:\\D", "N2 and N4 share the display directory C:\\E"}},
  };
  for (const Case& c : cases) {
    std::vector<ServedNode> nodes;
    std::map<std::string, ViewState> states;
    for (const auto& [display, state] : c.nodes) {
      // The label is made before the node is added, so the first is N1. Labels must differ, since
      // the states are looked up by them.
      nodes.push_back(Node("N" + std::to_string(nodes.size() + 1), display));
      states[nodes.back().label] = state;
    }
    auto lines = SharedDisplayWarnings(nodes, [&](const ServedNode& n) { return states[n.label]; }, true);
    // Asserted before the loop, which uses the index of a line to reach its expected text.
    ASSERT_EQ(lines.size(), c.named.size()) << (lines.empty() ? "" : lines[0]);
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind("vexwatch: warning: ", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find(c.named[i]), std::string::npos) << lines[i];
      EXPECT_NE(lines[i].find("without views: a caller may be shown the menus built for a caller of the same "
                              "level at another node; start each node's emulator with vexwatch --run"),
                std::string::npos)
          << lines[i];
    }
  }
}

// With views unsupported the line must not suggest --run. Matching the end from "at another node;"
// on proves it, as nothing can stand between that and the drive views.
TEST(DisplaySharingTest, WithoutViewsTheMendIsADisplayDirectoryPerNode) {
  std::vector<ServedNode> nodes = {Node("N1", "D"), Node("N2", "D")};
  auto lines = SharedDisplayWarnings(nodes, [](const ServedNode&) { return ViewState::kNone; }, false);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("at another node; give the nodes drive views (--drive-views; man vexwatch), or "
                                 "give each node its own display directory"))
      << lines[0];
}

// A node with a drive view has its own menus wherever its display directory
// is shared.
TEST(DisplaySharingTest, NodesWithDriveViewsShareNothing) {
  std::vector<ServedNode> nodes = {Node("N1", "D"), Node("N2", "D"), Node("N3", "D")};
  auto none = [](const ServedNode&) { return ViewState::kNone; };
  for (ServedNode& n : nodes) n.driveView = true;
  EXPECT_TRUE(SharedDisplayWarnings(nodes, none, false).empty());
  // Drive views are taken away one node at a time: with only N3 lacking one, its group has a
  // single member and no line comes; once N2 lacks one too, the two are named and N1 is left out.
  nodes[2].driveView = false;
  EXPECT_TRUE(SharedDisplayWarnings(nodes, none, false).empty()) << "one node alone builds into the shared folder";
  nodes[1].driveView = false;
  auto lines = SharedDisplayWarnings(nodes, none, false);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("N2 and N3 share"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace vexlor::watch
