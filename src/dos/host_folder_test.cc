/*
 * Checks the temporary names and HostFolder against real files and folders. Apart from the test of
 * names, each test lays out a TempTree, opens a HostFolder on one folder of it, works through that
 * object and then looks at the result through the tree, so that the class is not its own witness.
 * Files under "outside" stand for what must stay untouched when a link or a second name leads
 * there. The tests that need POSIX links, modes or FIFOs are left out on Windows, where RewriteAs
 * is expected to refuse.
 */
#include "dos/host_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "dos/error.h"
#include "temp_tree.h"

namespace vexlor::dos {
namespace {

namespace stdfs = std::filesystem;
using testing::TempTree;

TEST(TemporaryNames, AreFreshAndKnownByTheirPattern) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string name = TemporaryNameFor("MSG20.BBS");
    ASSERT_EQ(name.rfind(".MSG20.BBS.", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string(".MSG20.BBS.").size() + 6);
    EXPECT_TRUE(IsTemporaryName(name)) << name;
    seen.insert(name);
  }
  // Six of 62 characters give about 57 billion suffixes, so a clash among 1000 names has a chance
  // below one in 100,000.
  EXPECT_EQ(seen.size(), 1000u);
  // The refused names each break one part of the pattern: five or seven characters put something
  // other than a dot seven places from the end, and "..abcdef" has 8 characters where 9 are the
  // least, as the name between the dots may not be empty.
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {
      {".MSG20.BBS.aZ09xy", true}, {".VEXLOR.RDY.ABCDEF", true}, {".x.abcdef", true},
      {"MSG20.BBS", false},        {".MSG20.BBS.abcde", false},  {".MSG20.BBS.abcdefg", false},
      {".MSG20.BBS.abc-ef", false}, {"..abcdef", false},         {"x.MSG20.BBS.abcdef", false},
      {".MSG20.BBS_abcdef", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTemporaryName(c.name), c.ours) << c.name;
}

TEST(HostFolder, WritesWholeFilesAndRenamesAndRemovesEntries) {
  TempTree tree;
  tree.MakeDir("node");
  HostFolder folder(tree.Path("node"));
  folder.WriteWhole("VEXLOR.RDY", "OK\r\n");
  // The second write meets an existing entry and must replace it whole; the listing after it shows
  // that no temporary file stayed beside it.
  folder.WriteWhole("VEXLOR.RDY", "FAILED\r\n");
  EXPECT_EQ(tree.Read("node/VEXLOR.RDY"), "FAILED\r\n");
  EXPECT_EQ(tree.List("node"), "VEXLOR.RDY");
  EXPECT_EQ(folder.Kind("VEXLOR.RDY"), EntryKind::kFile);
  EXPECT_EQ(folder.Kind("NONE"), EntryKind::kNone);
  EXPECT_TRUE(folder.Rename("VEXLOR.RDY", "TAKEN"));
  // The source is gone after the first rename, which is answered with false and not raised.
  EXPECT_FALSE(folder.Rename("VEXLOR.RDY", "TAKEN"));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"TAKEN"});
  EXPECT_TRUE(folder.Remove("TAKEN"));
  EXPECT_FALSE(folder.Remove("TAKEN"));
  tree.MakeDir("node/SUB");
  EXPECT_EQ(folder.Kind("SUB"), EntryKind::kFolder);
  // The temporary file is written in full before the rename onto a folder fails, so this also
  // covers the cleaning up on that path.
  EXPECT_THROW(folder.WriteWhole("SUB", "x"), DosError);
  EXPECT_EQ(tree.List("node"), "SUB") << "no temporary file left";
  EXPECT_THROW(HostFolder(tree.Path("gone")), DosError);
}

TEST(HostFolder, StampsTellAReplacedFileFromOneLeftAsItWas) {
  TempTree tree;
  tree.Write("d/MSG20.BBS", "menu");
  HostFolder folder(tree.Path("d"));
  std::optional<FileStamp> before = folder.Stamp("MSG20.BBS");
  ASSERT_TRUE(before);
  EXPECT_EQ(folder.Stamp("MSG20.BBS"), before);
  // The name, bytes and size stay the same. On POSIX the new file is made while the old one still
  // exists, so its inode differs even if both write times were equal.
  folder.WriteWhole("MSG20.BBS", "menu");
  EXPECT_NE(folder.Stamp("MSG20.BBS"), before) << "the same bytes, but another file";
  EXPECT_FALSE(folder.Stamp("DIRS20.BBS"));
  // The write time counts from 1970 on both platforms, and stays in range.
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::system_clock::now().time_since_epoch()).count();
  // The bound is one hour in nanoseconds. Windows counts file times from 1601, and the nanoseconds
  // since then would not fit in 64 signed bits, so a stamp that missed the change of epoch would
  // fail here.
  EXPECT_LT(std::llabs(folder.Stamp("MSG20.BBS")->writeTime - now), int64_t{3600} * 1000000000)
      << "a stamp's time: " << folder.Stamp("MSG20.BBS")->writeTime << ", now: " << now;
}

// The taken request becomes the flag in place: no new file, the flag seen
// only whole. Anything but a plain file of one name is left as it is.
TEST(HostFolder, AFileOfItsOwnIsRewrittenAndRenamedElseNothingChanges) {
  TempTree tree;
  tree.Write("node/VEXLOR.TKN", "logon\r\n");
  tree.Write("node/VEXLOR.RDY", "FAILED\r\n");
  HostFolder folder(tree.Path("node"));
#ifdef _WIN32
  EXPECT_FALSE(folder.RewriteAs("VEXLOR.TKN", "VEXLOR.RDY", "OK\r\n")) << "written whole by the caller";
  EXPECT_EQ(tree.List("node"), "VEXLOR.RDY VEXLOR.TKN");
#else
  // The new text is shorter than the old, 4 bytes against 7, so the exact read below also proves
  // that the tail was cut.
  EXPECT_TRUE(folder.RewriteAs("VEXLOR.TKN", "VEXLOR.RDY", "OK\r\n"));
  EXPECT_EQ(tree.List("node"), "VEXLOR.RDY");
  EXPECT_EQ(tree.Read("node/VEXLOR.RDY"), "OK\r\n");
  EXPECT_FALSE(folder.RewriteAs("VEXLOR.TKN", "VEXLOR.RDY", "OK\r\n")) << "none to take";

  tree.Write("outside/secret", "not the board's");
  tree.Write("outside/setuid", "a program");
  ASSERT_EQ(chmod(tree.Path("outside/setuid").c_str(), 04755), 0);
  // Different steps refuse these: the link, the FIFO without a reader and the folder already fail
  // to open for writing, while the second name opens and is turned down for its link count of 2.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a link", [&](const std::string& p) { symlink(tree.Path("outside/secret").c_str(), p.c_str()); }},
      {"a second name of another file", [&](const std::string& p) { link(tree.Path("outside/secret").c_str(), p.c_str()); }},
      {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
      {"a folder", [](const std::string& p) { mkdir(p.c_str(), 0755); }},
  };
  for (const Case& c : cases) {
    std::string taken = tree.Path("node/VEXLOR.TKN");
    c.make(taken);
    EXPECT_FALSE(folder.RewriteAs("VEXLOR.TKN", "VEXLOR.RDY", "OK\r\n")) << c.what;
    EXPECT_EQ(tree.Read("node/VEXLOR.RDY"), "OK\r\n") << c.what;
    // The name must be free before the next case, since the calls that make the entries fail on an
    // existing one. Removing a link leaves its target alone.
    stdfs::remove(taken);
  }
  // The file is linked into the folder and its first name then removed, which brings the link
  // count back to 1. The owner may write it, so the set-id bit is the one thing left to refuse it.
  ASSERT_EQ(link(tree.Path("outside/setuid").c_str(), tree.Path("node/SETUID").c_str()), 0);
  stdfs::remove(tree.Path("outside/setuid"));  // one name again, and set-id
  EXPECT_FALSE(folder.RewriteAs("SETUID", "VEXLOR.RDY", "OK\r\n"));
  // Read once after all the cases: neither file reached through another name may have lost or
  // gained a byte.
  EXPECT_EQ(tree.Read("outside/secret"), "not the board's");
  EXPECT_EQ(tree.Read("node/SETUID"), "a program");
#endif
}

#ifndef _WIN32
// What the folder holds is outside input: a link at a name written is
// replaced, never followed, and the folder swapped for a link once opened
// is not followed either.
TEST(HostFolder, NothingIsWrittenThroughALink) {
  TempTree tree;
  tree.MakeDir("board/node");
  tree.Write("outside/secret", "root only");
  ASSERT_EQ(chmod(tree.Path("outside/secret").c_str(), 0600), 0);
  ASSERT_EQ(symlink(tree.Path("outside/secret").c_str(), tree.Path("board/node/VEXLOR.RDY").c_str()), 0);
  // This target does not exist. A write that followed the link would create it, which the listing
  // of "outside" further down would show.
  ASSERT_EQ(symlink(tree.Path("outside/new").c_str(), tree.Path("board/node/DANGLING").c_str()), 0);
  HostFolder folder(tree.Path("board/node"));
  EXPECT_EQ(folder.Kind("VEXLOR.RDY"), EntryKind::kLink);
  folder.WriteWhole("VEXLOR.RDY", "OK\r\n");
  folder.WriteWhole("DANGLING", "OK\r\n");
  EXPECT_EQ(tree.Read("outside/secret"), "root only");
  EXPECT_EQ(tree.List("outside"), "secret");
  // The entry itself has changed from a link to a file, so the rename replaced the link and did
  // not go through it.
  EXPECT_EQ(folder.Kind("VEXLOR.RDY"), EntryKind::kFile);

  ASSERT_EQ(symlink(tree.Path("outside/secret").c_str(), tree.Path("board/node/LINK").c_str()), 0);
  EXPECT_TRUE(folder.Remove("LINK"));
  EXPECT_EQ(tree.Read("outside/secret"), "root only");

  // The opened folder now lies at board/moved, and its old path leads to "outside". Joining the
  // stored path with a name would put LATE there; working from the descriptor puts it in the moved
  // folder.
  stdfs::rename(tree.Path("board/node"), tree.Path("board/moved"));
  stdfs::create_directory_symlink(tree.Path("outside"), tree.Path("board/node"));
  folder.WriteWhole("LATE", "x");
  EXPECT_TRUE(tree.Exists("board/moved/LATE"));
  EXPECT_EQ(tree.List("outside"), "secret");
}

// What a run stopped mid-write leaves: our names, regular files, written
// before the time given. A link or a folder of such a name, a file written
// at that time or later and every other name stay.
TEST(HostFolder, StaleTemporariesAreRemovedAndNothingElse) {
  TempTree tree;
  // Three seconds back, so that entries made during the test and not given a time of their own are
  // later than the cutoff.
  const auto cutoff = std::chrono::system_clock::now() - std::chrono::seconds(3);
  // A negative `fromCutoff` means before the cutoff. The times are set outright, so the result
  // does not hang on how fast the test runs.
  auto writtenAt = [&](const std::string& relative, std::chrono::system_clock::duration fromCutoff) {
    stdfs::last_write_time(tree.Path(relative), stdfs::file_time_type::clock::from_sys(cutoff + fromCutoff));
  };
  tree.Write("outside/target", "kept");
  tree.Write("d/.MSG20.BBS.Old123", "stale");
  writtenAt("d/.MSG20.BBS.Old123", -std::chrono::milliseconds(1));
  tree.Write("d/.VEXLOR.RDY.Old456", "stale");
  writtenAt("d/.VEXLOR.RDY.Old456", -std::chrono::minutes(1));
  tree.Write("d/.MSG20.BBS.Young1", "being written");
  // Exactly at the cutoff, the first time that must be kept; the file 1 millisecond earlier must
  // go.
  writtenAt("d/.MSG20.BBS.Young1", {});
  tree.Write("d/.DIRS20.BBS.Young2", "being written");
  writtenAt("d/.DIRS20.BBS.Young2", std::chrono::milliseconds(1));
  tree.Write("d/MSG20.BBS", "menu");
  writtenAt("d/MSG20.BBS", -std::chrono::minutes(1));
  // Old enough to go, but eight characters follow the last dot, so only its name saves it.
  tree.Write("d/.MSG20.BBS.toolong1", "not ours");
  writtenAt("d/.MSG20.BBS.toolong1", -std::chrono::minutes(1));
  tree.MakeDir("d/.DIRS20.BBS.Folder");
  ASSERT_EQ(symlink(tree.Path("outside/target").c_str(), tree.Path("d/.DIRS20.BBS.Link12").c_str()), 0);
  // The target is aged so that following the link would find an old regular file and take the link
  // for a stale one.
  writtenAt("outside/target", -std::chrono::minutes(1));
  HostFolder folder(tree.Path("d"));
  bool youngLeft = false;
  std::vector<std::string> removed = folder.RemoveStaleTemporaries(cutoff, &youngLeft);
  // Names come in the order the system lists them, which is not fixed.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{".MSG20.BBS.Old123", ".VEXLOR.RDY.Old456"}));
  EXPECT_EQ(tree.List("d"),
            ".DIRS20.BBS.Folder .DIRS20.BBS.Link12 .DIRS20.BBS.Young2 .MSG20.BBS.Young1 .MSG20.BBS.toolong1 MSG20.BBS");
  EXPECT_EQ(tree.Read("outside/target"), "kept");
  EXPECT_TRUE(youngLeft);
  // An hour earlier nothing is old enough, and the two young files are still reported.
  EXPECT_TRUE(folder.RemoveStaleTemporaries(cutoff - std::chrono::hours(1), &youngLeft).empty());
  EXPECT_TRUE(youngLeft);
  // One second later both young files, at 0 and 1 milliseconds past the old cutoff, are stale. The
  // flag was true before the call, so this also shows that it is reset; the link and the folder,
  // though newer, do not count as young.
  folder.RemoveStaleTemporaries(cutoff + std::chrono::seconds(1), &youngLeft);
  EXPECT_FALSE(youngLeft);
  EXPECT_EQ(tree.List("d"), ".DIRS20.BBS.Folder .DIRS20.BBS.Link12 .MSG20.BBS.toolong1 MSG20.BBS");
}
#endif

}  // namespace
}  // namespace vexlor::dos
