/*
 * Checks read, write and open faults and an open action against a real file system in a temporary
 * folder.
 */
#include "faulty_file_system.h"

#include <gtest/gtest.h>

#include "dos/error.h"
#include "temp_tree.h"

namespace vexlor::dos {
namespace {

using testing::TempTree;

TEST(FaultyFileSystem, InjectsReadWriteAndOpenFaults) {
  TempTree tree;
  tree.Write("a.dat", "0123456789");
  auto host = MakeHostFileSystem([&](const std::string&) { return tree.root(); });
  FaultyFileSystem fs(*host);
  fs.Add({FaultOp::kRead, "A.DAT", kDiskNotReady, /*skip=*/1});
  fs.Add({FaultOp::kWrite, "MENU", kDiskFull, 0, /*afterBytes=*/3});
  fs.Add({FaultOp::kOpen, "GONE", kDeviceUnavailable});

  char buf[4];
  auto in = fs.OpenShared("C:A.DAT");
  EXPECT_EQ(in->ReadAt(0, buf, 4), 4u);  // the first read is let through
  try {
    in->ReadAt(0, buf, 4);
    FAIL();
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), kDiskNotReady);
  }

  {
    auto out = fs.CreateReplacement("C:MENU");
    // Six bytes against an allowance of three: "abc" is passed on, then the fault is raised.
    EXPECT_THROW(out->Write("abcdef"), DosError);
  }
  // The output went out of scope without a Commit, so no file may appear under the final name.
  EXPECT_FALSE(tree.Exists("MENU"));
  EXPECT_THROW(fs.OpenText("C:GONE"), DosError);

  int shrinks = 0;
  fs.OnOpen("a.dat", 2, [&] { ++shrinks; tree.Write("a.dat", "01"); });
  // First open since OnOpen; the one at the top of the test came before it and does not count.
  fs.OpenShared("C:A.DAT");
  EXPECT_EQ(shrinks, 0);
  fs.OpenShared("C:A.DAT");
  EXPECT_EQ(shrinks, 1);
  EXPECT_EQ(tree.Read("a.dat"), "01");
}

}  // namespace
}  // namespace vexlor::dos
