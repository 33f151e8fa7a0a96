#include "dos/command_line_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_tree.h"

namespace vexlor::dos {
namespace {

// A record named on the command line by its host path while drive C: is
// mapped to the board's folder: on Windows the path is taken as the shell
// gave it; on Linux, where it is a DOS path, the drive maps as ever.
TEST(CommandLineFile, IsAWindowsPathOnWindowsAndADosPathElsewhere) {
  testing::TempTree tree;
  tree.Write("BBS/VEXLOR/NODE1.CFG", "");
  std::string board = tree.Path("BBS");
  EnvLookup env = [&](const std::string& name) {
    if (name == "VEXLOR_DRIVE_C") return board;
    return name == "OTHER" ? std::string("kept") : std::string();
  };
  EXPECT_EQ(CommandLineFileEnvironment(env)("OTHER"), "kept");
  std::error_code ignored;
#ifdef _WIN32
  // The tree is on the Windows drive C: (wine's too), so its path starts
  // with the letter that VEXLOR_DRIVE_C maps for DOS paths.
  std::string named = std::filesystem::absolute(tree.Path("BBS/VEXLOR/NODE1.CFG")).string();
  ASSERT_EQ(named.substr(0, 2), "C:");
  EXPECT_TRUE(std::filesystem::equivalent(CommandLineFileHostPath(named, env), named, ignored)) << named;
  EXPECT_EQ(CommandLineFileEnvironment(env)("VEXLOR_DRIVE_C"), "");
#else
  EXPECT_TRUE(std::filesystem::equivalent(CommandLineFileHostPath("C:\\VEXLOR\\NODE1.CFG", env),
                                          tree.Path("BBS/VEXLOR/NODE1.CFG"), ignored));
  EXPECT_EQ(CommandLineFileEnvironment(env)("VEXLOR_DRIVE_C"), board);
#endif
  // Relative to the current folder on either.
  EXPECT_EQ(CommandLineFileHostPath("NODE1.CFG", env), AbsoluteHostPath("NODE1.CFG"));
}

}  // namespace
}  // namespace vexlor::dos
