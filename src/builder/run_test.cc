/*
 * Runs the whole builder against a small board laid out in a host folder, then compares the exit
 * status, the console text, standard error and the exact bytes of the menus. Before each test the
 * fixture writes the same configuration, catalogs, node file and user flags. A test changes what
 * it needs, writes that file again and calls Run, which keeps the output of the last run in
 * fields. Report and the checks read those fields, so they have to come before the next Run. The
 * fault tests pass a wrapped file system in place of the plain one.
 */
#include "builder/run.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>

#include "builder/user_access.h"
#include "dos/error.h"
#include "faulty_file_system.h"
#include "host_tree.h"
#include "naive_menu.h"
#include "pages_as_said.h"

namespace vexlor::builder {
namespace {

using hostfiles::Conference;
using hostfiles::FileArea;
using testing::MenuEntry;

using testing::kBanner;
// The line expected for failures that have no console message of their own here: a malformed
// record, a user number out of range, a missing directory or a full disk.
const std::string kFatal = "An unexpected FATAL error has occurred.\r\n";

// The same value on each draw, so nothing taken from it can make two runs differ.
struct FixedRandom : UniformRandom {
  double Next() override { return 0.5; }
};

class RunTest : public ::testing::Test {
 protected:
  testing::HostTree host;
  FixedRandom random;
  std::string console;

  // The default configuration name is relative to the current folder.
  std::filesystem::path oldCwd = std::filesystem::current_path();
  // The current folder belongs to the whole process, so a later test would otherwise start in this
  // test's tree. The old one is taken when the fixture is constructed, so a second call of SetUp
  // does not overwrite it.
  void TearDown() override { std::filesystem::current_path(oldCwd); }

  // The caller is user 2 at level 20. Sysops, at level 50, is out of reach. Games and Private are
  // restricted, but the caller's flag for each is 1, which lists them.
  void SetUp() override {
    std::filesystem::current_path(host.tree().root());
    host.config = testing::HostTree::DefaultConfig();
    host.WriteConfig();
    host.WriteNode(2, "20");
    host.WriteConferences({{5, 0, "Main Board", ""}, {50, 0, "Sysops", ""}, {5, 1, "Games", "AlphaNet"}});
    host.WriteFileAreas({{0, 0, "Uploads"}, {0, 1, "Private"}});
    host.WriteUsers({{}, {{0, 0, 1}, {0, 1}}});
  }

  int Run(const std::vector<std::string>& args) { return Run(args, host.fs()); }
  // Takes the file system as a parameter so that a test can put a wrapper around the host's. Both
  // texts are replaced on each call, not appended to.
  int Run(const std::vector<std::string>& args, dos::FileSystem& fs) {
    TextConsole out, err;
    BuilderEnvironment env{fs, out, random, err};
    env.processors = processors;
    int status = RunBuilder(args, env);
    console = out.text;
    errors = err.text;
    return status;
  }
  std::string errors;  // standard error of the last run
  size_t processors = 1;  // those the runs may use
  // The console after the banner.
  std::string Report() {
    // EXPECT, because an ASSERT cannot be used in a function that returns a value. With a console
    // shorter than the banner the substr below throws, which also fails the test.
    EXPECT_EQ(console.substr(0, kBanner.size()), kBanner);
    return console.substr(kBanner.size());
  }
};

// Games is the second entry listed but keeps the number 3: a menu shows an entry's record number,
// not its place in the menu.
TEST_F(RunTest, NormalRunWritesBothMenus) {
  EXPECT_EQ(Run({}), kExitNormal);
  EXPECT_EQ(Report(), "Building conference listing.......\r\nBuilding file areas listing.......\r\n");
  EXPECT_EQ(host.Menu("MSG20.BBS"),
            MenuEntry("@X0E", "1", "@X0B", "Main Board") + MenuEntry("@X0E", "3", "@X0B", "Games") + "\r\n");
  EXPECT_EQ(host.Menu("DIRS20.BBS"),
            MenuEntry("@X0D", "1", "@X0C", "Uploads") + MenuEntry("@X0D", "2", "@X0C", "Private") + "\r\n");
}

// The totals come from the same board: three conferences of which Sysops is dropped, and two file
// areas, both listed. The text is compared whole, so spaces and blank lines count too.
TEST_F(RunTest, DebugReportIsExact) {
  EXPECT_EQ(Run({"debug"}), kExitNormal);
  EXPECT_EQ(Report(),
            "\r\n"
            "Main Quarel directory: C:\\BBS\r\n"
            "Current Node directory: C:\\BBS\\NODE1\r\n"
            "Display directory:C:\\BBS\r\n"
            "\r\n"
            "Quarel conference data is C:\\BBS\\MWORK\\MCONF.DAT\r\n"
            "Quarel file area data is C:\\BBS\\MWORK\\FAREA.DAT\r\n"
            "Quarel user supplemental file is C:\\BBS\\MWORK\\USERS.SUP\r\n"
            "Quarel display directory is C:\\BBS\\DISPLAY\r\n"
            "Building conference listing.......\r\n"
            "Message conferences menu is C:\\BBS\\DISPLAY\\MSG20.BBS\r\n"
            "\r\n"
            "Total message conferences  3 \r\n"
            "Total accessible by current user  2 \r\n"
            "\r\n"
            "Building file areas listing.......\r\n"
            "Files menu screen is C:\\BBS\\DISPLAY\\DIRS20.BBS\r\n"
            "\r\n"
            "Total file areas  2 \r\n"
            "Total file areas accessible by current user  2 \r\n"
            "\r\n");
}

// A colour setting of 16 gives a default, and a different one for each use: @X0A for the number
// and @X0B for the text. Sorting moves the entries but not their numbers, so Games comes first and
// is still 3.
TEST_F(RunTest, SortingDefaultsAndClearScreen) {
  host.config.sortConferences = 1;
  host.config.sortFileAreas = 1;
  host.config.clearScreen = 1;
  host.config.confNumberColour = 16;
  host.config.confTextColour = 16;
  host.WriteConfig();
  EXPECT_EQ(Run({}), kExitNormal);
  EXPECT_EQ(host.Menu("MSG20.BBS"),
            "@CLS@\r\n" + MenuEntry("@X0A", "3", "@X0B", "Games") + MenuEntry("@X0A", "1", "@X0B", "Main Board") + "\r\n");
  EXPECT_EQ(host.Menu("DIRS20.BBS"),
            "@CLS@\r\n" + MenuEntry("@X0D", "2", "@X0C", "Private") + MenuEntry("@X0D", "1", "@X0C", "Uploads") + "\r\n");
}

// The longest file-area catalog, most of it listed, on one processor and on
// several: there read by the threads or through the map as the plan has it
// for small or large pages, ordered and written by the threads. The menu
// is the one made entry by entry every way, and a malformed record fails
// the run the same way.
TEST_F(RunTest, TheLongestCatalogGivesTheSameMenuWhicheverWayItIsRead) {
  // Every 11th record has level 90, above the caller's 20, and every 13th is restricted, with the
  // flag set only on every 26th. So record 11 is dropped by level, 13 is denied, 26 is granted,
  // and 286 is listed in spite of its level 90.
  std::vector<FileArea> areas;
  std::vector<uint16_t> flags;
  std::vector<std::pair<std::string, int>> listed;
  for (int i = 1; i <= 16383; ++i) {
    // The numbers repeat after 10007 records, so some names occur twice: records 2 and 10009 are
    // both "Games - 5831". The leading spaces of the other names sort before any letter.
    std::string name = (i % 3 ? "Games - " : "  Uploads ") + std::to_string(i * 7919 % 10007);
    auto level = static_cast<int16_t>(i % 11 == 0 ? 90 : 10);
    areas.push_back({level, static_cast<uint16_t>(i % 13 == 0), name});
    flags.push_back(static_cast<uint16_t>(i % 26 == 0));
    if (IsListed(level, i % 13 == 0, flags.back(), 20)) listed.push_back({name, i});
  }
  // Pairs compare by name and then by record number, so equal names are expected in file order:
  // record 2 before record 10009.
  std::sort(listed.begin(), listed.end());  // the names are ASCII: byte order
  std::vector<testing::NaiveRow> rows;
  for (const auto& [name, record] : listed) rows.push_back({record, name});
  host.config.sortFileAreas = 1;
  host.WriteConfig();
  // No conferences, because the file areas alone take 2 * 16383 = 32766 bytes of a user block that
  // may hold at most 32767. A single conference would add 10 and fail the run.
  host.WriteConferences({});
  host.WriteFileAreas(areas);
  host.WriteUsers({{}, {{}, flags}});
  const std::string want = testing::NaiveMenu(rows, "@X0D", "@X0C", 0);
  auto label = [&](bool largePages) {
    return std::to_string(processors) + " processors, " + (largePages ? "large pages" : "small pages");
  };
  for (size_t p : {1, 4}) {
    processors = p;
    for (bool largePages : {false, true}) {
      testing::PagesAsSaid said(host.fs(), largePages);
      // Removed so that the first run has to create the menu. Otherwise a way of reading that
      // wrote nothing would pass on the menu left by the one before.
      std::remove(host.tree().Path("bbs/display/DIRS20.BBS").c_str());
      EXPECT_EQ(Run({}, said), 0) << errors;
      // Compared inside EXPECT_TRUE, so that a mismatch prints the label and not two menus of
      // thousands of entries.
      EXPECT_TRUE(host.Menu("DIRS20.BBS") == want) << label(largePages);
      EXPECT_EQ(Run({}, said), 0) << errors;  // the menu found as it is
      EXPECT_TRUE(host.Menu("DIRS20.BBS") == want) << label(largePages);
    }
  }
  areas[9000].name = std::string(41, 'x');  // no NUL: record 9001 is malformed
  host.WriteFileAreas(areas);
  for (size_t p : {1, 4}) {
    processors = p;
    for (bool largePages : {false, true}) {
      testing::PagesAsSaid said(host.fs(), largePages);
      EXPECT_EQ(Run({}, said), 2);
      EXPECT_NE(errors.find("record 9001:"), std::string::npos) << errors << label(largePages);
      // The menu is still the one from the last good run: a run that fails on a malformed record
      // must not replace it.
      EXPECT_TRUE(host.Menu("DIRS20.BBS") == want) << label(largePages);
    }
  }
}

// Only 1 orders the file areas, by name; any other setting a record may
// hold (2 orders conferences by network) leaves them in file order, and
// an explanation says so.
TEST_F(RunTest, FileAreasAreSortedOnlyForASettingOf1) {
  struct Case {
    int16_t setting;
    const char* order;
  } cases[] = {{1, "by name"}, {0, "in file order"}, {2, "in file order"}, {3, "in file order"}, {-1, "in file order"}};
  // Private is record 2 and sorts before Uploads, record 1, so the two orders cannot give the same
  // text.
  const std::string inFileOrder = MenuEntry("@X0D", "1", "@X0C", "Uploads") + MenuEntry("@X0D", "2", "@X0C", "Private");
  const std::string byName = MenuEntry("@X0D", "2", "@X0C", "Private") + MenuEntry("@X0D", "1", "@X0C", "Uploads");
  for (const Case& c : cases) {
    host.config.sortFileAreas = c.setting;
    host.WriteConfig();
    EXPECT_EQ(Run({}), kExitNormal) << errors;
    EXPECT_EQ(host.Menu("DIRS20.BBS"), (c.setting == 1 ? byName : inFileOrder) + "\r\n") << c.setting;
    // Explained from the configuration just used for the menu, so the words and the menu's real
    // order are held to agree for each setting.
    EXPECT_EQ(Run({"--explain"}), kExitNormal) << errors;
    EXPECT_NE(console.find("2 of 2 file areas listed, " + std::string(c.order) + "\n"), std::string::npos)
        << c.setting << console;
  }
}

// The word /c leaves out the conference menu and CONF the file area menu. The menu left out is
// filled with other text first, which shows that the run neither rewrites nor empties it.
TEST_F(RunTest, ModeWordLeavesOutOneMenu) {
  host.tree().Write("bbs/display/MSG20.BBS", "untouched");
  EXPECT_EQ(Run({"/c"}), kExitNormal);
  EXPECT_EQ(Report(), "Building file areas listing.......\r\n");
  EXPECT_EQ(host.Menu("MSG20.BBS"), "untouched");

  host.tree().Write("bbs/display/DIRS20.BBS", "untouched");
  EXPECT_EQ(Run({"CONF", "debug"}), kExitNormal);
  EXPECT_EQ(host.Menu("DIRS20.BBS"), "untouched");
  EXPECT_NE(Report().find("Message conferences menu is"), std::string::npos);
  EXPECT_EQ(Report().find("Building file areas"), std::string::npos);
}

// Two refusals with the same message and status: the default configuration is missing, then a
// named one has a wrong signature. The argument is in lower case and the file in upper case, so
// the second case also needs the name to be found whatever its case.
TEST_F(RunTest, RefusedConfiguration) {
  std::remove(host.tree().Path("vexlor.cfg").c_str());
  EXPECT_EQ(Run({"debug"}), kExitConfigurationRefused);
  EXPECT_EQ(Report(), "\a\aINCORRECT CONFIGURATION FILE - PROGRAM TERMINATING....\r\n");
  EXPECT_FALSE(host.tree().Exists("vexlor.cfg"));  // reading created nothing

  host.config.signature = 1;
  host.WriteConfig("NODE2.CFG");
  EXPECT_EQ(Run({"node2.cfg"}), kExitConfigurationRefused);
  EXPECT_EQ(Report(), "\a\aINCORRECT CONFIGURATION FILE - PROGRAM TERMINATING....\r\n");
  EXPECT_FALSE(host.tree().Exists("bbs/display/MSG20.BBS"));
}

TEST_F(RunTest, FailuresEndThroughTheTrap) {
  // Each report also shows how far the run came. A fault in the node file, the catalogs or the
  // user number ends it before any progress line, while a bad level text or display directory
  // shows only once the conference menu is due.
  struct Case {
    const char* label;
    std::function<void()> setup;
    std::string report;  // after the banner
  } cases[] = {
      {"node file missing", [&] { std::remove(host.tree().Path("bbs/node1/QUAREL.SYS").c_str()); },
       "File not found\r\n"},
      {"node directory missing",
       [&] {
         config::SetTextField(host.config.nodeDirectory, "C:\\BBS\\NODE9");
         host.WriteConfig();
       },
       kFatal},
      {"name without NUL", [&] { host.WriteConferences({{0, 0, std::string(41, 'x'), ""}}); }, kFatal},
      {"user number 0", [&] { host.WriteNode(0, "20"); }, kFatal},
      {"level text with a backslash", [&] { host.WriteNode(2, "..\\20"); },
       "Building conference listing.......\r\nThe drive name you specified was not correct.\r\n"},
      {"display directory missing",
       [&] {
         config::SetTextField(host.config.displayDirectory, "C:\\NOWHERE");
         host.WriteConfig();
       },
       "Building conference listing.......\r\n" + kFatal},
      {"drive not mapped",
       [&] {
         config::SetTextField(host.config.mainDirectory, "Q:\\BBS");
         host.WriteConfig();
       },
       "The drive you named is unavailable.\r\n"},
  };
  for (const Case& c : cases) {
    // The framework calls SetUp once for the test, so it is called again here to undo what the
    // case before changed. It rewrites the input files but deletes no menu, hence the removal that
    // follows.
    SetUp();
    std::remove(host.tree().Path("bbs/display/MSG20.BBS").c_str());
    c.setup();
    EXPECT_EQ(Run({}), kExitTrapped) << c.label;
    EXPECT_EQ(Report(), c.report) << c.label;
    EXPECT_FALSE(host.tree().Exists("bbs/display/MSG20.BBS")) << c.label;
  }
}

TEST_F(RunTest, InjectedFaultsKeepOldMenusAndLeaveNoTemporaryFile) {
  const std::string kConfProgress = "Building conference listing.......\r\n";
  const std::string kAreaProgress = "Building file areas listing.......\r\n";
  // The conference menu is finished before the file area menu is begun. A fault on DIRS20
  // therefore leaves a new conference menu behind, and any earlier fault leaves the old one.
  struct Case {
    dos::Fault fault;
    std::string report;
    bool conferenceMenuNew;
  };
  std::vector<Case> cases;
  // A read failing at each step of the run, as not ready and as unavailable.
  for (auto [code, line] : {std::pair<int, std::string>{dos::kDiskNotReady, "The drive was not ready. Check the drive!\r\n"},
                             {dos::kDeviceUnavailable, "The drive you named is unavailable.\r\n"}}) {
    // All four files are read before the first progress line, so the console holds the error line
    // alone.
    for (const char* file : {"QUAREL.SYS", "MCONF.DAT", "FAREA.DAT", "USERS.SUP"}) {
      cases.push_back({{dos::FaultOp::kRead, file, code}, line, false});
    }
    // Skipping one lets the first read of MCONF.DAT through and fails the second.
    cases.push_back({{dos::FaultOp::kRead, "MCONF.DAT", code, /*skip=*/1}, line, false});  // while loading
    cases.push_back({{dos::FaultOp::kOpen, "MSG20", code}, kConfProgress + line, false});
    cases.push_back({{dos::FaultOp::kOpen, "DIRS20", code}, kConfProgress + kAreaProgress + line, true});
    // By the time of the commit the new text has been written, yet the old menu must still be
    // there: only a commit that succeeds may replace it.
    cases.push_back({{dos::FaultOp::kCommit, "DIRS20", code}, kConfProgress + kAreaProgress + line, true});
  }
  // A full disk half-way through each menu.
  cases.push_back({{dos::FaultOp::kWrite, "MSG20", dos::kDiskFull, 0, 48}, kConfProgress + kFatal, false});
  cases.push_back({{dos::FaultOp::kWrite, "DIRS20", dos::kDiskFull, 0, 48},
                   kConfProgress + kAreaProgress + kFatal, true});
  // A full disk or quota as the host reports it: named as a full disk.
#ifdef _WIN32
  const dos::HostErrorCode kFull[] = {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, 1295 /* quota exceeded */};
#else
  const dos::HostErrorCode kFull[] = {ENOSPC, EDQUOT};
#endif
  // The host's own code travels with the fault, and the outcome must be the same as for the plain
  // full disk above.
  for (dos::HostErrorCode err : kFull) {
    for (const char* menu : {"MSG20", "DIRS20"}) {
      dos::Fault fault{dos::FaultOp::kWrite, menu, dos::kDiskFull, 0, 48, err};
      // Made a std::string so that the characters are compared, not two pointers.
      bool areas = menu == std::string("DIRS20");
      cases.push_back({fault, kConfProgress + (areas ? kAreaProgress : "") + kFatal, areas});
    }
  }

  for (const Case& c : cases) {
    std::string label = c.fault.pathContains + " op " + std::to_string(static_cast<int>(c.fault.op)) + " code " +
                        std::to_string(c.fault.code) + " host error " + std::to_string(c.fault.hostError);
    // Written again for each case, since a case that fails on DIRS20 has already replaced the
    // conference menu. The wrapper is new each time as well, so only one fault is in force.
    host.tree().Write("bbs/display/MSG20.BBS", "old conferences");
    host.tree().Write("bbs/display/DIRS20.BBS", "old areas");
    dos::FaultyFileSystem faulty(host.fs());
    faulty.Add(c.fault);
    EXPECT_EQ(Run({}, faulty), kExitTrapped) << label;
    EXPECT_EQ(Report(), c.report) << label;
    // One line naming the step and the file, with the cause.
    EXPECT_TRUE(errors.starts_with("vexlor: reading ") || errors.starts_with("vexlor: writing ")) << errors;
    EXPECT_NE(errors.find(c.fault.pathContains), std::string::npos) << errors;
    EXPECT_NE(errors.find(dos::DescribeCode(c.fault.code)), std::string::npos) << errors;
    // The general text for a path or file access failure would hide the real cause, so it must not
    // appear.
    EXPECT_EQ(errors.find(dos::DescribeCode(dos::kPathFileAccess)), std::string::npos) << errors;
    // The first newline is the last character, so the message is exactly one line.
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    // Of the names used in the cases, only MSG20 and DIRS20 contain "20". The ending about the
    // unwritten menu belongs to these and must be absent for the input files.
    bool menu = c.fault.pathContains.find("20") != std::string::npos;
    EXPECT_EQ(errors.ends_with("; the menu was not written\n"), menu) << errors;
    EXPECT_EQ(host.Menu("MSG20.BBS") != "old conferences", c.conferenceMenuNew) << label;
    EXPECT_EQ(host.Menu("DIRS20.BBS"), "old areas") << label;
    // The exact listing of the folder: a temporary file left behind would add a third name.
    EXPECT_EQ(host.tree().List("bbs/display"), "DIRS20.BBS MSG20.BBS") << label;
  }
}

// The entry counts come from the first pass and stay as they were when the second finds fewer
// records. Sysops loses its level 50 with its record, so three conferences are accessible here
// instead of two.
TEST_F(RunTest, CatalogsThatShrinkAfterCountingGiveEmptyEntries) {
  dos::FaultyFileSystem faulty(host.fs());
  // The second open of each catalog is its loading pass.
  faulty.OnOpen("MCONF.DAT", 2, [&] { host.WriteConferences({{5, 0, "Main Board", ""}}); });
  faulty.OnOpen("FAREA.DAT", 2, [&] { host.tree().Write("bbs/mwork/FAREA.DAT", ""); });
  EXPECT_EQ(Run({"debug"}, faulty), kExitNormal);
  // Rows are filled column by column: of three entries, 1 and 2 go down the first column and 3
  // heads the second, so 3 is written before 2. The last row holds one entry and has no line end.
  EXPECT_NE(Report().find("Total message conferences  3 \r\nTotal accessible by current user  3 \r\n"),
            std::string::npos);
  // Records 2 and 3 are gone: level 0, no name, not restricted.
  EXPECT_EQ(host.Menu("MSG20.BBS"), MenuEntry("@X0E", "1", "@X0B", "Main Board") + MenuEntry("@X0E", "3", "@X0B", "") +
                                        "\r\n" + MenuEntry("@X0E", "2", "@X0B", ""));
  EXPECT_EQ(host.Menu("DIRS20.BBS"), MenuEntry("@X0D", "1", "@X0C", "") + MenuEntry("@X0D", "2", "@X0C", "") + "\r\n");
}

}  // namespace
}  // namespace vexlor::builder
