/*
 * Checks who sees which conference or file area, from the bare decision, through the arithmetic
 * that places a caller's block in the user file, to reading the flags and filtering whole
 * catalogs. The early tests compare against literal values. The last one takes its expected lists
 * from IsListed, so it relies on the outcome table having pinned that function first. Tests that
 * read flags write their own small user file through a HostTree.
 */
#include "builder/user_access.h"

#include <gtest/gtest.h>

#include "dos/error.h"
#include "host_tree.h"

namespace vexlor::builder {
namespace {

TEST(UserAccess, OutcomeTable) {
  using enum AccessRule;
  // Only restricted 1 gives the flag a say: flag 1 lists the entry even at level 100 for caller
  // 10, and flag 0 hides it even at level 5. With another flag, or with restricted 0, 2 or 65535,
  // the level decides, and a level equal to the caller's is enough.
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
    // Holds also where the level is overruled: the row with level 100, restricted 1 and flag 1 is
    // listed although levelAdmits is false.
    EXPECT_EQ(d.levelAdmits, c.level <= c.caller);
  }
}

TEST(UserAccess, BlockSizeAndPositions) {
  // Three conferences of 10 bytes and two areas of 2 make a block of 34. User 2 follows one whole
  // block, and the areas follow the 30 conference bytes, at 34 + 30 = 64. Positions count from 1.
  UserBlockPositions at = LocateUserBlock(2, 3, 2);
  EXPECT_EQ(at.blockSize, 34);
  EXPECT_EQ(at.conferencePosition, 35);  // byte offset 34
  EXPECT_EQ(at.areaPosition, 65);        // byte offset 64
  EXPECT_EQ(LocateUserBlock(0, 0, 0).blockSize, 0);  // nothing to read, no failure

  // The largest counts of one kind that fit a signed 16-bit size: one more conference makes 32770,
  // one more area 32768.
  EXPECT_EQ(UserBlockSize(3276, 0), 32760);
  EXPECT_EQ(UserBlockSize(0, 16383), 32766);
  // Beyond 16 bits at either end; -32768 conferences would wrap to 0 bytes.
  for (auto [nc, na] : {std::pair{3277, 0}, {0, 16384}, {3000, 2000}, {-32768, 0}, {-3277, 0}}) {
    // With 3000 and 2000 each part fits alone, but 30000 + 4000 does not, so the sum has to be
    // checked too.
    EXPECT_THROW(UserBlockSize(static_cast<int16_t>(nc), static_cast<int16_t>(na)), dos::DosError);
  }
  // Users 0 and -3 would start before the file's first byte, 0 at offset -34; the other two lie
  // far beyond its reach.
  for (double user : {0.0, -3.0, 1e12, std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(LocateUserBlock(user, 3, 2), dos::DosError) << user;
  }
  EXPECT_THROW(LocateUserBlock(0, 0, 5), dos::DosError);  // the move happens with nothing to read
}

TEST(UserAccess, ReadsOnlyTheCallersFlagsAndZerosPastTheEnd) {
  testing::HostTree host;
  host.WriteConferences({{}, {}, {}});
  host.WriteFileAreas({{}, {}});
  // User 1 holds nothing but nines, so a read from the wrong block shows at once.
  host.WriteUsers({{{9, 9, 9}, {9, 9}}, {{1, 0, 2}, {3, 4}}});
  UserBlockPositions at = LocateUserBlock(2, 3, 2);
  CallerFlags flags = ReadCallerFlags(host.fs(), "C:\\BBS\\MWORK\\USERS.SUP", at, 3, 2);
  ASSERT_EQ(flags.conferences.size(), 3u);
  EXPECT_EQ(flags.conferences[0].accessFlag(), 1);
  EXPECT_EQ(flags.conferences[1].accessFlag(), 0);
  EXPECT_EQ(flags.conferences[2].accessFlag(), 2);
  EXPECT_EQ(flags.areas[0].accessFlag, 3);
  EXPECT_EQ(flags.areas[1].accessFlag, 4);

  // User 7 would start at offset 6 * 34 = 204, beyond the two users written.
  CallerFlags beyond = ReadCallerFlags(host.fs(), "C:\\BBS\\MWORK\\USERS.SUP", LocateUserBlock(7, 3, 2), 3, 2);
  EXPECT_EQ(beyond.conferences[2].accessFlag(), 0);
  EXPECT_EQ(beyond.areas[1].accessFlag, 0);
}

// A flag is a little-endian word: its high byte counts. 256 is neither 0
// nor 1, so a restricted entry with it is left to its level, not denied.
TEST(UserAccess, FlagsAreWholeWordsAndTheirHighByteCounts) {
  testing::HostTree host;
  host.WriteConferences({{}, {}});
  host.WriteFileAreas({{}, {}, {}});
  // Read by their low bytes alone, 256 would pass for 0 and 257 for 1. 0x8000 also shows that the
  // word is unsigned.
  host.WriteUsers({{{256, 257}, {256, 257, 0x8000}}});
  CallerFlags flags = ReadCallerFlags(host.fs(), "C:\\BBS\\MWORK\\USERS.SUP", LocateUserBlock(1, 2, 3), 2, 3);
  EXPECT_EQ(flags.conferences[0].accessFlag(), 256);
  EXPECT_EQ(flags.conferences[1].accessFlag(), 257);
  EXPECT_EQ(flags.areas[0].accessFlag, 256);
  EXPECT_EQ(flags.areas[1].accessFlag, 257);
  EXPECT_EQ(flags.areas[2].accessFlag, 0x8000);

  std::vector<FileAreaEntry> areas(3);
  std::vector<ConferenceEntry> conferences(2);
  // Record numbers count from 1, vector indexes from 0.
  for (int16_t r = 1; r <= 3; ++r) areas[r - 1] = {5, 1, {}, r};
  for (int16_t r = 1; r <= 2; ++r) {
    conferences[r - 1].level = 5;
    conferences[r - 1].restricted = 1;
    conferences[r - 1].recordNumber = r;
  }
  for (const std::vector<EntryDecision>& decided :
       {DecideFileAreas(areas, flags.areas, 10), DecideConferences(conferences, flags.conferences, 10)}) {
    for (const EntryDecision& d : decided) {
      EXPECT_EQ(d.decision.rule, AccessRule::kRestrictedByLevel) << d.accessFlag;
      EXPECT_TRUE(d.decision.listed) << d.accessFlag;
    }
  }
  KeepListedFileAreas(areas, flags.areas, 10);
  EXPECT_EQ(areas.size(), 3u);
  // A flag of 257 cut to its low byte would grant its area and make this count 1.
  EXPECT_EQ(CountListedFileAreas(areas, flags.areas, 4), 0u);  // above the caller's level: by level, left out
}

TEST(UserAccess, EntriesFindTheirFlagsByRecordNumber) {
  std::vector<FileAreaEntry> areas(2);
  std::vector<ConferenceEntry> conferences(2);
  for (size_t i = 0; i < 2; ++i) {
    // The first entry gets record 2 and the second record 1, so a lookup by position would swap
    // the two outcomes expected below.
    areas[i].recordNumber = conferences[i].recordNumber = static_cast<int16_t>(2 - i);
    areas[i].restricted = conferences[i].restricted = 1;
  }
  std::vector<AreaUserFlags> flags = {{0}, {1}};  // record 1 hidden, record 2 granted
  std::vector<ConferenceUserFlags> blocks(2);
  // The low byte of a conference's access flag is at offset 2 of its bytes.
  blocks[1].bytes[2] = 1;
  for (const std::vector<EntryDecision>& d :
       {DecideFileAreas(areas, flags, 0), DecideConferences(conferences, blocks, 0)}) {
    EXPECT_EQ(d[0].accessFlag, 1);
    EXPECT_EQ(d[0].decision.rule, AccessRule::kRestrictedGranted);
    EXPECT_EQ(d[1].accessFlag, 0);
    EXPECT_EQ(d[1].decision.rule, AccessRule::kRestrictedDenied);
  }
}

// What is kept is what the outcome table lists, in catalog order, each
// entry finding its flag through its record number: levels around the
// caller's, restricted with and without the flag, in a catalog out of
// record order.
TEST(UserAccess, KeepListedKeepsWhatTheTableListsInOrder) {
  // For caller 10 the kept records are 8 (level 5), 6 (granted) and 3 (level 0, since restricted 2
  // leaves it to the level). Records 7 and 2 are denied by flag 0, while 5, 4 and 1 are above the
  // level. For caller -1 only the granted record 6 stays.
  const int16_t levels[] = {5, 30, 10, 11, 90, 0, 10, 40};
  const uint16_t restricted[] = {0, 1, 1, 0, 1, 2, 1, 0};
  const uint16_t flagOfRecord[] = {1, 0, 1, 2, 0, 1, 0, 1};
  std::vector<FileAreaEntry> areas(8);
  std::vector<ConferenceEntry> conferences(8);
  for (size_t i = 0; i < 8; ++i) {
    auto record = static_cast<int16_t>(8 - i);
    areas[i] = {levels[i], restricted[i], {}, record};
    conferences[i].level = levels[i];
    conferences[i].restricted = restricted[i];
    conferences[i].recordNumber = record;
  }
  std::vector<AreaUserFlags> areaFlags;
  std::vector<ConferenceUserFlags> conferenceFlags(8);
  for (size_t r = 0; r < 8; ++r) {
    areaFlags.push_back({flagOfRecord[r]});
    // One byte is enough here, as no flag in the table exceeds 2; the high byte stays zero.
    conferenceFlags[r].bytes[2] = static_cast<char>(flagOfRecord[r]);
  }
  for (double level : {-1.0, 0.0, 10.0, 10.5, 100.0}) {
    std::vector<int16_t> expected;
    for (size_t i = 0; i < 8; ++i) {
      uint16_t flag = flagOfRecord[static_cast<size_t>(areas[i].recordNumber - 1)];
      if (IsListed(levels[i], restricted[i], flag, level)) expected.push_back(areas[i].recordNumber);
    }
    // Filtering shrinks the vector it is given, so each level starts from a fresh copy of the full
    // catalog.
    std::vector<FileAreaEntry> keptAreas = areas;
    std::vector<ConferenceEntry> keptConferences = conferences;
    KeepListedFileAreas(keptAreas, areaFlags, level);
    KeepListedConferences(keptConferences, conferenceFlags, level);
    std::vector<int16_t> gotAreas, gotConferences;
    for (const FileAreaEntry& e : keptAreas) gotAreas.push_back(e.recordNumber);
    for (const ConferenceEntry& e : keptConferences) gotConferences.push_back(e.recordNumber);
    EXPECT_EQ(gotAreas, expected) << level;
    EXPECT_EQ(gotConferences, expected) << level;
  }
}

}  // namespace
}  // namespace vexlor::builder
