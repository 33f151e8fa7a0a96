/*
 * Checks the writers against layouts spelled out here as plain numbers instead of the header's
 * constants, so a changed offset or size makes a test fail. WordAt reads words back without using
 * the writer's code, and ZeroOutside shows that no other byte was touched. The later tests cover
 * joined files, missing flags, line ends and the listing rule.
 */
#include "hostfiles/hostfiles.h"

#include <gtest/gtest.h>

namespace vexlor::hostfiles {
namespace {

// The unsigned char casts matter where char is signed: a byte FF would widen to -1 and spoil the
// other half of the word.
uint16_t WordAt(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                               static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// Every byte outside the given [begin, end) ranges is zero.
bool ZeroOutside(const std::string& bytes, std::vector<std::pair<size_t, size_t>> fields) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    bool inField = false;
    for (auto [begin, end] : fields) inField |= i >= begin && i < end;
    if (!inField && bytes[i] != '\0') return false;
  }
  return true;
}

TEST(HostFilesTest, ConferenceRecordLayout) {
  std::string r = ConferenceRecord({-1, 1, "Games", "QuarelNet"});
  ASSERT_EQ(r.size(), 256u);
  EXPECT_EQ(WordAt(r, 0), 0xFFFF);
  EXPECT_EQ(WordAt(r, 10), 1);
  // The explicit length 6 keeps the NUL in the expected string; without it the text would end at
  // the 's'.
  EXPECT_EQ(r.substr(20, 6), std::string("Games\0", 6));
  EXPECT_EQ(r.substr(61, 10), std::string("QuarelNet\0", 10));
  // The text ranges cover the letters alone, 20 + 5 = 25 and 61 + 9 = 70, so the rest of each
  // field must be zero.
  EXPECT_TRUE(ZeroOutside(r, {{0, 2}, {10, 12}, {20, 25}, {61, 70}}));
}

TEST(HostFilesTest, FileAreaRecordLayout) {
  std::string r = FileAreaRecord({300, 2, "Uploads"});
  ASSERT_EQ(r.size(), 1280u);
  EXPECT_EQ(WordAt(r, 0), 300);
  EXPECT_EQ(WordAt(r, 4), 2);
  EXPECT_EQ(r.substr(6, 8), std::string("Uploads\0", 8));
  EXPECT_TRUE(ZeroOutside(r, {{0, 2}, {4, 6}, {6, 13}}));
}

TEST(HostFilesTest, NameFieldsEndInNulUpToFortyBytesAndOverflowWithout) {
  std::string forty(40, 'a');
  std::string r = ConferenceRecord({0, 0, forty, std::string(50, 'n')});
  EXPECT_EQ(r.substr(20, 41), forty + '\0');
  // A 41-byte or longer text fills the field and leaves no NUL in it; the
  // next field starts unchanged.
  EXPECT_EQ(r.substr(61, 41), std::string(41, 'n'));
  // The network field ends at 61 + 41 = 102; the last 9 of the 50 letters must not spill past it.
  EXPECT_EQ(r[102], '\0');
  std::string a = FileAreaRecord({0, 0, std::string(41, 'x')});
  EXPECT_EQ(a.substr(6, 41), std::string(41, 'x'));
  EXPECT_EQ(a[47], '\0');
}

TEST(HostFilesTest, FilesConcatenateRecords) {
  std::string c = ConferenceFile({{1, 0, "A", ""}, {2, 0, "B", ""}, {3, 0, "C", ""}});
  ASSERT_EQ(c.size(), 3 * 256u);
  // The third record starts at 2 * 256 = 512 with its level word.
  EXPECT_EQ(WordAt(c, 2 * 256), 3);
  EXPECT_EQ(c[256 + 20], 'B');
  std::string a = FileAreaFile({{1, 0, "A"}, {2, 0, "B"}});
  ASSERT_EQ(a.size(), 2 * 1280u);
  EXPECT_EQ(a[1280 + 6], 'B');
  EXPECT_EQ(ConferenceFile({}), "");
}

TEST(HostFilesTest, UserBlocksPlaceFlagsAndPadMissingOnesWithZero) {
  // Three conferences and two areas: a block of 34 bytes; the second user's
  // conference flags sit at 36, 46 and 56, the area flags at 64 and 66.
  EXPECT_EQ(UserBlockSize(3, 2), 34u);
  UserFlags first{{9, 9, 9}, {9, 9}};
  // The third conference flag and the second area flag are left out and must read as 0 below. The
  // first user's flags are all 9, so a read from the wrong block shows.
  UserFlags second{{1, 0x1234}, {2}};
  std::string file = UsersFile({first, second}, 3, 2);
  ASSERT_EQ(file.size(), 68u);
  EXPECT_EQ(WordAt(file, 36), 1);
  EXPECT_EQ(WordAt(file, 46), 0x1234);
  EXPECT_EQ(WordAt(file, 56), 0);
  EXPECT_EQ(WordAt(file, 64), 2);
  EXPECT_EQ(WordAt(file, 66), 0);
  // Offsets count from the second block. The words at 22 and 32 lie outside the ranges because
  // their flags are the missing ones.
  EXPECT_TRUE(ZeroOutside(file.substr(34), {{2, 4}, {12, 14}, {30, 32}}));
  EXPECT_EQ(UserBlock({}, 0, 0), "");
}

TEST(HostFilesTest, NodeFileLinesEndInCrLf) {
  EXPECT_EQ(NodeFile({"7", "", "x"}), "7\r\n\r\nx\r\n");
  std::vector<std::string> lines = NodeLinesFor(12, " 20");
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "12");
  EXPECT_EQ(lines[3], " 20");
  EXPECT_EQ(NodeFileFor(12, " 20"), NodeFile(lines));
}

TEST(HostFilesTest, ListingRuleCoversRestrictedFlags) {
  struct Case { int16_t level; uint16_t restricted; uint16_t flag; double caller; bool listed; };
  const Case cases[] = {
      {100, 1, 1, 10, true},   // granted above the caller's level
      {5, 1, 0, 10, false},    // barred below it
      {5, 1, 2, 10, true},     // any other flag goes by level
      {11, 1, 2, 10, false},
      {10, 0, 0, 10, true},    // equal level passes
      {11, 2, 1, 10, false},   // only restricted 1 looks at the flag
      {10, 0, 0, 10.5, true},
      {11, 0, 0, 10.5, false},
      {-1, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsListed(c.level, c.restricted, c.flag, c.caller), c.listed)
        << c.level << " " << c.restricted << " " << c.flag << " " << c.caller;
  }
  std::vector<Conference> conferences{{5, 0, "a", ""}, {50, 1, "b", ""}, {5, 1, "c", ""}};
  // "a" passes by level 5 and "b" is granted by flag 1 despite level 50, while flag 0 bars "c".
  EXPECT_EQ(AccessibleConferences(conferences, {{0, 1, 0}, {}}, 10), 2u);
  EXPECT_EQ(AccessibleConferences(conferences, {}, 10), 1u);
  std::vector<FileArea> areas{{5, 1, "a"}, {20, 0, "b"}};
  EXPECT_EQ(AccessibleAreas(areas, {{}, {2}}, 10), 1u);
  // Flag 0 now bars "a", and "b" passes because level 20 equals the caller's.
  EXPECT_EQ(AccessibleAreas(areas, {{}, {0}}, 20), 1u);
}

}  // namespace
}  // namespace vexlor::hostfiles
