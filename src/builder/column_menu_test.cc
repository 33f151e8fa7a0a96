#include "builder/column_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#if defined(__linux__)
#include <sys/resource.h>

#include <csignal>
#endif

#include "dos/error.h"
#include "dos/faulty_file_system.h"
#include "dos/parallel_work.h"
#include "dos/text_field.h"
#include "host_tree.h"

namespace vexlor::builder {
namespace {

using testing::MenuEntry;

const MenuColours kColours{"@X0E", "@X0B"};

std::string Entry(const std::string& number, const std::string& name) {
  return MenuEntry("@X0E", number, "@X0B", name);
}

MenuTable Rows(int count) {
  static const std::string names[] = {"N1", "N2", "N3", "N4", "N5", "N6"};
  MenuTable t;
  for (int i = 1; i <= count; ++i) t.push_back({std::to_string(i), names[i - 1]});
  return t;
}

TEST(ColumnMenu, WorkedExample) {
  MenuTable table = {{"2", "Games"}, {"5", "Local Events"}, {"1", "Main Board"}};
  std::string menu = FormatColumnMenu(table, kColours, 1);
  std::string expected = "@CLS@\r\n"
                         "@X0E  2 - @X0BGames" + std::string(28, ' ') +
                         "@X0E  1 - @X0BMain Board" + std::string(23, ' ') + "\r\n"
                         "@X0E  5 - @X0BLocal Events" + std::string(21, ' ');
  EXPECT_EQ(menu, expected);
  EXPECT_EQ(menu.size(), 150u);
}

TEST(ColumnMenu, LeftColumnFirstAndLineEndsOnlyAfterRightEntries) {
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
  for (const Case& c : cases) EXPECT_EQ(FormatColumnMenu(Rows(c.count), kColours, 0), c.bytes) << c.count;
  EXPECT_EQ(FormatColumnMenu(Rows(1), kColours, 0).size(), 47u);
  EXPECT_EQ(FormatColumnMenu(Rows(0), kColours, 1), "@CLS@\r\n");
  for (int16_t other : {0, 2, -1}) EXPECT_EQ(FormatColumnMenu(Rows(0), kColours, other), "");
}

TEST(ColumnMenu, NumberAndNameFields) {
  std::string n32(32, 'a'), n40 = std::string(32, 'b') + "12345678";
  struct Case {
    std::string number, name, bytes;
  } cases[] = {
      {"7", "x", "@X0E  7 - @X0Bx" + std::string(32, ' ')},
      {"42", "x", "@X0E 42 - @X0Bx" + std::string(32, ' ')},
      {"120", "x", "@X0E120 - @X0Bx" + std::string(32, ' ')},
      {"1", n32, "@X0E  1 - @X0B" + n32 + " "},
      {"1", n32 + "c", "@X0E  1 - @X0B" + n32 + " "},
      {"1", n40, "@X0E  1 - @X0B" + n40.substr(0, 32) + " "},
      {"1", "", "@X0E  1 - @X0B" + std::string(33, ' ')},
      {"1", "  lead", "@X0E  1 - @X0B  lead" + std::string(27, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatColumnMenu({{c.number, c.name}}, kColours, 0), c.bytes) << c.name;
}

TEST(ColumnMenu, WideRecordNumbersNarrowTheName) {
  std::string name(40, 'n');
  MenuTable table = {{"7", name}, {"12345", name}};
  std::string menu = FormatColumnMenu(table, kColours, 0);
  EXPECT_EQ(menu, "@X0E    7 - @X0B" + std::string(30, 'n') + " " + "@X0E12345 - @X0B" + std::string(30, 'n') +
                      " \r\n");
  EXPECT_EQ(FormatColumnMenu({{"1000", "x"}}, kColours, 0), "@X0E1000 - @X0Bx" + std::string(31, ' '));
}

TEST(ColumnMenu, TableHoldsListedEntriesInCatalogOrder) {
  std::vector<FileAreaEntry> areas(3);
  std::string names[] = {"  Lead  ", "Two", "Three"};
  for (int i = 0; i < 3; ++i) {
    std::string padded = dos::PadField(names[i], kNameWidth);
    std::copy(padded.begin(), padded.end(), areas[i].name.begin());
    areas[i].recordNumber = static_cast<int16_t>(10 * (i + 1));
  }
  Selection s{{1, 0, 1}, 2};
  MenuTable t = BuildMenuTable(areas, s);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].numberText, "10");
  EXPECT_EQ(t[0].nameText, "  Lead");
  EXPECT_EQ(t[1].numberText, "30");
}

TEST(ColumnMenu, CatalogMenuIsTheMenuOfItsTable) {
  // Written straight from the catalog, the menu has the bytes of the table
  // of its listed entries: some listed or all, numbers up to five digits,
  // names with leading blanks, of 29 to 32 characters and longer, and
  // empty; and numbers of six characters, which narrow the name most.
  std::vector<ConferenceEntry> catalog(9);
  const std::string names[] = {"  Lead", std::string(32, 'a'), std::string(40, 'b'), "", "x\x82y", "Games  ",
                               std::string(29, 'z') + "yx", std::string(15, ' ') + "c", std::string(24, ' ') + "d e"};
  for (const auto& numbers : {std::vector<int16_t>{1, 42, 999, 1000, 32766, 7, 120, 8, 9},
                              std::vector<int16_t>{1, 42, -32768, 1000, 32766, 7, 120, 8, -9}}) {
    for (size_t i = 0; i < catalog.size(); ++i) {
      std::string padded = dos::PadField(names[i], kNameWidth);
      std::copy(padded.begin(), padded.end(), catalog[i].name.begin());
      catalog[i].recordNumber = numbers[i];
    }
    testing::HostTree host;
    for (Selection s : {Selection{{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9}, Selection{{0, 1, 1, 0, 0, 1, 1, 0, 1}, 5},
                        Selection{{1, 1, 1, 0, 0, 0, 1, 1, 0}, 5}, Selection{{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0}}) {
      for (int16_t clearScreen : {0, 1}) {
        WriteCatalogMenu(host.fs(), "C:\\BBS\\DISPLAY\\MSG20.BBS", catalog, s, kColours, clearScreen);
        EXPECT_EQ(host.Menu("MSG20.BBS"), FormatColumnMenu(BuildMenuTable(catalog, s), kColours, clearScreen))
            << s.accessibleCount << " listed, clear screen " << clearScreen << ", lowest number " << numbers[2];
      }
    }
  }
}

// A menu of many pieces is formatted and written by the worker threads,
// each piece at its place: the file must be the menu's bytes all the same,
// with a last row of one entry or two, and with or without "@CLS@".
TEST(ColumnMenu, AMenuOfManyPiecesWrittenByTheThreadsHasTheMenusBytes) {
  dos::StartWorkers();  // as a run with a large catalog has
  testing::HostTree host;
  for (int count : {16383, 16382}) {
    std::vector<FileAreaEntry> catalog(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      std::string padded = dos::PadField((i % 3 ? "  Uploads - " : "Games - ") + std::to_string(i * 7919 % 100003), kNameWidth);
      std::copy(padded.begin(), padded.end(), catalog[static_cast<size_t>(i)].name.begin());
      catalog[static_cast<size_t>(i)].recordNumber = static_cast<int16_t>(count - i);
    }
    Selection all{std::vector<uint16_t>(catalog.size(), 1), static_cast<int16_t>(count)};
    Selection some = all;
    for (size_t i = 0; i < some.listed.size(); i += 5) some.listed[i] = 0;
    some.accessibleCount = static_cast<int16_t>(count - (count + 4) / 5);
    for (const Selection& s : {all, some}) {
      for (int16_t clearScreen : {0, 1}) {
        WriteCatalogMenu(host.fs(), "C:\\BBS\\DISPLAY\\DIRS20.BBS", catalog, s, kColours, clearScreen);
        const std::string want = FormatColumnMenu(BuildMenuTable(catalog, s), kColours, clearScreen);
        ASSERT_GT(want.size(), 6u * 64 * 1024);
        EXPECT_TRUE(host.Menu("DIRS20.BBS") == want) << count << " areas, " << s.accessibleCount << " listed";
      }
    }
  }
  EXPECT_EQ(host.tree().List("bbs/display"), "DIRS20.BBS");
}

// Passes files through and records where each write of a replacement went.
class WriteRecordingFileSystem : public dos::FileSystem {
 public:
  explicit WriteRecordingFileSystem(dos::FileSystem& inner) : inner_(inner) {}
  struct Piece {
    int64_t offset;
    size_t size;
  };
  std::vector<Piece> pieces;  // in the order they were written

  std::unique_ptr<dos::InputFile> OpenText(const std::string& p) override { return inner_.OpenText(p); }
  std::unique_ptr<dos::InputFile> OpenShared(const std::string& p) override { return inner_.OpenShared(p); }
  std::unique_ptr<dos::OutputFile> OpenForWrite(const std::string& p) override { return inner_.OpenForWrite(p); }
  std::unique_ptr<dos::OutputFile> CreateReplacement(const std::string& p) override {
    return std::make_unique<File>(*this, inner_.CreateReplacement(p));
  }
  bool IsRegularFile(const std::string& p) override { return inner_.IsRegularFile(p); }
  bool IsDirectory(const std::string& p) override { return inner_.IsDirectory(p); }
  std::string HostPathOf(const std::string& p) override { return inner_.HostPathOf(p); }

 private:
  class File : public dos::OutputFile {
   public:
    File(WriteRecordingFileSystem& fs, std::unique_ptr<dos::OutputFile> inner) : fs_(fs), inner_(std::move(inner)) {}
    void Write(std::string_view bytes) override {
      Record(written_, bytes.size());
      inner_->Write(bytes);
      written_ += static_cast<int64_t>(bytes.size());
    }
    bool WritesAtPositions() const override { return inner_->WritesAtPositions(); }
    void WriteAt(int64_t offset, std::string_view bytes) override {
      Record(offset, bytes.size());
      inner_->WriteAt(offset, bytes);
    }
    void Commit() override { inner_->Commit(); }

   private:
    void Record(int64_t offset, size_t size) {
      std::lock_guard<std::mutex> lock(fs_.mutex_);
      fs_.pieces.push_back({offset, size});
    }
    WriteRecordingFileSystem& fs_;
    std::unique_ptr<dos::OutputFile> inner_;
    int64_t written_ = 0;
  };
  dos::FileSystem& inner_;
  std::mutex mutex_;
};

// A menu is written in pieces that start at multiples of 64 KiB, whether in
// order or by the threads, so a new file's pages are filled whole; rows that
// straddle two pieces are cut between them. Menus of one piece, of a few
// (written in order) and of many (by the threads); with and without
// "@CLS@"; a last row of one entry or two.
TEST(ColumnMenu, PiecesStartAtWholePagesAndTogetherAreTheMenu) {
  dos::StartWorkers();  // as a run with a large catalog has
  constexpr int64_t kPiece = 64 * 1024;
  testing::HostTree host;
  for (int count : {7, 1201, 3000, 3001, 16383}) {
    std::vector<FileAreaEntry> catalog(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      std::string padded = dos::PadField("Area " + std::to_string(i * 7919 % 100003), kNameWidth);
      std::copy(padded.begin(), padded.end(), catalog[static_cast<size_t>(i)].name.begin());
      catalog[static_cast<size_t>(i)].recordNumber = static_cast<int16_t>(i + 1);
    }
    Selection all{std::vector<uint16_t>(catalog.size(), 1), static_cast<int16_t>(count)};
    for (int16_t clearScreen : {0, 1}) {
      WriteRecordingFileSystem fs(host.fs());
      WriteCatalogMenu(fs, "C:\\BBS\\DISPLAY\\DIRS20.BBS", catalog, all, kColours, clearScreen);
      const std::string want = FormatColumnMenu(BuildMenuTable(catalog, all), kColours, clearScreen);
      EXPECT_TRUE(host.Menu("DIRS20.BBS") == want) << count << " areas, clear screen " << clearScreen;
      auto pieces = fs.pieces;
      std::sort(pieces.begin(), pieces.end(), [](auto& a, auto& b) { return a.offset < b.offset; });
      ASSERT_EQ(pieces.size(), static_cast<size_t>((static_cast<int64_t>(want.size()) + kPiece - 1) / kPiece))
          << count << " areas";
      for (size_t k = 0; k < pieces.size(); ++k) {
        EXPECT_EQ(pieces[k].offset, static_cast<int64_t>(k) * kPiece) << count << " areas, piece " << k;
        size_t size = k + 1 < pieces.size() ? kPiece : want.size() - k * kPiece;
        EXPECT_EQ(pieces[k].size, size) << count << " areas, piece " << k;
      }
    }
  }
}

#if defined(__linux__)
// A piece that cannot be written fails the menu as a failing write in order
// does: the same code, the old menu kept, no temporary file left.
TEST(ColumnMenu, APieceThatCannotBeWrittenLeavesTheOldMenu) {
  dos::StartWorkers();  // the pieces written by the threads
  testing::HostTree host;
  host.tree().Write("bbs/display/DIRS20.BBS", "old menu");
  MenuTable large;
  std::vector<std::string> names;
  for (int i = 1; i <= 16000; ++i) names.push_back("Area " + std::to_string(i * 7));
  for (int i = 1; i <= 16000; ++i) large.push_back({std::to_string(i), names[static_cast<size_t>(i - 1)]});
  // Files may grow to 300 KB: later pieces fail with EFBIG.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 300 * 1024;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int shared = 0, inOrder = 0;
  try {
    WriteColumnMenu(host.fs(), "C:\\BBS\\DISPLAY\\DIRS20.BBS", large, kColours, 1);
  } catch (const dos::DosError& e) {
    shared = e.code();
  }
  dos::FaultyFileSystem inOrderFs(host.fs());  // its files write in order only
  try {
    WriteColumnMenu(inOrderFs, "C:\\BBS\\DISPLAY\\DIRS20.BBS", large, kColours, 1);
  } catch (const dos::DosError& e) {
    inOrder = e.code();
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(shared, 0);
  EXPECT_EQ(shared, inOrder);
  EXPECT_EQ(host.Menu("DIRS20.BBS"), "old menu");
  EXPECT_EQ(host.tree().List("bbs/display"), "DIRS20.BBS");
}
#endif

TEST(ColumnMenu, FilePathAndBadLevelTexts) {
  EXPECT_EQ(MenuFilePath("C:\\BBS\\DISPLAY", "\\MSG", "20"), "C:\\BBS\\DISPLAY\\MSG20.BBS");
  EXPECT_EQ(MenuFilePath("C:\\D", "\\DIRS", " 1 0"), "C:\\D\\DIRS 1 0.BBS");
  EXPECT_EQ(MenuFilePath("C:\\D", "\\DIRS", ""), "C:\\D\\DIRS.BBS");
  for (std::string bad : {"..\\x", "a/b", "C:", "*", "?", "<", ">", "|", "\"", "\t", "\x1b"}) {
    try {
      MenuFilePath("C:\\D", "\\MSG", bad);
      ADD_FAILURE() << bad;
    } catch (const dos::DosError& e) {
      EXPECT_EQ(e.code(), dos::kBadFileName);
    }
  }
}

TEST(ColumnMenu, WriteReplacesWholeOrLeavesTheOldMenu) {
  testing::HostTree host;
  host.tree().Write("bbs/display/MSG20.BBS", std::string(500, 'o'));
  WriteColumnMenu(host.fs(), "C:\\BBS\\DISPLAY\\MSG20.BBS", Rows(1), kColours, 0);
  EXPECT_EQ(host.Menu("MSG20.BBS"), Entry("1", "N1"));

  dos::FaultyFileSystem faulty(host.fs());
  faulty.Add({dos::FaultOp::kWrite, "MSG20", dos::kDiskFull, 0, 20});
  EXPECT_THROW(WriteColumnMenu(faulty, "C:\\BBS\\DISPLAY\\MSG20.BBS", Rows(6), kColours, 0), dos::DosError);
  EXPECT_EQ(host.Menu("MSG20.BBS"), Entry("1", "N1"));
  EXPECT_EQ(host.tree().List("bbs/display"), "MSG20.BBS");

  // A menu far larger than the writer's buffer arrives whole, and a write
  // failing in a later piece still leaves the old menu.
  std::vector<std::string> names;
  for (int i = 1; i <= 3001; ++i) names.push_back("Area " + std::to_string(i * 7));
  MenuTable large;
  for (int i = 1; i <= 3001; ++i) large.push_back({std::to_string(i), names[static_cast<size_t>(i - 1)]});
  WriteColumnMenu(host.fs(), "C:\\BBS\\DISPLAY\\DIRS20.BBS", large, kColours, 1);
  const std::string whole = FormatColumnMenu(large, kColours, 1);
  ASSERT_GT(whole.size(), 100000u);
  EXPECT_TRUE(host.Menu("DIRS20.BBS") == whole);
  faulty.Add({dos::FaultOp::kWrite, "DIRS20", dos::kDiskFull, 0, 100000});
  EXPECT_THROW(WriteColumnMenu(faulty, "C:\\BBS\\DISPLAY\\DIRS20.BBS", large, kColours, 0), dos::DosError);
  EXPECT_TRUE(host.Menu("DIRS20.BBS") == whole);
  EXPECT_EQ(host.tree().List("bbs/display"), "DIRS20.BBS MSG20.BBS");
}

}  // namespace
}  // namespace vexlor::builder
