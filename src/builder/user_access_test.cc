#include "builder/user_access.h"

#include <gtest/gtest.h>

#include "dos/error.h"
#include "host_tree.h"

namespace vexlor::builder {
namespace {

TEST(UserAccess, OutcomeTable) {
  using enum AccessRule;
  struct Case {
    int16_t level;
    uint16_t restricted, flag;
    double caller;
    bool listed;
    AccessRule rule;
  } cases[] = {
      {100, 1, 1, 10, true, kRestrictedGranted},  {5, 1, 1, 10, true, kRestrictedGranted},
      {5, 1, 0, 10, false, kRestrictedDenied},    {100, 1, 0, 10, false, kRestrictedDenied},
      {5, 1, 2, 10, true, kRestrictedByLevel},    {11, 1, 2, 10, false, kRestrictedByLevel},
      {5, 0, 0, 10, true, kLevel},                {11, 0, 1, 10, false, kLevel},
      {5, 2, 0, 10, true, kLevel},                {11, 2, 1, 10, false, kLevel},
      {10, 0, 0, 10, true, kLevel},               {10, 0, 0, 10.5, true, kLevel},
      {11, 0, 0, 10.5, false, kLevel},            {-1, 0, 0, 0, true, kLevel},
      {1, 0, 0, 0, false, kLevel},                {0, 65535, 0, 0, true, kLevel},
  };
  for (const Case& c : cases) {
    AccessDecision d = DecideAccess(c.level, c.restricted, c.flag, c.caller);
    EXPECT_EQ(IsListed(c.level, c.restricted, c.flag, c.caller), c.listed)
        << c.level << " " << c.restricted << " " << c.flag << " " << c.caller;
    EXPECT_EQ(d.listed, c.listed);
    EXPECT_EQ(d.rule, c.rule) << c.level << " " << c.restricted << " " << c.flag << " " << c.caller;
    EXPECT_EQ(d.levelAdmits, c.level <= c.caller);
  }
}

TEST(UserAccess, BlockSizeAndPositions) {
  UserBlockPositions at = LocateUserBlock(2, 3, 2);
  EXPECT_EQ(at.blockSize, 34);
  EXPECT_EQ(at.conferencePosition, 35);  // byte offset 34
  EXPECT_EQ(at.areaPosition, 65);        // byte offset 64
  EXPECT_EQ(LocateUserBlock(0, 0, 0).blockSize, 0);  // nothing to read, no failure

  EXPECT_EQ(UserBlockSize(3276, 0), 32760);
  EXPECT_EQ(UserBlockSize(0, 16383), 32766);
  // Beyond 16 bits at either end; -32768 conferences would wrap to 0 bytes.
  for (auto [nc, na] : {std::pair{3277, 0}, {0, 16384}, {3000, 2000}, {-32768, 0}, {-3277, 0}}) {
    EXPECT_THROW(UserBlockSize(static_cast<int16_t>(nc), static_cast<int16_t>(na)), dos::DosError);
  }
  for (double user : {0.0, -3.0, 1e12, std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(LocateUserBlock(user, 3, 2), dos::DosError) << user;
  }
  EXPECT_THROW(LocateUserBlock(0, 0, 5), dos::DosError);  // the move happens with nothing to read
}

TEST(UserAccess, ReadsOnlyTheCallersFlagsAndZerosPastTheEnd) {
  testing::HostTree host;
  host.WriteConferences({{}, {}, {}});
  host.WriteFileAreas({{}, {}});
  host.WriteUsers({{{9, 9, 9}, {9, 9}}, {{1, 0, 2}, {3, 4}}});
  UserBlockPositions at = LocateUserBlock(2, 3, 2);
  CallerFlags flags = ReadCallerFlags(host.fs(), "C:\\BBS\\MWORK\\USERS.SUP", at, 3, 2);
  ASSERT_EQ(flags.conferences.size(), 3u);
  EXPECT_EQ(flags.conferences[0].accessFlag(), 1);
  EXPECT_EQ(flags.conferences[1].accessFlag(), 0);
  EXPECT_EQ(flags.conferences[2].accessFlag(), 2);
  EXPECT_EQ(flags.areas[0].accessFlag, 3);
  EXPECT_EQ(flags.areas[1].accessFlag, 4);

  CallerFlags beyond = ReadCallerFlags(host.fs(), "C:\\BBS\\MWORK\\USERS.SUP", LocateUserBlock(7, 3, 2), 3, 2);
  EXPECT_EQ(beyond.conferences[2].accessFlag(), 0);
  EXPECT_EQ(beyond.areas[1].accessFlag, 0);
}

TEST(UserAccess, FileAreasFindTheirFlagsByRecordNumber) {
  std::vector<FileAreaEntry> areas(2);
  areas[0].recordNumber = 2;
  areas[0].restricted = 1;
  areas[1].recordNumber = 1;
  areas[1].restricted = 1;
  std::vector<AreaUserFlags> flags = {{0}, {1}};  // record 1 hidden, record 2 granted
  Selection s = SelectFileAreas(areas, flags, 0);
  EXPECT_EQ(s.listed, (std::vector<uint16_t>{1, 0}));
  EXPECT_EQ(s.accessibleCount, 1);
  std::vector<EntryDecision> d = DecideFileAreas(areas, flags, 0);
  EXPECT_EQ(d[0].accessFlag, 1);
  EXPECT_EQ(d[0].decision.rule, AccessRule::kRestrictedGranted);
  EXPECT_EQ(d[1].accessFlag, 0);
  EXPECT_EQ(d[1].decision.rule, AccessRule::kRestrictedDenied);
}

TEST(UserAccess, SelectAndKeepIsSelectThenKeepListed) {
  // Levels around the caller's, restricted with and without the flag, the
  // flags found by record number in a catalog out of record order.
  std::vector<FileAreaEntry> areas(8);
  const int16_t levels[] = {5, 30, 10, 11, 90, 0, 10, 40};
  const uint16_t restricted[] = {0, 1, 1, 0, 1, 2, 1, 0};
  for (size_t i = 0; i < areas.size(); ++i) {
    areas[i] = {levels[i], restricted[i], {}, static_cast<int16_t>(8 - i)};
    areas[i].name[0] = static_cast<char>('a' + i);
  }
  std::vector<AreaUserFlags> flags = {{1}, {0}, {1}, {2}, {0}, {1}, {0}, {1}};
  for (double level : {-1.0, 0.0, 10.0, 10.5, 100.0}) {
    std::vector<FileAreaEntry> expected = areas, kept = areas;
    Selection s = SelectFileAreas(expected, flags, level);
    KeepListed(s, expected);
    Selection fused = SelectAndKeepFileAreas(kept, flags, level);
    EXPECT_EQ(fused.listed, s.listed) << level;
    EXPECT_EQ(fused.accessibleCount, s.accessibleCount) << level;
    ASSERT_EQ(kept.size(), expected.size()) << level;
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].recordNumber, expected[i].recordNumber) << level;

    // Conferences: the same levels and restrictions, each flag block at its
    // conference's place, moving with it.
    std::vector<ConferenceEntry> conferences(areas.size());
    std::vector<ConferenceUserFlags> blocks(areas.size());
    for (size_t i = 0; i < areas.size(); ++i) {
      conferences[i].level = levels[i];
      conferences[i].restricted = restricted[i];
      conferences[i].recordNumber = static_cast<int16_t>(i + 1);
      blocks[i].bytes[2] = static_cast<char>(flags[i].accessFlag);
      blocks[i].bytes[9] = static_cast<char>(i + 1);
    }
    std::vector<ConferenceEntry> expectedConferences = conferences;
    std::vector<ConferenceUserFlags> expectedBlocks = blocks;
    Selection c = SelectConferences(expectedConferences, expectedBlocks, level);
    KeepListed(c, expectedConferences, expectedBlocks);
    Selection fusedConferences = SelectAndKeepConferences(conferences, blocks, level);
    EXPECT_EQ(fusedConferences.listed, c.listed) << level;
    EXPECT_EQ(fusedConferences.accessibleCount, c.accessibleCount) << level;
    ASSERT_EQ(conferences.size(), expectedConferences.size()) << level;
    ASSERT_EQ(blocks.size(), conferences.size()) << level;
    for (size_t i = 0; i < conferences.size(); ++i) {
      EXPECT_EQ(conferences[i].recordNumber, expectedConferences[i].recordNumber) << level;
      EXPECT_EQ(blocks[i].bytes[9], conferences[i].recordNumber) << level;
    }
  }
}

TEST(UserAccess, KeepListedDropsTheRestFromEveryParallelVector) {
  // Only the value 1 lists an entry.
  Selection s{{1, 0, 2, 1, 0, 1}, 3};
  std::vector<int> entries{10, 11, 12, 13, 14, 15};
  std::vector<char> alongside{'a', 'b', 'c', 'd', 'e', 'f'};
  KeepListed(s, entries, alongside);
  EXPECT_EQ(entries, (std::vector<int>{10, 13, 15}));
  EXPECT_EQ(alongside, (std::vector<char>{'a', 'd', 'f'}));
  EXPECT_EQ(s.listed, (std::vector<uint16_t>{1, 1, 1}));
  EXPECT_EQ(s.accessibleCount, 3);

  Selection none{{0, 0}, 0};
  std::vector<int> two{1, 2};
  KeepListed(none, two);
  EXPECT_TRUE(two.empty());
  EXPECT_TRUE(none.listed.empty());
}

}  // namespace
}  // namespace vexlor::builder
