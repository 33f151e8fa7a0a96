#include <gtest/gtest.h>

#include <cerrno>
#ifdef _WIN32
#include <windows.h>
#endif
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

#ifndef _WIN32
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
#else
TEST(DosErrors, WindowsErrorsMapToDosCodes) {
  EXPECT_EQ(CodeForWindowsError(ERROR_FILE_NOT_FOUND, false, true), kFileNotFound);
  EXPECT_EQ(CodeForWindowsError(ERROR_FILE_NOT_FOUND, true, true), kPathNotFound);
  EXPECT_EQ(CodeForWindowsError(ERROR_PATH_NOT_FOUND, false, true), kPathNotFound);
  for (unsigned long err : {ERROR_NOT_READY, ERROR_GEN_FAILURE, ERROR_NO_MEDIA_IN_DRIVE, ERROR_IO_DEVICE}) {
    EXPECT_EQ(CodeForWindowsError(err, false, false), kDiskNotReady) << err;
  }
  // Everything else lands on codes the trap prints as the fatal line.
  for (unsigned long err : {ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_TOO_MANY_OPEN_FILES}) {
    int code = CodeForWindowsError(err, false, false);
    for (int known : {52, 53, 64, 68, 71}) EXPECT_NE(code, known) << err;
  }
}
#endif

}  // namespace
}  // namespace vexlor::dos
