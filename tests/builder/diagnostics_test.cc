// The built vexlor's line on standard error for each way a sysop's set-up
// can go wrong: the exact line, the console report unchanged, the status,
// and nothing created in the host's folders.
#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "host_tree.h"
#include "program.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;
using testing::HostTree;
using testing::kBanner;

// Runs the built program in a temporary host tree that holds a working set-up, then checks its
// console text, its standard error and its status. The fixture writes the good files, a test
// breaks something in them, and the run gets drive C: through an environment variable. The
// table-driven test puts the tree back before each case and compares listings taken around the
// run, so a stray file shows as well as a wrong message. Expected texts carry the word ROOT, which
// is swapped for the real folder just before comparing.
const std::string kFatal = "An unexpected FATAL error has occurred.\r\n";
// In the table below this text goes with status 1, while kFatal and the other failure texts go
// with status 2.
const std::string kRefused = "\a\aINCORRECT CONFIGURATION FILE - PROGRAM TERMINATING....\r\n";
const std::string kConfProgress = "Building conference listing.......\r\n";
// Built from kConfProgress, so it must stay below it: constants at this level in one file are
// initialised in the order they are defined.
const std::string kBothProgress = kConfProgress + "Building file areas listing.......\r\n";

// Every file and folder under `root`, relative to it.
std::set<std::string> Listing(const std::string& root) {
  // A set, because a directory iterator gives its entries in no fixed order and two listings must
  // compare equal when the names are the same. Only names are kept, so a file rewritten under its
  // old name does not show as a change.
  std::set<std::string> names;
  // The generic form has forward slashes on Windows too, which lets names such as
  // bbs/display/MSG20.BBS in the cases match as they are written.
  for (const auto& e : fs::recursive_directory_iterator(root)) names.insert(fs::relative(e.path(), root).generic_string());
  return names;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a replacement that itself holds `from` is not
  // replaced again. With `to` as /tmp/a, ROOT/gone becomes /tmp/a/gone and the next search starts
  // at 6. `from` must not be empty, as an empty text is found at every position and the loop would
  // not end.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

#ifdef __linux__
// A folder no one may add files to, root included: read-only for others,
// and immutable where the file system lets root say so. False when
// neither holds for the user running the test.
bool MakeUnwritable(const std::string& dir, bool on) {
  chmod(dir.c_str(), on ? 0555 : 0755);
  // The permission bits are enough for an ordinary user. Root passes over them, so the rest of the
  // function is for root alone.
  if (geteuid() != 0) return true;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  // The flags are read first because the later call sets the whole word: writing the immutable bit
  // alone would clear the folder's other flags.
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  // If the flags could not be read, nothing is written back, since `flags` would then hold no real
  // state of the folder.
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}
#endif

// The line as expected here. On Windows host paths are the Windows ones
// (backslashes, names as the DOS path writes them) and the system's words
// differ, so the line must say what failed and name the DOS path: all of it
// up to the host path or the cause.
void ExpectErrors(const std::string& errors, const std::string& expected) {
#ifdef _WIN32
  size_t end = std::min(expected.find(" ("), expected.find(": ", expected.find(' ', 8)));
  EXPECT_TRUE(errors.starts_with(expected.substr(0, end))) << errors << "\nwanted: " << expected;
  // The prefix covers only the start of the first line, so the count of line ends is what catches
  // a missing or additional line, as with the four warnings for ignored words.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), std::count(expected.begin(), expected.end(), '\n'))
      << errors;
#else
  EXPECT_EQ(errors, expected);
#endif
}

// Fixture whose set-up is valid as it stands, so a failure in a run comes from what the test
// changed.
class DiagnosticsTest : public ::testing::Test {
 protected:
  // Declared before `root`, whose initialiser asks it for the tree's folder; members are
  // initialised in the order of their declaration.
  HostTree host;
  // Canonical, so it reads the same as the current folder the program sees.
  std::string root = fs::canonical(host.tree().root()).string();

  // The framework calls this before each test, and the table loop calls it again to write the good
  // files back. It writes files but removes none, so whatever a case adds has to be cleared
  // separately.
  void SetUp() override {
    host.WriteConfig();
    // Caller 2 at level 20. The level text becomes part of the menu names, hence MSG20.BBS and
    // DIRS20.BBS in the expectations.
    host.WriteNode(2, "20");
    host.WriteConferences({{5, 0, "Main Board", ""}});
    host.WriteFileAreas({{0, 0, "Uploads"}});
    // User blocks are found by user number, so the second entry is the one for caller 2.
    host.WriteUsers({{}, {{0}, {0}}});
  }

  // The program starts with `root` as its current folder, which is why a bare node2.cfg is
  // reported as ROOT/NODE2.CFG. The environment is left to each test because the drive mapping is
  // itself one of the things that can be wrong.
  testing::ProgramResult Vexlor(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    return testing::RunProgram(VEXLOR_BINARY, args, root, env);
  }
};

TEST_F(DiagnosticsTest, EachMistakeGetsOneLineNamingTheFileAndTheCause) {
  // The cases fill these fields by position, so their order matters. The last two have defaults
  // and may be left out, but a case that sets `env` must also give `made`, if only as {}.
  struct Case {
    const char* label;
    // Runs after the tree is restored and before the first listing, so what it adds or removes
    // counts as the starting state and not as the program's doing.
    std::function<void()> setup;
    std::vector<std::string> args;
    int status;
    std::string report;   // the console after the banner
    std::string errors;   // ROOT stands for the host folder of drive C:
    std::set<std::string> made = {};  // menus the run writes
    std::string env = "VEXLOR_DRIVE_C=ROOT";
  };
  // Changing the configuration in memory has no effect on a run until it is written to the file.
  auto setDisplay = [&](const char* dir) {
    config::SetTextField(host.config.displayDirectory, dir);
    host.WriteConfig();
  };
  // Writes the node file with a chosen number of lines and line ending. With 20 lines ended by a
  // line feed alone the program counts 1 line, since only CR LF ends one; with 19 proper lines it
  // is one short of the minimum.
  auto nodeLines = [&](size_t count, const char* ending) {
    std::vector<std::string> lines = hostfiles::NodeLinesFor(2, "20");
    lines.resize(count);
    std::string text;
    for (const std::string& line : lines) text += line + ending;
    host.tree().Write("bbs/node1/QUAREL.SYS", text);
  };
  // The bracketed path has the names as they stand on the host, in lower case for these folders.
  // Where the folder does not exist there is nothing to match, and the DOS spelling stays, as in
  // ROOT/gone/BBS/NODE1.
  const std::string conf = "C:\\BBS\\MWORK\\MCONF.DAT (ROOT/bbs/mwork/MCONF.DAT)";
  const std::string node = "C:\\BBS\\NODE1\\QUAREL.SYS (ROOT/bbs/node1/QUAREL.SYS)";
  const std::string menu = "C:\\BBS\\DISPLAY\\MSG20.BBS (ROOT/bbs/display/MSG20.BBS)";

  // Some inputs sit right at a limit. The short configuration is 9 characters plus CR LF, the 11
  // bytes reported against 259. The name field spans bytes 20 to 60, which is 41 bytes, so 41
  // letters fill it and leave no room for the NUL, while 40 would fit. A missing catalog or user
  // file only earns a warning: the status stays 0 and the menus are still made. A missing node
  // file stops the run with status 2.
  std::vector<Case> cases = {
      {"drive not mapped", [] {}, {}, 2, "The drive you named is unavailable.\r\n",
       "vexlor: reading the node information file C:\\BBS\\NODE1\\QUAREL.SYS: drive unavailable: VEXLOR_DRIVE_C is "
       "not set\n",
       {}, "VEXLOR_DRIVE_D=ROOT"},
      {"drive mapped to a folder that does not exist", [] {}, {}, 2, kFatal,
       "vexlor: reading the node information file C:\\BBS\\NODE1\\QUAREL.SYS (ROOT/gone/BBS/NODE1/QUAREL.SYS): path "
       "not found: no folder ROOT/gone, which VEXLOR_DRIVE_C names as drive C:\n",
       {}, "VEXLOR_DRIVE_C=ROOT/gone"},
      {"configuration in a missing folder", [] {}, {"c:\\nope\\node1.cfg"}, 2, kFatal,
       "vexlor: reading the configuration file C:\\NOPE\\NODE1.CFG (ROOT/NOPE/NODE1.CFG): path not found: no folder "
       "ROOT/NOPE\n"},
      {"configuration missing", [] {}, {"node2.cfg"}, 1, kRefused,
       "vexlor: reading the configuration file NODE2.CFG (ROOT/NODE2.CFG): file not found; make it with vexcfg\n"},
      {"configuration empty", [&] { host.tree().Write("NODE2.CFG", ""); }, {"node2.cfg"}, 1, kRefused,
       "vexlor: reading the configuration file NODE2.CFG (ROOT/NODE2.CFG): the file is empty; make it with vexcfg\n"},
      {"configuration too short", [&] { host.tree().Write("NODE2.CFG", "C:\\QUAREL\r\n"); }, {"node2.cfg"}, 1,
       kRefused,
       "vexlor: reading the configuration file NODE2.CFG (ROOT/NODE2.CFG): the file has 11 bytes, too few for a "
       "configuration record of 259; make it with vexcfg\n"},
      {"configuration of another version",
       [&] {
         // Written under another name, so the usual vexlor.cfg stays valid and the argument picks
         // the bad one. The changed value stays in host.config until the loop resets it.
         host.config.signature = 1;
         host.WriteConfig("NODE2.CFG");
       },
       {"node2.cfg"}, 1, kRefused,
       "vexlor: reading the configuration file NODE2.CFG (ROOT/NODE2.CFG): not a configuration record: it starts "
       "with 1 where a record has its version number 2; make it with vexcfg\n"},
      {"configuration name with a wildcard", [] {}, {"a*b.cfg"}, 2,
       "The drive name you specified was not correct.\r\n",
       "vexlor: reading the configuration file A*B.CFG: bad file name: \"A*B.CFG\" holds \"*\", which no file name "
       "may hold\n"},
      {"node file missing", [&] { fs::remove(host.tree().Path("bbs/node1/QUAREL.SYS")); }, {}, 2,
       "File not found\r\n", "vexlor: reading the node information file " + node + ": file not found\n"},
      {"node file written with line feeds alone", [&] { nodeLines(20, "\n"); }, {}, 2, kFatal,
       "vexlor: reading the node information file " + node +
           ": it has 1 line where the host writes at least 20; its lines end in a line feed alone, where the host "
           "ends each line with CR LF\n"},
      {"node file of 19 lines", [&] { nodeLines(19, "\r\n"); }, {}, 2, kFatal,
       "vexlor: reading the node information file " + node + ": it has 19 lines where the host writes at least 20\n"},
      {"main directory typed without a drive",
       [&] {
         // This path leads outside the temporary tree to the root of the machine, so the test
         // relies on no folder of that name existing there. The node directory is untouched, so
         // the node file is still read and the conference catalog is the first to fail.
         config::SetTextField(host.config.mainDirectory, "\\QUAREL-NOT-HERE");
         host.WriteConfig();
       },
       {}, 2, kFatal,
       "vexlor: reading the conference catalog \\QUAREL-NOT-HERE\\MWORK\\MCONF.DAT "
       "(/QUAREL-NOT-HERE/MWORK/MCONF.DAT): path not found: no folder /QUAREL-NOT-HERE; a path without a drive "
       "letter starts at the host's root /\n"},
      {"conference name without its NUL", [&] { host.WriteConferences({{0, 0, std::string(41, 'x'), ""}}); }, {}, 2,
       kFatal,
       "vexlor: reading the conference catalog " + conf +
           ": record 1: the name field at bytes 20 to 60 holds no NUL byte to end it\n"},
      {"user number 0", [&] { host.WriteNode(0, "20"); }, {}, 2, kFatal,
       "vexlor: reading the user supplemental file C:\\BBS\\MWORK\\USERS.SUP (ROOT/bbs/mwork/USERS.SUP): user number "
       "0 (line 1 of the node information file) puts the caller's conference flags outside the file\n"},
      {"caller level with a slash", [&] { host.WriteNode(2, "2/0"); }, {}, 2,
       kConfProgress + "The drive name you specified was not correct.\r\n",
       "vexlor: naming the conference menu in C:\\BBS\\DISPLAY (ROOT/bbs/display): bad file name: the caller level "
       "\"2/0\" (line 4 of the node information file) holds \"/\", which no file name may hold\n"},
      {"caller level with a control byte, shown escaped", [&] { host.WriteNode(2, "2\x01\n"); }, {}, 2,
       kConfProgress + "The drive name you specified was not correct.\r\n",
       "vexlor: naming the conference menu in C:\\BBS\\DISPLAY (ROOT/bbs/display): bad file name: the caller level "
       "\"2\\x01\\x0A\" (line 4 of the node information file) holds a control character, which no file name may "
       "hold\n"},
      {"display directory that ends up with DISPLAY added", [&] { setDisplay("C:\\BBS\\display"); }, {}, 2,
       kConfProgress + kFatal,
       "vexlor: writing the conference menu C:\\BBS\\display\\DISPLAY\\MSG20.BBS "
       "(ROOT/bbs/display/DISPLAY/MSG20.BBS): path not found: no folder ROOT/bbs/display/DISPLAY; DISPLAY was added "
       "to the configured display directory C:\\BBS\\display, which does not contain it; the menu was not written\n"},
      {"menu name taken by a folder", [&] { host.tree().MakeDir("bbs/display/MSG20.BBS"); }, {}, 2,
       kConfProgress + kFatal,
       "vexlor: writing the conference menu " + menu +
           ": file access error: the new file cannot be put in its place (is a directory); the menu was not "
           "written\n"},
      {"conference catalog missing", [&] { fs::remove(host.tree().Path("bbs/mwork/MCONF.DAT")); }, {}, 0,
       kBothProgress, "vexlor: warning: reading the conference catalog " + conf + ": file not found; read as empty\n",
       {"bbs/display/MSG20.BBS", "bbs/display/DIRS20.BBS"}},
      {"user file missing", [&] { fs::remove(host.tree().Path("bbs/mwork/USERS.SUP")); }, {}, 0, kBothProgress,
       "vexlor: warning: reading the user supplemental file C:\\BBS\\MWORK\\USERS.SUP (ROOT/bbs/mwork/USERS.SUP): "
       "file not found; read as empty\n",
       {"bbs/display/MSG20.BBS", "bbs/display/DIRS20.BBS"}},
      {"words that match nothing", [] {}, {"hello", "/f", "x", "more", "words"}, 0, kConfProgress,
       "vexlor: warning: ignored the word \"HELLO\" on the command line: it ends in none of CFG, C, F and DEBUG\n"
       "vexlor: warning: ignored the word \"X\" on the command line: it ends in none of CFG, C, F and DEBUG\n"
       "vexlor: warning: ignored the word \"MORE\" on the command line: only the first three words are read\n"
       "vexlor: warning: ignored the word \"WORDS\" on the command line: only the first three words are read\n",
       {"bbs/display/MSG20.BBS"}},
  };

  // The order in the loop matters: restore, break, list, run, compare. Expectations here do not
  // stop the loop, so one failing case still lets the others run.
  for (const Case& c : cases) {
#ifdef _WIN32
    // A drive without its variable is the Windows drive of that letter.
    if (std::string(c.label) == "drive not mapped") continue;
#endif
    // Adds the case's label to each failure message of this pass, since the line numbers are the
    // same for all cases.
    SCOPED_TRACE(c.label);
    // Must come before SetUp, which writes whatever host.config holds; otherwise a bad signature
    // or directory from an earlier case would be written again.
    host.config = HostTree::DefaultConfig();
    SetUp();
    // Emptied as a whole because earlier cases leave menus here, and one makes a folder named
    // MSG20.BBS, which could not be replaced by a menu file.
    fs::remove_all(host.tree().Path("bbs/display"));
    host.tree().MakeDir("bbs/display");
    fs::remove(host.tree().Path("NODE2.CFG"));
    c.setup();
    // Taken after the set-up step, so a file the case itself removed or added is not held against
    // the run.
    std::set<std::string> before = Listing(root);
    auto r = Vexlor(c.args, {Replaced(c.env, "ROOT", root)});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output, kBanner + c.report);
    ExpectErrors(r.errors, Replaced(c.errors, "ROOT", root));
    std::set<std::string> after = Listing(root);
    // Erasing gives 1 only if the menu was really made, and takes it out of the set, so what is
    // left must equal the listing from before. A missing menu fails here and an unexpected file
    // fails on the next line.
    for (const std::string& m : c.made) EXPECT_EQ(after.erase(m), 1u) << m;
    EXPECT_EQ(after, before);
  }
}

TEST_F(DiagnosticsTest, MissingCatalogStillGivesItsEmptyMenu) {
  // With this set, a menu without entries still holds one line, so it can be told from a file that
  // was never filled.
  host.config.clearScreen = 1;
  host.WriteConfig();
  fs::remove(host.tree().Path("bbs/mwork/MCONF.DAT"));
  auto r = Vexlor({}, {"VEXLOR_DRIVE_C=" + root});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(host.Menu("MSG20.BBS"), "@CLS@\r\n");  // as when the file was there and empty
  EXPECT_EQ(host.Menu("DIRS20.BBS"), "@CLS@\r\n" + testing::MenuEntry("@X0D", "1", "@X0C", "Uploads"));
  EXPECT_FALSE(host.tree().Exists("bbs/mwork/MCONF.DAT"));
}

// A display folder the run may not write to: in debug mode the menu's path
// and totals come before the fatal line, so standard error must say the
// write failed; debug mode adds each host path beside its DOS path there.
#ifdef __linux__
TEST_F(DiagnosticsTest, UnwritableDisplayFolderInDebugMode) {
  std::string display = host.tree().Path("bbs/display");
  // When the folder cannot be closed to writing, the run would succeed and the expectations below
  // would not apply, so the test is skipped.
  if (!MakeUnwritable(display, true)) GTEST_SKIP() << "cannot make a folder unwritable here";
  auto r = Vexlor({"debug"}, {"VEXLOR_DRIVE_C=" + root});
  // Undone before the first assertion, because ASSERT_GE leaves the test when it fails, and a
  // folder still immutable could not be removed afterwards.
  MakeUnwritable(display, false);
  EXPECT_EQ(r.status, 2);
  std::string tail = "Total message conferences  1 \r\nTotal accessible by current user  1 \r\n\r\n" + kFatal;
  // Stops here when the output is too short, as the subtraction below would wrap round and substr
  // would throw.
  ASSERT_GE(r.output.size(), tail.size());
  EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
  // The debug lines come in the order the paths are looked up, and the failure's line is last. The
  // configuration has no drive in its name because it was not given on the command line and is
  // found in the current folder.
  EXPECT_EQ(r.errors, Replaced("vexlor: debug: vexlor.cfg is ROOT/vexlor.cfg\n"
                               "vexlor: debug: C:\\BBS\\NODE1\\QUAREL.SYS is ROOT/bbs/node1/QUAREL.SYS\n"
                               "vexlor: debug: C:\\BBS\\MWORK\\MCONF.DAT is ROOT/bbs/mwork/MCONF.DAT\n"
                               "vexlor: debug: C:\\BBS\\MWORK\\FAREA.DAT is ROOT/bbs/mwork/FAREA.DAT\n"
                               "vexlor: debug: C:\\BBS\\MWORK\\USERS.SUP is ROOT/bbs/mwork/USERS.SUP\n"
                               "vexlor: debug: C:\\BBS\\DISPLAY is ROOT/bbs/display\n"
                               "vexlor: debug: C:\\BBS\\DISPLAY\\MSG20.BBS is ROOT/bbs/display/MSG20.BBS\n"
                               "vexlor: writing the conference menu C:\\BBS\\DISPLAY\\MSG20.BBS "
                               "(ROOT/bbs/display/MSG20.BBS): permission denied: no new file can be made in "
                               "ROOT/bbs/display; the menu was not written\n",
                               "ROOT", root));
  EXPECT_EQ(host.tree().List("bbs/display"), "");
}
#endif

TEST_F(DiagnosticsTest, HelpAndVersionTouchNoFile) {
  // Without a configuration an ordinary run would be refused with status 1, so status 0 shows that
  // the option was handled before any file was looked for.
  fs::remove(host.tree().Path("vexlor.cfg"));
  std::set<std::string> before = Listing(root);
  for (const char* option : {"--help", "-h", "--version"}) {
    auto r = Vexlor({option}, {"VEXLOR_DRIVE_C=" + root});
    EXPECT_EQ(r.status, 0) << option;
    EXPECT_EQ(r.errors, "") << option;
    EXPECT_EQ(r.output.find("Vexlor v2.0f"), std::string::npos) << option << ": no banner, no run";
  }
  // No drive is mapped here or in the next run, so neither option may depend on the mapping.
  EXPECT_NE(Vexlor({"--help"}, {}).output.find("VEXLOR_DRIVE_C=/srv/bbs/c vexlor NODE1.CFG DEBUG"), std::string::npos);
  // VEXLOR_VERSION must be a string literal, as it is joined to its neighbours at compile time.
  EXPECT_EQ(Vexlor({"--version"}, {}).output, "vexlor " VEXLOR_VERSION "\nLicense: MIT\n");
  EXPECT_EQ(Listing(root), before);
}

}  // namespace
}  // namespace vexlor
