#include <gtest/gtest.h>

#include <cerrno>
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

TEST(DosPath, DriveLettersMapThroughTheEnvironment) {
  TempTree tree;
  tree.Write("bbs/mwork/mconf.dat", "");
  EnvLookup env = Drives({{"VEXLOR_DRIVE_C", tree.root()}});
  // Lower-case host tree found from the DOS capitals, with either separator
  // and a lower-case drive letter.
  EXPECT_EQ(ResolveDosPath("C:\\BBS\\MWORK\\MCONF.DAT", env).hostPath, tree.Path("bbs/mwork/mconf.dat"));
  EXPECT_EQ(ResolveDosPath("c:BBS/mwork\\MConf.dat", env).hostPath, tree.Path("bbs/mwork/mconf.dat"));
  EXPECT_EQ(CodeOf("D:\\X", env), kDeviceUnavailable);
  EXPECT_EQ(CodeOf("C:\\X", Drives({{"VEXLOR_DRIVE_C", ""}})), kDeviceUnavailable);
}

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
  ResolvedPath created = ResolveDosPath("C:\\display\\MSG20.BBS", env);
  EXPECT_EQ(created.hostPath, tree.Path("DISPLAY/MSG20.BBS"));
  EXPECT_TRUE(created.parentExists);
  ResolvedPath lost = ResolveDosPath("C:\\NOPE\\Deeper\\FILE", env);
  EXPECT_EQ(lost.hostPath, tree.Path("NOPE/Deeper/FILE"));
  EXPECT_FALSE(lost.parentExists);
}

TEST(DosPath, DrivelessPathsStartAtTheRootOrHere) {
  EnvLookup none = Drives({});
  EXPECT_EQ(ResolveDosPath("\\TMP", none).hostPath, "/tmp");  // found case-blind
  EXPECT_EQ(ResolveDosPath("vexlor.cfg", none).hostPath, "vexlor.cfg");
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
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.path, env), c.code) << c.path;
}

TEST(DosErrors, HostErrnoMapsToDosCodes) {
  EXPECT_EQ(CodeForErrno(ENOENT, false, true), kFileNotFound);
  EXPECT_EQ(CodeForErrno(ENOENT, true, true), kPathNotFound);
  EXPECT_EQ(CodeForErrno(ENOTDIR, false, false), kPathNotFound);
  for (int err : {EIO, ENXIO, ENODEV, ENOMEDIUM}) EXPECT_EQ(CodeForErrno(err, false, false), kDiskNotReady);
  // Everything else lands on codes the trap prints as the fatal line.
  for (int err : {ENOSPC, EACCES, EROFS, EISDIR, EMFILE}) {
    int code = CodeForErrno(err, false, false);
    for (int known : {52, 53, 64, 68, 71}) EXPECT_NE(code, known) << err;
  }
}

// The first folder missing on the way, and the words that point at it.
TEST(DosPath, MissingFolderIsNamedWithItsMend) {
  TempTree tree;
  tree.MakeDir("bbs/mwork");
  struct Case {
    std::string dosPath, drive, missingFolder, words;
  } cases[] = {
      {"C:\\BBS\\MWORK\\MCONF.DAT", tree.root(), "", ""},  // only the file is missing
      {"C:\\BBS\\NODE9\\QUAREL.SYS", tree.root(), tree.Path("bbs/NODE9"), "no folder " + tree.Path("bbs/NODE9")},
      {"C:\\NODE1\\QUAREL.SYS", tree.Path("gone"), tree.Path("gone"),
       "no folder " + tree.Path("gone") + ", which VEXLOR_DRIVE_C names as drive C:"},
      {"\\QUAREL-NOT-HERE\\X.DAT", "", "/QUAREL-NOT-HERE",
       "no folder /QUAREL-NOT-HERE; a path without a drive letter starts at the host's root /"},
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
