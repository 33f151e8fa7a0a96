#include "builder/column_menu.h"

#include <gtest/gtest.h>

#include <random>

#if defined(__linux__)
#include <sys/resource.h>

#include <csignal>
#endif

#include "dos/error.h"
#include "dos/text_field.h"
#include "faulty_file_system.h"
#include "host_tree.h"
#include "naive_menu.h"

namespace vexlor::builder {
namespace {

using testing::MenuEntry;

const MenuColours kColours{"@X0E", "@X0B"};
const std::string kMenu = "C:\\BBS\\DISPLAY\\DIRS20.BBS";

// Menus are written on one thread or by several.
Workers one{1}, several{4};
Workers* const kEachWay[] = {&one, &several};

// Gives the expected bytes of one entry. The colour codes are repeated as literals, so they must
// change together with kColours.
std::string Entry(const std::string& number, const std::string& name) {
  return MenuEntry("@X0E", number, "@X0B", name);
}

FileAreaEntry Area(int16_t recordNumber, const std::string& name) {
  FileAreaEntry e;
  std::string padded = dos::PadField(name, kNameWidth);
  std::copy(padded.begin(), padded.end(), e.name.begin());
  e.recordNumber = recordNumber;
  return e;
}

// Areas 1 to `count` named N1, N2, ...
std::vector<FileAreaEntry> Areas(int count) {
  std::vector<FileAreaEntry> areas;
  for (int i = 1; i <= count; ++i) areas.push_back(Area(static_cast<int16_t>(i), "N" + std::to_string(i)));
  return areas;
}

// The menu the writer leaves for `listed`.
std::string Written(testing::HostTree& host, const std::vector<FileAreaEntry>& listed, int16_t clearScreen = 0,
                    Workers& workers = one, const MenuColours& colours = kColours) {
  WriteCatalogMenu(host.fs(), kMenu, listed, colours, clearScreen, workers);
  return host.Menu("DIRS20.BBS");
}

TEST(ColumnMenu, WorkedExample) {
  testing::HostTree host;
  std::vector<ConferenceEntry> listed(3);
  const std::pair<int16_t, std::string> entries[] = {{2, "Games"}, {5, "Local Events"}, {1, "Main Board"}};
  for (size_t i = 0; i < 3; ++i) {
    std::string padded = dos::PadField(entries[i].second, kNameWidth);
    std::copy(padded.begin(), padded.end(), listed[i].name.begin());
    listed[i].recordNumber = entries[i].first;
  }
  WriteCatalogMenu(host.fs(), "C:\\BBS\\DISPLAY\\MSG20.BBS", listed, kColours, 1, one);
  std::string expected = "@CLS@\r\n"
                         "@X0E  2 - @X0BGames" + std::string(28, ' ') +
                         "@X0E  1 - @X0BMain Board" + std::string(23, ' ') + "\r\n"
                         "@X0E  5 - @X0BLocal Events" + std::string(21, ' ');
  EXPECT_EQ(host.Menu("MSG20.BBS"), expected);
  EXPECT_EQ(expected.size(), 150u);
}

TEST(ColumnMenu, LeftColumnFirstAndLineEndsOnlyAfterRightEntries) {
  testing::HostTree host;
  auto e = [](int i) { return Entry(std::to_string(i), "N" + std::to_string(i)); };
  struct Case {
    int count;
    std::string bytes;
  } cases[] = {
      {0, ""},
      {1, e(1)},
      {2, e(1) + e(2) + "\r\n"},
      {5, e(1) + e(4) + "\r\n" + e(2) + e(5) + "\r\n" + e(3)},
      {6, e(1) + e(4) + "\r\n" + e(2) + e(5) + "\r\n" + e(3) + e(6) + "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(host, Areas(c.count)), c.bytes) << c.count;
  EXPECT_EQ(Written(host, Areas(1)).size(), 47u);
  EXPECT_EQ(Written(host, Areas(0), 1), "@CLS@\r\n");
  for (int16_t other : {0, 2, -1}) EXPECT_EQ(Written(host, Areas(0), other), "");
}

TEST(ColumnMenu, NumberAndNameFields) {
  testing::HostTree host;
  std::string n32(32, 'a'), n40 = std::string(32, 'b') + "12345678";
  struct Case {
    int16_t number;
    std::string name, bytes;
  } cases[] = {
      {7, "x", "@X0E  7 - @X0Bx" + std::string(32, ' ')},
      {42, "x", "@X0E 42 - @X0Bx" + std::string(32, ' ')},
      {120, "x", "@X0E120 - @X0Bx" + std::string(32, ' ')},
      {1, n32, "@X0E  1 - @X0B" + n32 + " "},
      {1, n32 + "c", "@X0E  1 - @X0B" + n32 + " "},
      {1, n40, "@X0E  1 - @X0B" + n40.substr(0, 32) + " "},
      {1, "", "@X0E  1 - @X0B" + std::string(33, ' ')},
      {1, "  lead", "@X0E  1 - @X0B  lead" + std::string(27, ' ')},
      {1, "in  side ", "@X0E  1 - @X0Bin  side" + std::string(25, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(host, {Area(c.number, c.name)}), c.bytes) << c.name;
}

TEST(ColumnMenu, WideRecordNumbersNarrowTheName) {
  testing::HostTree host;
  std::string name(40, 'n');
  EXPECT_EQ(Written(host, {Area(7, name), Area(12345, name)}),
            "@X0E    7 - @X0B" + std::string(30, 'n') + " " + "@X0E12345 - @X0B" + std::string(30, 'n') + " \r\n");
  EXPECT_EQ(Written(host, {Area(1000, "x")}), "@X0E1000 - @X0Bx" + std::string(31, ' '));
}

// Menus of every size up to the largest, on one thread and on several,
// against the menu made entry by entry: names of every length with
// leading, inner and high bytes, numbers of one to five digits, colour
// codes of four bytes and longer, with and without "@CLS@".
TEST(ColumnMenu, EveryMenuIsTheMenuMadeEntryByEntry) {
  testing::HostTree host;
  std::mt19937 rng(3);
  const char letters[] = "  aZ-&\x82\x99";
  for (int count : {3, 1393, 1394, 2790, 8191, 16383}) {
    for (int16_t highest : {int16_t{999}, int16_t{32766}}) {
      std::vector<FileAreaEntry> listed;
      std::vector<testing::NaiveRow> rows;
      for (int i = 0; i < count; ++i) {
        std::string name(rng() % 41, 'x');
        for (char& c : name) c = letters[rng() % (sizeof letters - 1)];
        auto number = static_cast<int16_t>(1 + rng() % static_cast<unsigned>(highest));
        listed.push_back(Area(number, name));
        rows.push_back({number, std::string(dos::TrimTrailingBlanks(name))});
      }
      for (const MenuColours& colours : {kColours, MenuColours{"@X012", "@X0FFFF"}}) {
        for (int16_t clearScreen : {0, 1}) {
          std::string want = testing::NaiveMenu(rows, colours.numberCode, colours.textCode, clearScreen);
          for (Workers* workers : kEachWay) {
            ASSERT_TRUE(Written(host, listed, clearScreen, *workers, colours) == want)
                << count << " entries, numbers to " << highest << ", " << workers->threads() << " threads";
          }
        }
      }
    }
  }
  EXPECT_EQ(host.tree().List("bbs/display"), "DIRS20.BBS");
}

// A failing write fails the menu, however it is written: the old menu
// stays and no temporary file is left; a menu far larger than the
// writer's buffer fails so in a later piece too.
TEST(ColumnMenu, AFailedWriteLeavesTheOldMenu) {
  testing::HostTree host;
  std::vector<FileAreaEntry> large;
  for (int i = 1; i <= 16000; ++i) large.push_back(Area(static_cast<int16_t>(i), "Area " + std::to_string(i * 7)));
  for (Workers* workers : kEachWay) {
    for (int64_t afterBytes : {int64_t{20}, int64_t{100000}}) {
      host.tree().Write("bbs/display/DIRS20.BBS", "old menu");
      dos::FaultyFileSystem faulty(host.fs());
      faulty.Add({dos::FaultOp::kWrite, "DIRS20", dos::kDiskFull, 0, afterBytes});
      try {
        WriteCatalogMenu(faulty, kMenu, large, kColours, 0, *workers);
        ADD_FAILURE() << "the fault was not met";
      } catch (const dos::DosError& e) {
        EXPECT_EQ(e.code(), dos::kDiskFull);
      }
      EXPECT_EQ(host.Menu("DIRS20.BBS"), "old menu");
      EXPECT_EQ(host.tree().List("bbs/display"), "DIRS20.BBS");
    }
  }
}

#if defined(__linux__)
// The host's own failure half-way (a file size limit, EFBIG) is met the
// same way on one thread and on several.
TEST(ColumnMenu, AHostFailureHalfWayLeavesTheOldMenu) {
  testing::HostTree host;
  host.tree().Write("bbs/display/DIRS20.BBS", "old menu");
  std::vector<FileAreaEntry> large;
  for (int i = 1; i <= 16000; ++i) large.push_back(Area(static_cast<int16_t>(i), "Area " + std::to_string(i * 7)));
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 300 * 1024;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int codes[2] = {};
  for (int k = 0; k < 2; ++k) {
    try {
      WriteCatalogMenu(host.fs(), kMenu, large, kColours, 1, *kEachWay[k]);
    } catch (const dos::DosError& e) {
      codes[k] = e.code();
    }
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(codes[0], 0);
  EXPECT_EQ(codes[1], codes[0]);
  EXPECT_EQ(host.Menu("DIRS20.BBS"), "old menu");
  EXPECT_EQ(host.tree().List("bbs/display"), "DIRS20.BBS");
}
#endif

TEST(ColumnMenu, AMenuReplacesALongerOneWhole) {
  testing::HostTree host;
  host.tree().Write("bbs/display/DIRS20.BBS", std::string(500, 'o'));
  EXPECT_EQ(Written(host, Areas(1)), Entry("1", "N1"));
}

}  // namespace
}  // namespace vexlor::builder
