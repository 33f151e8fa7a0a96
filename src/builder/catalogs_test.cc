#include "builder/catalogs.h"

#include <gtest/gtest.h>

#include <random>

#include "dos/error.h"
#include "faulty_file_system.h"
#include "host_tree.h"
#include "pages_as_said.h"

namespace vexlor::builder {
namespace {

using hostfiles::Conference;
using hostfiles::FileArea;

std::string Text(const NameField& f) { return std::string(f.data(), f.size()); }

class CatalogTest : public ::testing::Test {
 protected:
  testing::HostTree host;
  const std::string conf = "C:\\BBS\\MWORK\\MCONF.DAT";
  const std::string area = "C:\\BBS\\MWORK\\FAREA.DAT";
  // A file-area catalog is read on the calling thread alone, or in pieces
  // by several.
  Workers one{1}, several{4};
  Workers* const eachWay[2] = {&one, &several};

  std::vector<FileAreaEntry> FileAreas(Workers* workers, int16_t count, dos::FileSystem* fs = nullptr) {
    return LoadFileAreas(fs ? *fs : host.fs(), area, count, *workers);
  }
};

TEST_F(CatalogTest, CountsWholeRecordsOnly) {
  struct Case {
    size_t bytes;
    int64_t length;
    int16_t count;
  } cases[] = {{0, 256, 0}, {256, 256, 1}, {300, 256, 1}, {1279, 1280, 0}, {2560, 1280, 2}};
  for (const Case& c : cases) {
    host.tree().Write("bbs/mwork/X.DAT", std::string(c.bytes, 'x'));
    EXPECT_EQ(CountRecords(host.fs(), "C:\\BBS\\MWORK\\X.DAT", c.length), c.count) << c.bytes;
  }
  EXPECT_EQ(CountRecords(host.fs(), conf, 256), 0);  // a missing file reads as empty
  EXPECT_TRUE(LoadConferences(host.fs(), conf, 0).empty());
  EXPECT_TRUE(LoadFileAreas(host.fs(), area, 0, several).empty());
  EXPECT_FALSE(host.tree().Exists("bbs/mwork/MCONF.DAT"));
  host.tree().Write("bbs/mwork/MCONF.DAT", std::string(32767 * 256, '\0'));
  EXPECT_THROW(CountRecords(host.fs(), conf, 256), dos::DosError);
}

// Only a file that is there, and mapped, can map in large pages: the
// catalog maps so where its file says it does, and an empty one never.
TEST_F(CatalogTest, OnlyAMappedCatalogMapsInLargePages) {
  testing::PagesAsSaid large(host.fs(), true);
  EXPECT_FALSE(CatalogMapsInLargePages(host.fs(), area));
  EXPECT_FALSE(CatalogMapsInLargePages(large, area));
  host.tree().Write("bbs/mwork/FAREA.DAT", std::string(4 * 1280, '\0'));
  EXPECT_FALSE(CatalogMapsInLargePages(host.fs(), area));
  EXPECT_TRUE(CatalogMapsInLargePages(large, area));
  EXPECT_FALSE(host.tree().Exists("bbs/mwork/MCONF.DAT"));
}

TEST_F(CatalogTest, DecodesFieldsAndTheTextRule) {
  std::string record = hostfiles::ConferenceRecord({-1, 1, "Chat", "AlphaNet"});
  std::string stale("Chat\0An old long name", 21);  // bytes after the NUL never count
  record.replace(20, stale.size(), stale);
  host.tree().Write("bbs/mwork/MCONF.DAT", record + hostfiles::ConferenceRecord({5, 2, std::string(40, 'N'), ""}));
  auto entries = LoadConferences(host.fs(), conf, 2);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].recordNumber, 1);
  EXPECT_EQ(entries[0].level, -1);
  EXPECT_EQ(entries[0].restricted, 1);
  EXPECT_EQ(Text(entries[0].name), "Chat" + std::string(37, ' '));
  EXPECT_EQ(Text(entries[0].network), "AlphaNet" + std::string(33, ' '));
  EXPECT_EQ(entries[1].recordNumber, 2);
  EXPECT_EQ(Text(entries[1].name), std::string(40, 'N') + " ");
  EXPECT_EQ(Text(entries[1].network), std::string(41, ' '));
  for (Workers* way : eachWay) {
    std::string fa = hostfiles::FileAreaRecord({7, 1, "Uploads"});
    fa[2] = '\x55';  // bytes 2-3 are not part of the level
    host.tree().Write("bbs/mwork/FAREA.DAT", fa);
    auto areas = FileAreas(way, 1);
    EXPECT_EQ(areas[0].level, 7);
    EXPECT_EQ(areas[0].restricted, 1);
    EXPECT_EQ(areas[0].recordNumber, 1);
    EXPECT_EQ(Text(areas[0].name).substr(0, 8), "Uploads ");
  }
}

TEST_F(CatalogTest, ANameWithoutNulIsMalformed) {
  for (std::string record : {hostfiles::ConferenceRecord({0, 0, std::string(41, 'x'), ""}),
                             hostfiles::ConferenceRecord({0, 0, "ok", std::string(45, 'y')})}) {
    host.tree().Write("bbs/mwork/MCONF.DAT", record);
    EXPECT_THROW(LoadConferences(host.fs(), conf, 1), dos::DosError);
  }
  host.tree().Write("bbs/mwork/FAREA.DAT", hostfiles::FileAreaRecord({0, 0, std::string(41, 'z')}));
  EXPECT_THROW(LoadFileAreas(host.fs(), area, 1, one), dos::DosError);
}

// The largest catalog, read either way: the entries come in record order,
// and of several malformed records the first is the one named, as a
// reading in order meets it, wherever the pieces of the file fall.
TEST_F(CatalogTest, ALongCatalogLoadsInOrderAndNamesItsFirstBadRecord) {
  std::vector<FileArea> areas;
  for (int i = 1; i <= 16383; ++i) areas.push_back({static_cast<int16_t>(i % 7), 0, "Area " + std::to_string(i)});
  std::string file = hostfiles::FileAreaFile(areas);
  host.tree().Write("bbs/mwork/FAREA.DAT", file);
  for (Workers* way : eachWay) {
    auto loaded = FileAreas(way, 16383);
    ASSERT_EQ(loaded.size(), 16383u);
    for (int i = 1; i <= 16383; ++i) {
      ASSERT_EQ(loaded[i - 1].recordNumber, i);
      ASSERT_EQ(loaded[i - 1].level, i % 7);
      ASSERT_EQ(Text(loaded[i - 1].name).substr(0, 5 + std::to_string(i).size() + 1),
                "Area " + std::to_string(i) + " ");
    }
  }
  // 9001 and 9000 share a piece of the file, 15000 lies in another.
  for (int bad : {15000, 9001, 9000}) file.replace((bad - 1) * kFileAreaRecordLength + 6, 41, std::string(41, 'z'));
  host.tree().Write("bbs/mwork/FAREA.DAT", file);
  for (Workers* way : eachWay) {
    for (int round = 0; round < 20; ++round) {
      try {
        FileAreas(way, 16383);
        FAIL() << "the bad records were not seen";
      } catch (const dos::DosError& e) {
        ASSERT_NE(dos::DescribeFailure(e).find("record 9000:"), std::string::npos) << dos::DescribeFailure(e);
      }
    }
  }
}

// The text rule at every position of the first NUL, with any bytes around
// it (high bytes, more NULs later, the bytes of the next field): record k
// of each file has its first NUL at k - 1.
TEST_F(CatalogTest, TheTextRuleAtEveryNulPosition) {
  std::mt19937 rng(5);
  // A record of random bytes whose name fields (at `offsets`) have their
  // first NUL at `nul` (41: none).
  auto makeRecord = [&](size_t length, std::initializer_list<size_t> offsets, int nul) {
    std::string record(length, '\0');
    for (char& c : record) c = static_cast<char>(rng() % 4 == 0 ? 0 : 1 + rng() % 255);
    for (size_t offset : offsets) {
      for (int k = 0; k < nul; ++k) {
        if (record[offset + static_cast<size_t>(k)] == '\0') record[offset + static_cast<size_t>(k)] = 'x';
      }
      if (nul < 41) record[offset + static_cast<size_t>(nul)] = '\0';
      if (nul == 41) {
        for (size_t k = 0; k < 41; ++k) record[offset + k] |= 1;
      }
    }
    return record;
  };
  auto expected = [](const std::string& record, size_t offset, int nul) {
    std::string text = record.substr(offset, static_cast<size_t>(nul));
    return text + std::string(41 - text.size(), ' ');
  };
  for (int round = 0; round < 20; ++round) {
    std::string areaFile, conferenceFile;
    for (int nul = 0; nul <= 40; ++nul) {
      areaFile += makeRecord(1280, {6}, nul);
      conferenceFile += makeRecord(256, {20, 61}, nul);
    }
    host.tree().Write("bbs/mwork/FAREA.DAT", areaFile);
    host.tree().Write("bbs/mwork/MCONF.DAT", conferenceFile);
    auto areas = LoadFileAreas(host.fs(), area, 41, one);
    auto conferences = LoadConferences(host.fs(), conf, 41);
    for (int nul = 0; nul <= 40; ++nul) {
      auto at = static_cast<size_t>(nul);
      EXPECT_EQ(Text(areas[at].name), expected(areaFile.substr(at * 1280, 1280), 6, nul)) << nul;
      std::string record = conferenceFile.substr(at * 256, 256);
      EXPECT_EQ(Text(conferences[at].name), expected(record, 20, nul)) << nul;
      EXPECT_EQ(Text(conferences[at].network), expected(record, 61, nul)) << nul;
    }
    host.tree().Write("bbs/mwork/FAREA.DAT", makeRecord(1280, {6}, 41));
    host.tree().Write("bbs/mwork/MCONF.DAT", makeRecord(256, {20, 61}, 41));
    EXPECT_THROW(LoadFileAreas(host.fs(), area, 1, one), dos::DosError);
    EXPECT_THROW(LoadConferences(host.fs(), conf, 1), dos::DosError);
  }
}

TEST_F(CatalogTest, AFileThatShrankGivesZeroFilledEntries) {
  for (Workers* way : eachWay) {
    host.WriteFileAreas({{3, 0, "One"}, {4, 1, "Two"}, {5, 0, "Three"}});
    dos::FaultyFileSystem faulty(host.fs());
    faulty.OnOpen("FAREA", 2, [&] {
      host.tree().Write("bbs/mwork/FAREA.DAT", hostfiles::FileAreaRecord({3, 0, "One"}));
    });
    int16_t count = CountRecords(faulty, area, kFileAreaRecordLength);
    auto areas = FileAreas(way, count, &faulty);
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_EQ(Text(areas[0].name).substr(0, 4), "One ");
    for (int i : {1, 2}) {
      EXPECT_EQ(areas[i].level, 0);
      EXPECT_EQ(areas[i].restricted, 0);
      EXPECT_EQ(Text(areas[i].name), std::string(41, ' '));
      EXPECT_EQ(areas[i].recordNumber, i + 1);
    }
  }
}

}  // namespace
}  // namespace vexlor::builder
