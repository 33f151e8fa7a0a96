#include "builder/listing_order.h"

#include <cstring>

#include "builder/key_order.h"

namespace vexlor::builder {
namespace {

// The record number as two bytes that order like the signed number.
uint16_t BiasedRecordNumber(int16_t recordNumber) {
  return static_cast<uint16_t>(static_cast<uint16_t>(recordNumber) ^ 0x8000u);
}

uint64_t LoadBigEndian(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// Word `w` of a key made of a name field and then the record number; past
// its end the key is zeros. A field is 41
// bytes, five words and one byte, so every word is one load or two.
uint64_t NameKeyWord(const NameField& name, int16_t recordNumber, size_t w) {
  static_assert(kNameWidth == 41);
  if (w < 5) return LoadBigEndian(name.data() + 8 * w);
  if (w > 5) return 0;
  return uint64_t{static_cast<unsigned char>(name[40])} << 56 | uint64_t{BiasedRecordNumber(recordNumber)} << 40;
}

constexpr size_t WordsFor(size_t bytes) { return (bytes + 7) / 8; }

// Word `w` of the key made of a two-byte rank, a name field and the record
// number: 45 bytes, so six words.
uint64_t RankAndNameKeyWord(uint16_t rank, const NameField& name, int16_t recordNumber, size_t w) {
  static_assert(kNameWidth == 41);
  if (w == 0) return uint64_t{rank} << 48 | LoadBigEndian(name.data()) >> 16;
  // Name bytes 6 to 37 lie whole in words 1 to 4; word 5 holds bytes 38 to
  // 40 and the number.
  if (w < 5) return LoadBigEndian(name.data() + 8 * w - 2);
  if (w > 5) return 0;
  return uint64_t{static_cast<unsigned char>(name[38])} << 56 | uint64_t{static_cast<unsigned char>(name[39])} << 48 |
         uint64_t{static_cast<unsigned char>(name[40])} << 40 | uint64_t{BiasedRecordNumber(recordNumber)} << 24;
}

// Each conference's network as its rank among the distinct networks in
// byte order. A board has few networks and most conferences none, so the
// key that orders by network, then name, is two bytes and a name rather
// than two names.
std::vector<uint16_t> NetworkRanks(const std::vector<ConferenceEntry>& catalog) {
  // The distinct networks, each found through a table of the first
  // conference with it, by a hash of the field's words.
  size_t slots = 16;
  while (slots < 2 * catalog.size()) slots *= 2;
  std::vector<uint32_t> table(slots, UINT32_MAX);
  std::vector<uint32_t> distinct;  // the first conference with each network
  std::vector<uint16_t> ranks(catalog.size());
  for (size_t i = 0; i < catalog.size(); ++i) {
    const NameField& network = catalog[i].network;
    uint64_t hash = static_cast<unsigned char>(network[40]);
    for (size_t k = 0; k < 5; ++k) hash = (hash ^ LoadBigEndian(network.data() + 8 * k)) * 0x9E3779B97F4A7C15u;
    size_t slot = static_cast<size_t>(hash >> 40) & (slots - 1);
    while (table[slot] != UINT32_MAX && catalog[distinct[table[slot]]].network != network) {
      slot = (slot + 1) & (slots - 1);
    }
    if (table[slot] == UINT32_MAX) {
      table[slot] = static_cast<uint32_t>(distinct.size());
      distinct.push_back(static_cast<uint32_t>(i));
    }
    ranks[i] = static_cast<uint16_t>(table[slot]);  // the network's number among the distinct, for now
  }
  std::vector<uint32_t> byBytes = OrderOfRows(distinct.size(), WordsFor(kNameWidth), [&](uint32_t row, size_t w) {
    return NameKeyWord(catalog[distinct[row]].network, 0, w);
  });
  std::vector<uint16_t> rankOf(distinct.size());
  for (size_t r = 0; r < byBytes.size(); ++r) rankOf[byBytes[r]] = static_cast<uint16_t>(r);
  for (uint16_t& rank : ranks) rank = rankOf[rank];
  return ranks;
}

}  // namespace

void OrderConferences(std::vector<ConferenceEntry>& catalog, std::vector<ConferenceUserFlags>& flags,
                      int16_t sortConferences) {
  if (sortConferences != 1 && sortConferences != 2) return;
  const ConferenceEntry* entries = catalog.data();
  std::vector<uint32_t> order;
  if (sortConferences == 2) {
    std::vector<uint16_t> networkRanks = NetworkRanks(catalog);
    const uint16_t* ranks = networkRanks.data();
    order = OrderOfRows(catalog.size(), WordsFor(2 + kNameWidth + 2), [entries, ranks](uint32_t row, size_t w) {
      return RankAndNameKeyWord(ranks[row], entries[row].name, entries[row].recordNumber, w);
    });
  } else {
    order = OrderOfRows(catalog.size(), WordsFor(kNameWidth + 2), [entries](uint32_t row, size_t w) {
      return NameKeyWord(entries[row].name, entries[row].recordNumber, w);
    });
  }
  if (flags.size() == catalog.size()) ApplyOrder(flags, order);
  ApplyOrder(catalog, std::move(order));
}

void OrderFileAreas(std::vector<FileAreaEntry>& catalog, int16_t sortFileAreas) {
  if (sortFileAreas != 1) return;
  // The entries move themselves: their words are read where they lie, and
  // no table of rows is needed beside them.
  SortByKeyWords(catalog, WordsFor(kNameWidth + 2), [](const FileAreaEntry& e, size_t w) {
    return NameKeyWord(e.name, e.recordNumber, w);
  });
}

}  // namespace vexlor::builder
