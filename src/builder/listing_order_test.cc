/*
 * Runs OrderConferences and OrderFileAreas on small hand-made catalogs with known answers, then on
 * large generated ones. Record numbers are distinct within a catalog, so an order can be checked
 * by reading them back. The large results are held against plain memcmp comparisons that share no
 * code with the key words under test. File areas are sorted with one thread and with four, because
 * OrderFileAreas takes a different path for each; the tests share those two worker sets.
 */
#include "builder/listing_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "dos/text_field.h"

namespace vexlor::builder {
namespace {

NameField Field(const std::string& text) {
  NameField f;
  // The copy below writes as many bytes as PadField returns, so that must be exactly kNameWidth:
  // more would run past the field, fewer would leave part of it unset.
  std::string padded = dos::PadField(text, kNameWidth);
  std::copy(padded.begin(), padded.end(), f.begin());
  return f;
}

struct Conf {
  std::string network, name;
};

// Conferences in file order.
std::vector<ConferenceEntry> Make(const std::vector<Conf>& list) {
  std::vector<ConferenceEntry> catalog;
  for (size_t i = 0; i < list.size(); ++i) {
    ConferenceEntry e;
    // Numbers start at 1 in list order, so an expected order such as {2, 1} reads as places in the
    // list.
    e.recordNumber = static_cast<int16_t>(i + 1);
    e.name = Field(list[i].name);
    e.network = Field(list[i].network);
    catalog.push_back(e);
  }
  return catalog;
}

std::vector<int> Records(const std::vector<ConferenceEntry>& catalog) {
  std::vector<int> out;
  for (const ConferenceEntry& e : catalog) out.push_back(e.recordNumber);
  return out;
}

TEST(ListingOrder, ConferencesByNetworkThenName) {
  auto c = Make({{"", "Main Board"}, {"AlphaNet", "Games"}, {"", "Local Events"}, {"AlphaNet", "Chat"}});
  OrderConferences(c, 2);
  // The empty network sorts before AlphaNet, and names decide within each: Local Events (3), Main
  // Board (1), then Chat (4), Games (2).
  EXPECT_EQ(Records(c), (std::vector<int>{3, 1, 4, 2}));
}

TEST(ListingOrder, ConferencesByName) {
  // `order` holds the record numbers expected after sorting. In the case with networks b, B, b,
  // record 2 leads because 'B' is below 'b'; the two b entries then go by name, A (3) before X
  // (1).
  struct Case {
    std::vector<Conf> list;
    int16_t option;
    std::vector<int> order;
  } cases[] = {
      {{{"", "games"}, {"", "Games"}}, 1, {2, 1}},                 // capitals first
      {{{"", "Chat Room"}, {"", "Chat"}}, 1, {2, 1}},              // shorter first
      {{{"", "Zed"}, {"", "\x81" "ber"}, {"", "Abc"}}, 1, {3, 1, 2}},  // high bytes last
      {{{"", "Same"}, {"", "Same"}, {"", "Same"}}, 1, {1, 2, 3}},   // ties by record
      {{{"b", "X"}, {"B", "Y"}, {"b", "A"}}, 2, {2, 3, 1}},         // networks by case
      {{{"", "B"}, {"", "A"}}, 0, {1, 2}},
      {{{"", "B"}, {"", "A"}}, 3, {1, 2}},
      {{{"", "B"}, {"", "A"}}, -1, {1, 2}},
      {{}, 2, {}},
  };
  for (const Case& k : cases) {
    auto c = Make(k.list);
    OrderConferences(c, k.option);
    EXPECT_EQ(Records(c), k.order) << "option " << k.option;
  }
}

// File areas are ordered on one thread or by several.
Workers one{1}, several{4};

TEST(ListingOrder, FileAreasKeepTheirRecordNumbers) {
  for (Workers* workers : {&one, &several}) {
    std::vector<FileAreaEntry> areas(3);
    const char* names[] = {"Uploads", "Games", "uploads"};
    for (int i = 0; i < 3; ++i) {
      areas[i].name = Field(names[i]);
      areas[i].recordNumber = static_cast<int16_t>(i + 1);
    }
    // Option 0 must leave the entries alone, so the sort that follows still starts from the
    // unsorted list.
    OrderFileAreas(areas, 0, *workers);
    EXPECT_EQ(areas[0].recordNumber, 1);
    OrderFileAreas(areas, 1, *workers);
    EXPECT_EQ(areas[0].recordNumber, 2);
    EXPECT_EQ(areas[1].recordNumber, 1);
    EXPECT_EQ(areas[2].recordNumber, 3);
  }
}

// The order spelled out: fields byte by byte as unsigned values, the
// record number last.
bool ReferenceLess(const ConferenceEntry& a, const ConferenceEntry& b, bool byNetwork) {
  // memcmp compares bytes as unsigned, so 0x81 ranks above every ASCII letter. Equal networks fall
  // through to the name, and equal names to the record number.
  if (byNetwork) {
    if (int c = std::memcmp(a.network.data(), b.network.data(), kNameWidth)) return c < 0;
  }
  if (int c = std::memcmp(a.name.data(), b.name.data(), kNameWidth)) return c < 0;
  return a.recordNumber < b.recordNumber;
}

// The hard shapes for an order: names sharing all but their last byte,
// all equal, and catalogs already in order or in reverse order.
enum class Pattern { kRandomBytes, kSharedStem, kFewNames, kAllEqual, kLastByteOnly, kSorted, kReverse };

std::string NameFor(Pattern pattern, std::mt19937& rng) {
  switch (pattern) {
    case Pattern::kRandomBytes: {
      std::string name(1 + rng() % 40, ' ');
      for (char& c : name) c = static_cast<char>(1 + rng() % 255);
      return name;
    }
    case Pattern::kSharedStem: return "File area number " + std::to_string(rng() % 100000);
    // At most six distinct names, one to three copies of 'a' or 'b', so a large catalog is full of
    // ties.
    case Pattern::kFewNames: return std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 2));
    // 40 characters in a 41-byte field: the names first differ at byte 39, the last byte of the
    // fifth key word.
    case Pattern::kLastByteOnly: return std::string(39, '\x8e') + static_cast<char>(1 + rng() % 255);
    case Pattern::kSorted:
    case Pattern::kReverse: return "  Games - Arcade & Action - " + std::to_string(rng() % 100000);
    case Pattern::kAllEqual: break;
  }
  return "Same name everywhere";
}

// Large catalogs of many shapes, record numbers in any order or in record
// order (as the builder reads them: equal names must then keep it), against
// the order spelled out above; file areas on one thread and on several.
TEST(ListingOrder, LargeCatalogsMatchTheReferenceOrder) {
  const Pattern patterns[] = {Pattern::kRandomBytes, Pattern::kSharedStem, Pattern::kFewNames, Pattern::kAllEqual,
                              Pattern::kLastByteOnly, Pattern::kSorted, Pattern::kReverse};
  for (Pattern pattern : patterns) {
    for (size_t count : {size_t{47}, size_t{49}, size_t{1000}, size_t{16383}}) {
      for (bool shuffled : {true, false}) {
        // Seeding from the count and the pattern makes a failing catalog come out the same on the
        // next run.
        std::mt19937 rng(static_cast<unsigned>(count) * 7 + static_cast<unsigned>(pattern));
        std::vector<int16_t> records(count);
        for (size_t i = 0; i < count; ++i) records[i] = static_cast<int16_t>(i + 1);
        // Shuffled numbers must take part in the key. Left ascending, they are dropped from the
        // key on the row-sorting path, and only the sort's stability keeps equal names in record
        // order.
        if (shuffled) std::shuffle(records.begin(), records.end(), rng);

        std::vector<ConferenceEntry> conferences(count);
        std::vector<FileAreaEntry> areas(count);
        for (size_t i = 0; i < count; ++i) {
          conferences[i].recordNumber = records[i];
          conferences[i].name = Field(NameFor(pattern, rng));
          // About one network in four is empty, which gives option 2 many equal networks to settle
          // by name.
          conferences[i].network = Field(rng() % 4 ? NameFor(pattern, rng) : "");
          areas[i].recordNumber = records[i];
          areas[i].name = conferences[i].name;
        }
        if (pattern == Pattern::kSorted || pattern == Pattern::kReverse) {
          // Names and record numbers already in order, or in reverse order.
          std::vector<NameField> names;
          for (const auto& c : conferences) names.push_back(c.name);
          std::sort(names.begin(), names.end());
          if (pattern == Pattern::kReverse) std::reverse(names.begin(), names.end());
          for (size_t i = 0; i < count; ++i) {
            // Replaces the numbers set above, shuffled or not. For kReverse with 47 entries they
            // run from 47 down to 1, so equal names start out in the wrong order and must be
            // turned round.
            int16_t record = static_cast<int16_t>(pattern == Pattern::kSorted ? i + 1 : count - i);
            conferences[i].name = areas[i].name = names[i];
            // With one network throughout, option 2 also has to be decided by name and record
            // number.
            conferences[i].network = conferences[0].network;
            conferences[i].recordNumber = areas[i].recordNumber = record;
          }
        }
        for (int16_t option : {1, 2}) {
          auto c = conferences;
          OrderConferences(c, option);
          auto want = conferences;
          std::sort(want.begin(), want.end(),
                    [&](const auto& a, const auto& b) { return ReferenceLess(a, b, option == 2); });
          for (size_t i = 0; i < count; ++i) {
            // Comparing record numbers is enough, as each belongs to a single entry of the
            // catalog.
            ASSERT_EQ(c[i].recordNumber, want[i].recordNumber) << "count " << count << " option " << option;
          }
        }
        for (Workers* workers : {&one, &several}) {
          auto a = areas;
          OrderFileAreas(a, 1, *workers);
          for (size_t i = 1; i < count; ++i) {
            // Each neighbour must be strictly greater by name, then record number. An entry
            // appearing twice would fail as well, since neither condition holds for equal pairs.
            ASSERT_TRUE(std::memcmp(a[i - 1].name.data(), a[i].name.data(), kNameWidth) < 0 ||
                        (a[i - 1].name == a[i].name && a[i - 1].recordNumber < a[i].recordNumber))
                << "count " << count << " at " << i << (shuffled ? "" : ", records in order") << ", "
                << workers->threads() << " threads";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexlor::builder
