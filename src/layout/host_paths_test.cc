/*
 * Checks path derivation by filling a configuration record's text fields and comparing the
 * resulting strings. The tables pair a configured directory with the path expected from it, edge
 * cases such as empty and doubly ended directories included.
 */
#include "layout/host_paths.h"

#include <gtest/gtest.h>

namespace vexlor::layout {
namespace {

HostPaths PathsFor(const std::string& main, const std::string& node, const std::string& display) {
  config::ConfigRecord r;
  config::SetTextField(r.mainDirectory, main);
  config::SetTextField(r.nodeDirectory, node);
  config::SetTextField(r.displayDirectory, display);
  return DeriveHostPaths(r);
}

TEST(HostPaths, DataPathsJoinWithOneBackslash) {
  // A backslash is added only where none ends the directory, and two that are already there both
  // stay.
  struct Case {
    std::string main, conf;
  } cases[] = {{"C:\\BBS", "C:\\BBS\\MWORK\\MCONF.DAT"},
               {"C:\\BBS\\", "C:\\BBS\\MWORK\\MCONF.DAT"},
               {"C:\\BBS\\\\", "C:\\BBS\\\\MWORK\\MCONF.DAT"},
               {"", "\\MWORK\\MCONF.DAT"},
               {"  C:\\X  ", "  C:\\X\\MWORK\\MCONF.DAT"}};  // leading blanks stay
  for (const Case& c : cases) {
    HostPaths p = PathsFor(c.main, "", "");
    EXPECT_EQ(p.conferenceDataPath, c.conf) << c.main;
  }
  HostPaths p = PathsFor("C:\\BBS", "", "");
  EXPECT_EQ(p.fileAreaDataPath, "C:\\BBS\\MWORK\\FAREA.DAT");
  EXPECT_EQ(p.userSupplementalPath, "C:\\BBS\\MWORK\\USERS.SUP");
  // The node directory is empty here, so the path starts at the root.
  EXPECT_EQ(p.nodeInformationPath, "\\QUAREL.SYS");
  EXPECT_EQ(PathsFor("", "C:\\NODE1\\", "").nodeInformationPath, "C:\\NODE1\\QUAREL.SYS");
}

TEST(HostPaths, DisplayDirectoryIsCompletedWithDisplay) {
  // "D:\DISPLAYS" already contains DISPLAY and gets nothing more, while the lower-case "display"
  // does not match and gets a DISPLAY below it.
  struct Case {
    std::string configured, derived;
  } cases[] = {{"C:\\BBS", "C:\\BBS\\DISPLAY"},           {"C:\\BBS\\", "C:\\BBS\\DISPLAY"},
               {"C:\\BBS\\DISPLAY\\", "C:\\BBS\\DISPLAY"}, {"D:\\DISPLAYS", "D:\\DISPLAYS"},
               {"C:\\BBS\\display", "C:\\BBS\\display\\DISPLAY"},
               {"", "\\DISPLAY"},                          {"\\", "\\DISPLAY"},
               {"C:\\DISPLAY\\\\", "C:\\DISPLAY\\"}};
  for (const Case& c : cases) {
    HostPaths p = PathsFor("", "", c.configured);
    EXPECT_EQ(p.displayDirectory, c.derived) << c.configured;
    EXPECT_EQ(p.configuredDisplayDirectory, c.configured);
  }
}

TEST(HostPaths, OnlyBlanksAreTrimmed) {
  config::ConfigRecord r;  // all NUL bytes: nothing is trimmed
  HostPaths p = DeriveHostPaths(r);
  // The field is 81 bytes wide and NUL is no blank, so the whole width comes back.
  EXPECT_EQ(p.mainDirectory, std::string(81, '\0'));
  // A field filled to its last byte has no blank to trim and no terminator to look for.
  EXPECT_EQ(PathsFor(std::string(81, 'A'), "", "").mainDirectory, std::string(81, 'A'));
}

}  // namespace
}  // namespace vexlor::layout
