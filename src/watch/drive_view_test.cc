/*
 * Tests the drive view's checks and its mount line on nodes filled in by hand, with no
 * configuration loaded. Node() gives a record that passes unless an argument spoils it, so each
 * case shows one reason for refusal. The host paths take the platform's own form, because the
 * check for a configuration inside the display directory compares them by that platform's
 * separator.
 */
#include "watch/drive_view.h"

#include <gtest/gtest.h>

namespace vexlor::watch {
namespace {

#ifdef _WIN32
constexpr char kBoard[] = "C:\\BBS";
constexpr char kSeparator[] = "\\";
#else
constexpr char kBoard[] = "/srv/bbs";
constexpr char kSeparator[] = "/";
#endif

// The main directory, and by default the node directory, are on C:, so a display directory on
// another drive passes. The configuration lies under c and the display files under d, apart from
// each other.
ServedNode Node(const std::string& display, const std::string& nodeDirectory = "C:\\QUAREL\\NODE1",
                const std::string& configFolder = std::string(kBoard) + kSeparator + "c" + kSeparator + "VEXLOR") {
  ServedNode node;
  node.label = "NODE1.CFG";
  node.configHostPath = configFolder + kSeparator + "NODE1.CFG";
  node.mainDirectory = "C:\\QUAREL";
  node.nodeDirectory = nodeDirectory;
  node.displayDirectory = display;
  // Fixed whatever `display` says: a case puts the configuration inside it by passing this same
  // folder as `configFolder`.
  node.hostDisplayDirectory = std::string(kBoard) + kSeparator + "d" + kSeparator + "DISPLAY";
  return node;
}

// What the sysop is told to change, for each way a record's display
// directory cannot be a drive view's.
TEST(DriveViewTest, TheDisplayDirectoryMustBeAtTheRootOfADriveOfItsOwn) {
  struct Case {
    ServedNode node;
    std::string said;  // empty: a drive view can be made
  } cases[] = {
      {Node("D:\\DISPLAY"), ""},
      {Node("d:\\DISPLAY"), ""},
      {Node("C:\\QUAREL\\DISPLAY"), "no drive view: the display directory C:\\QUAREL\\DISPLAY shares drive C: with "
                                    "the main directory C:\\QUAREL; the node's emulator mounts"},
      {Node("D:\\DISPLAY", "D:\\NODE1"), "shares drive D: with the node directory D:\\NODE1; the node's"},
      {Node("E:\\DISPLAY", "D:\\NODE1"), ""},
      {Node("E:\\BBS\\DISPLAY"), "the display directory E:\\BBS\\DISPLAY is not at its drive's root"},
      {Node("E:\\DISPLAYS"), "is not at its drive's root"},
      {Node("\\DISPLAY"), "the display directory \\DISPLAY names no drive"},
      {Node("D:\\DISPLAY", "C:\\QUAREL\\NODE1", std::string(kBoard) + kSeparator + "d" + kSeparator + "DISPLAY"),
       "the configuration lies in its own display directory"},
  };
  for (const Case& c : cases) {
    std::string said = DriveViewProblem(c.node);
    // An empty text is found in any string, so the cases that should pass need an exact
    // comparison.
    if (c.said.empty()) {
      EXPECT_EQ(said, "") << c.node.displayDirectory;
    } else {
      // Found at position 0: the line must begin with the node's label.
      EXPECT_EQ(said.rfind("vexwatch: NODE1.CFG: ", 0), 0u) << said;
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
  }
  // Nothing else on the drive it names: the first free letter from D: on.
  ServedNode onD = Node("C:\\DISPLAY", "D:\\NODE1");
  // C: is taken by the main directory and D: by the node directory, so the advice moves on to E:
  // in each place it names the letter.
  EXPECT_NE(DriveViewProblem(onD).find("map it as drive E: (VEXLOR_DRIVE_E, and E: in the host's own "
                                       "configuration), and set the record's display directory to E:\\ "
                                       "(vexcfg --set display=E:\\, which the builder makes E:\\DISPLAY)"),
            std::string::npos)
      << DriveViewProblem(onD);
}

TEST(DriveViewTest, TheMountLineNamesTheViewFolderAsTheEmulatorReadsIt) {
  std::string error;
  // The blank must come through unchanged inside the quotes, while the percent sign is doubled.
  std::string folder = std::string(kBoard) + kSeparator + "my board 100%";
  EXPECT_EQ(DriveMountLine(Node("D:\\DISPLAY", "C:\\QUAREL\\NODE1", folder), error),
            "mount D \"" + std::string(kBoard) + kSeparator + "my board 100%%" + kSeparator + "NODE1.CFG.view\"");
  // Still empty, as a line that can be made leaves `error` alone.
  EXPECT_EQ(error, "");
  // The quotes in the configuration's folder carry over into the view folder's path, so no line is
  // returned and `error` gives the reason.
  EXPECT_EQ(DriveMountLine(Node("D:\\DISPLAY", "C:\\QUAREL\\NODE1", "/srv/\"quoted\""), error), "");
  EXPECT_NE(error.find("holds a double quote or a control character"), std::string::npos) << error;
}

}  // namespace
}  // namespace vexlor::watch
