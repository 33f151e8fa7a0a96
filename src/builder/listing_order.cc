#include "builder/listing_order.h"

#include <algorithm>
#include <cstring>

#include "builder/key_order.h"

namespace vexlor::builder {
namespace {

uint64_t LoadBigEndian(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// The record number in a key, as two bytes that order like the signed
// number. The order of rows is stable, so a catalog in record order (as
// read) needs no number in its keys: equal names keep their record order,
// and a run of them needs no split on the numbers.
struct KeyNumber {
  bool used;
  uint64_t Of(int16_t recordNumber) const {
    return used ? static_cast<uint16_t>(static_cast<uint16_t>(recordNumber) ^ 0x8000u) : 0;
  }
};

template <typename Entry>
KeyNumber KeyNumberFor(const std::vector<Entry>& catalog) {
  bool inRecordOrder = std::is_sorted(catalog.begin(), catalog.end(), [](const Entry& a, const Entry& b) {
    return a.recordNumber < b.recordNumber;
  });
  return {!inRecordOrder};
}

// Word `w` of a key made of one or two name fields one after another and
// then `number` (the record number, or 0 where it is left out); past its
// end the key is zeros. A field is 41
// bytes, five words and one byte, so every word is one load or two.
uint64_t NameKeyWord(const NameField& name, uint64_t number, size_t w) {
  static_assert(kNameWidth == 41);
  if (w < 5) return LoadBigEndian(name.data() + 8 * w);
  if (w > 5) return 0;
  return uint64_t{static_cast<unsigned char>(name[40])} << 56 | number << 40;
}

uint64_t TwoNamesKeyWord(const NameField& first, const NameField& second, uint64_t number, size_t w) {
  if (w < 5) return LoadBigEndian(first.data() + 8 * w);
  // Byte 40 of the first field, then bytes 0 to 6 of the second.
  if (w == 5) return uint64_t{static_cast<unsigned char>(first[40])} << 56 | LoadBigEndian(second.data()) >> 8;
  // The second field's bytes 7 to 38 lie whole in words 6 to 9; word 10
  // holds its bytes 39 and 40 and the number.
  if (w < 10) return LoadBigEndian(second.data() + 8 * w - kNameWidth);
  if (w > 10) return 0;
  return uint64_t{static_cast<unsigned char>(second[39])} << 56 | uint64_t{static_cast<unsigned char>(second[40])} << 48 |
         number << 32;
}

constexpr size_t WordsFor(size_t bytes) { return (bytes + 7) / 8; }

// The stable order of the catalog's rows, `keyWord(entry, number, w)` giving
// word w of an entry's key with `number` as its record number's part.
template <typename Entry, typename KeyWordOf>
std::vector<uint32_t> StableOrder(const std::vector<Entry>& catalog, size_t width, KeyWordOf keyWord) {
  const Entry* entries = catalog.data();
  KeyNumber number = KeyNumberFor(catalog);
  return OrderOfRows(catalog.size(), width, [entries, number, keyWord](uint32_t row, size_t w) {
    return keyWord(entries[row], number.Of(entries[row].recordNumber), w);
  });
}

}  // namespace

void OrderConferences(std::vector<ConferenceEntry>& catalog, int16_t sortConferences) {
  if (sortConferences != 1 && sortConferences != 2) return;
  bool byNetwork = sortConferences == 2;
  size_t width = WordsFor((byNetwork ? 2 : 1) * kNameWidth + 2);
  std::vector<uint32_t> order =
      StableOrder(catalog, width, [byNetwork](const ConferenceEntry& e, uint64_t number, size_t w) {
        return byNetwork ? TwoNamesKeyWord(e.network, e.name, number, w) : NameKeyWord(e.name, number, w);
      });
  ApplyOrder(catalog, std::move(order));
}

void OrderFileAreas(std::vector<FileAreaEntry>& catalog, int16_t sortFileAreas, Workers& workers) {
  if (sortFileAreas != 1) return;
  size_t width = WordsFor(kNameWidth + 2);
  if (workers.threads() == 1) {
    // On one thread as the conferences are, by the stable sort of rows.
    ApplyOrder(catalog, StableOrder(catalog, width, [](const FileAreaEntry& e, uint64_t number, size_t w) {
                 return NameKeyWord(e.name, number, w);
               }));
    return;
  }
  // By the threads, the entries moving themselves: their words are read
  // where they lie, and no table of rows is needed beside them. That order
  // is not stable: the record number is always part of the key.
  SortByKeyWords(
      catalog, width,
      [](const FileAreaEntry& e, size_t w) { return NameKeyWord(e.name, KeyNumber{true}.Of(e.recordNumber), w); },
      workers);
}

}  // namespace vexlor::builder
