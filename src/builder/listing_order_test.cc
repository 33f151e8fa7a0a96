#include "builder/listing_order.h"

#include <gtest/gtest.h>

#include "dos/text_field.h"

namespace vexlor::builder {
namespace {

NameField Field(const std::string& text) {
  NameField f;
  std::string padded = dos::PadField(text, kNameWidth);
  std::copy(padded.begin(), padded.end(), f.begin());
  return f;
}

struct Conf {
  std::string network, name;
};

// Conferences in file order, each with a flag block that names its record.
void Make(const std::vector<Conf>& list, std::vector<ConferenceEntry>& catalog,
          std::vector<ConferenceUserFlags>& flags) {
  catalog.clear();
  flags.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    ConferenceEntry e;
    e.recordNumber = static_cast<int16_t>(i + 1);
    e.name = Field(list[i].name);
    e.network = Field(list[i].network);
    catalog.push_back(e);
    ConferenceUserFlags f;
    f.bytes[2] = static_cast<char>(i + 1);
    f.bytes[9] = static_cast<char>(100 + i);
    flags.push_back(f);
  }
}

std::vector<int> Records(const std::vector<ConferenceEntry>& catalog,
                         const std::vector<ConferenceUserFlags>& flags) {
  std::vector<int> out;
  for (size_t i = 0; i < catalog.size(); ++i) {
    // The whole block travelled with its conference.
    EXPECT_EQ(flags[i].accessFlag(), catalog[i].recordNumber);
    EXPECT_EQ(flags[i].bytes[9], 99 + catalog[i].recordNumber);
    out.push_back(catalog[i].recordNumber);
  }
  return out;
}

TEST(ListingOrder, ConferencesByNetworkThenName) {
  std::vector<ConferenceEntry> c;
  std::vector<ConferenceUserFlags> f;
  Make({{"", "Main Board"}, {"AlphaNet", "Games"}, {"", "Local Events"}, {"AlphaNet", "Chat"}}, c, f);
  OrderConferences(c, f, 2);
  EXPECT_EQ(Records(c, f), (std::vector<int>{3, 1, 4, 2}));
}

TEST(ListingOrder, ConferencesByName) {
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
    std::vector<ConferenceEntry> c;
    std::vector<ConferenceUserFlags> f;
    Make(k.list, c, f);
    OrderConferences(c, f, k.option);
    EXPECT_EQ(Records(c, f), k.order) << "option " << k.option;
  }
}

TEST(ListingOrder, FileAreasMoveAloneKeepingTheirRecordNumbers) {
  std::vector<FileAreaEntry> areas(3);
  const char* names[] = {"Uploads", "Games", "uploads"};
  for (int i = 0; i < 3; ++i) {
    areas[i].name = Field(names[i]);
    areas[i].recordNumber = static_cast<int16_t>(i + 1);
  }
  OrderFileAreas(areas, 0);
  EXPECT_EQ(areas[0].recordNumber, 1);
  OrderFileAreas(areas, 1);
  EXPECT_EQ(areas[0].recordNumber, 2);
  EXPECT_EQ(areas[1].recordNumber, 1);
  EXPECT_EQ(areas[2].recordNumber, 3);
}

}  // namespace
}  // namespace vexlor::builder
