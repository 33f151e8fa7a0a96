#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "dos/error.h"
#include "dos/file_system.h"
#include "temp_tree.h"

namespace vexlor::dos {
namespace {

using testing::TempTree;

EnvLookup Drives(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

int CodeOf(const std::string& path, const EnvLookup& env) {
  try {
    ResolveDosPath(path, env);
  } catch (const DosError& e) {
    return e.code();
  }
  return 0;
}

// Whether a resolved host path names the file of the tree, whatever the
// case of its letters on a case-blind file system.
bool NamesFile(const std::string& hostPath, const TempTree& tree, const std::string& relative) {
  std::error_code ignored;
  return std::filesystem::equivalent(std::filesystem::u8path(hostPath), tree.Path(relative), ignored);
}

TEST(DosPath, DriveLettersMapThroughTheEnvironment) {
  TempTree tree;
  tree.Write("bbs/mwork/mconf.dat", "");
  EnvLookup env = Drives({{"VEXLOR_DRIVE_C", tree.root()}});
  // A lower-case host tree is found from the DOS capitals, with either
  // separator and a lower-case drive letter.
  EXPECT_TRUE(NamesFile(ResolveDosPath("C:\\BBS\\MWORK\\MCONF.DAT", env).hostPath, tree, "bbs/mwork/mconf.dat"));
  EXPECT_TRUE(NamesFile(ResolveDosPath("c:BBS/mwork\\MConf.dat", env).hostPath, tree, "bbs/mwork/mconf.dat"));
#ifdef _WIN32
  // Windows: a drive without its variable is the Windows drive itself, when
  // there is one (wine has C: and Z:, nothing at Q:).
  EXPECT_EQ(ResolveDosPath("C:\\X", Drives({{"VEXLOR_DRIVE_C", ""}})).hostPath, "C:\\X");
  EXPECT_EQ(CodeOf("Q:\\X", env), kDeviceUnavailable);
#else
  EXPECT_EQ(CodeOf("D:\\X", env), kDeviceUnavailable);
  EXPECT_EQ(CodeOf("C:\\X", Drives({{"VEXLOR_DRIVE_C", ""}})), kDeviceUnavailable);
#endif
}

#ifndef _WIN32
// POSIX: the host's names are case-sensitive, so the lookup folds them.
TEST(DosPath, CaseLookupPrefersExactThenFirstFoldedInByteOrder) {
  TempTree tree;
  tree.Write("Menu.bbs", "1");
  tree.Write("MENU.BBS", "2");
  tree.Write("menu.bbs", "3");
  EnvLookup env = Drives({{"VEXLOR_DRIVE_C", tree.root()}});
  EXPECT_EQ(ResolveDosPath("C:menu.bbs", env).hostPath, tree.Path("menu.bbs"));
  EXPECT_EQ(ResolveDosPath("C:MeNu.BbS", env).hostPath, tree.Path("MENU.BBS"));
}

TEST(DosPath, MissingNamesStayAsWrittenAndMissingDirectoriesAreReported) {
  TempTree tree;
  tree.MakeDir("DISPLAY");
  EnvLookup env = Drives({{"VEXLOR_DRIVE_C", tree.root()}});
  tree.Write("DISPLAY/DIRS20.BBS", "");
  // A file looked for in a folder that was found, whatever the case of the
  // folder's name as written, is known to be missing; one found folded is not.
  for (const char* path : {"C:\\display\\MSG20.BBS", "C:\\DISPLAY\\MSG20.BBS"}) {
    ResolvedPath created = ResolveDosPath(path, env);
    EXPECT_EQ(created.hostPath, tree.Path("DISPLAY/MSG20.BBS")) << path;
    EXPECT_TRUE(created.parentExists) << path;
    EXPECT_TRUE(created.fileMissing) << path;
  }
  for (const char* path : {"C:\\display\\dirs20.bbs", "C:\\DISPLAY\\dirs20.bbs"}) {
    ResolvedPath found = ResolveDosPath(path, env);
    EXPECT_EQ(found.hostPath, tree.Path("DISPLAY/DIRS20.BBS")) << path;
    EXPECT_FALSE(found.fileMissing) << path;
  }
  ResolvedPath lost = ResolveDosPath("C:\\NOPE\\Deeper\\FILE", env);
  EXPECT_EQ(lost.hostPath, tree.Path("NOPE/Deeper/FILE"));
  EXPECT_FALSE(lost.parentExists);
  EXPECT_FALSE(lost.fileMissing);  // its folder was never searched
}

TEST(DosPath, DrivelessPathsStartAtTheRootOrHere) {
  EnvLookup none = Drives({});
  EXPECT_EQ(ResolveDosPath("\\TMP", none).hostPath, "/tmp");  // found case-blind
  EXPECT_EQ(ResolveDosPath("vexlor.cfg", none).hostPath, "vexlor.cfg");
}
#else
// Windows: the file system is case-blind itself, so names are joined as
// written; bytes 0x80-0xFF are code page 850 characters.
TEST(DosPath, WindowsJoinsNamesAsWrittenAndReportsMissingDirectories) {
  TempTree tree;
  tree.MakeDir("display");
  EnvLookup env = Drives({{"VEXLOR_DRIVE_C", tree.root()}});
  ResolvedPath created = ResolveDosPath("C:\\DISPLAY/MSG20.BBS", env);
  EXPECT_EQ(created.hostPath, tree.root() + "\\DISPLAY\\MSG20.BBS");
  EXPECT_TRUE(created.parentExists);
  ResolvedPath lost = ResolveDosPath("C:\\NOPE\\Deeper\\FILE", env);
  EXPECT_EQ(lost.hostPath, tree.root() + "\\NOPE\\Deeper\\FILE");
  EXPECT_FALSE(lost.parentExists);
  EXPECT_EQ(ResolveDosPath("C:\\\x8e" "BERSICHT.BBS", env).hostPath, tree.root() + "\\\xc3\x84" "BERSICHT.BBS");
  EXPECT_EQ(ResolveDosPath("\\TMP", Drives({})).hostPath, "\\TMP");  // root of the current drive
  EXPECT_EQ(ResolveDosPath("vexlor.cfg", Drives({})).hostPath, "vexlor.cfg");
}
#endif

// "." and ".." are taken by name on a drive, and ".." at its root stays
// there: no path on a drive leaves its folder, whatever links lie on the way.
TEST(DosPath, DotsOnADriveStayWithinItsFolder) {
  TempTree tree;
  tree.MakeDir("c/BBS/DISPLAY");
  tree.MakeDir("escaped");
  std::error_code ec;
  std::filesystem::create_directory_symlink(tree.Path("escaped"), tree.Path("c/LINK"), ec);
  EnvLookup env = Drives({{"VEXLOR_DRIVE_C", tree.Path("c")}});
  struct Case {
    const char* dosPath;
    const char* inDrive;
  } cases[] = {
      {"C:\\..\\..\\escaped\\MSG20.BBS", "escaped/MSG20.BBS"},
      {"C:..\\X", "X"},
      {"C:\\BBS\\..\\..\\..\\BBS\\.\\DISPLAY\\MSG20.BBS", "BBS/DISPLAY/MSG20.BBS"},
      {"C:/BBS/DISPLAY/../../MSG20.BBS", "MSG20.BBS"},
      {"C:\\LINK\\..\\..\\X", "X"},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    std::string want = tree.Path("c") + "\\" + c.inDrive;  // joined as the drive's variable gives it
    for (size_t i = tree.Path("c").size(); i < want.size(); ++i) want[i] = want[i] == '/' ? '\\' : want[i];
#else
    std::string want = tree.Path(std::string("c/") + c.inDrive);
#endif
    EXPECT_EQ(ResolveDosPath(c.dosPath, env).hostPath, want) << c.dosPath;
  }
  EXPECT_EQ(CodeOf("C:\\..", env), kBadFileNameOrNumber);  // names no file, as "C:\" does
  EXPECT_EQ(CodeOf("C:\\..\\*", env), kBadFileName);
}

TEST(DosPath, BadAndEmptyNames) {
  EnvLookup env = Drives({{"VEXLOR_DRIVE_C", "/tmp"}});
  struct Case {
    const char* path;
    int code;
  } cases[] = {
      {"", kBadFileNameOrNumber},     {"C:", kBadFileNameOrNumber},  {"C:\\", kBadFileNameOrNumber},
      {"C:\\*.*", kBadFileName},      {"MSG?.BBS", kBadFileName},    {"A<B", kBadFileName},
      {"A>B", kBadFileName},          {"A|B", kBadFileName},         {"\"A\"", kBadFileName},
      {"A\tB", kBadFileName},         {"Q:*", kBadFileName},         {"Q:\\OK", kDeviceUnavailable},
      {"C:\\QU\x7F" "AREL", kBadFileName},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.path, env), c.code) << c.path;
}

// The words of a bad name, as opening gives them, for a path not opened.
TEST(DosPath, BadNameInSaysWhichNameHoldsWhat) {
  struct Case {
    std::string path;
    std::string words;
  } cases[] = {
      {"C:\\QUAREL\\NODE1", ""},
      {"C:\\QU\x7F" "AREL\\NODE1", "\"QU\x7F" "AREL\" holds a control character, which no file name may hold"},
      {"C:\\QUAREL\\N\x01", "\"N\x01\" holds a control character, which no file name may hold"},
      {"C:\\QU*\\N?", "\"QU*\" holds \"*\", which no file name may hold"},
      {"C:", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BadNameIn(c.path), c.words) << c.path;
    if (!c.words.empty()) {
      try {
        ResolveDosPath(c.path, Drives({{"VEXLOR_DRIVE_C", "/tmp"}}));
        ADD_FAILURE() << c.path;
      } catch (const DosError& e) {
        EXPECT_EQ(e.reason(), c.words) << c.path;
      }
    }
  }
}

// The first folder missing on the way, and the words that point at it.
// Windows joins names as written and shows full Windows paths; a path
// without a drive starts at the root of the current drive there.
TEST(DosPath, MissingFolderIsNamedWithItsMend) {
  TempTree tree;
  tree.MakeDir("bbs/mwork");
#ifdef _WIN32
  std::string node9 = tree.root() + "\\BBS\\NODE9";
  std::string gone = tree.Path("gone");
  std::string rootless = "\\QUAREL-NOT-HERE";
  std::string rootWords = "; a path without a drive letter starts at the root of the current drive";
#else
  std::string node9 = tree.Path("bbs/NODE9");
  std::string gone = tree.Path("gone");
  std::string rootless = "/QUAREL-NOT-HERE";
  std::string rootWords = "; a path without a drive letter starts at the host's root /";
#endif
  struct Case {
    std::string dosPath, drive, missingFolder, words;
  } cases[] = {
      {"C:\\BBS\\MWORK\\MCONF.DAT", tree.root(), "", ""},  // only the file is missing
      {"C:\\BBS\\NODE9\\QUAREL.SYS", tree.root(), node9, "no folder " + AbsoluteHostPath(node9)},
      {"C:\\NODE1\\QUAREL.SYS", gone, gone, "no folder " + AbsoluteHostPath(gone) + ", which VEXLOR_DRIVE_C names as drive C:"},
      {"\\QUAREL-NOT-HERE\\X.DAT", "", rootless, "no folder " + AbsoluteHostPath(rootless) + rootWords},
  };
  for (const Case& c : cases) {
    ResolvedPath p = ResolveDosPath(c.dosPath, Drives({{"VEXLOR_DRIVE_C", c.drive}}));
    EXPECT_EQ(p.parentExists, c.missingFolder.empty()) << c.dosPath;
    EXPECT_EQ(p.missingFolder, c.missingFolder) << c.dosPath;
    if (!c.words.empty()) {
      EXPECT_EQ(DescribeMissingFolder(c.dosPath, p), c.words) << c.dosPath;
    }
  }
}

}  // namespace
}  // namespace vexlor::dos
