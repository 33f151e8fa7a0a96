#include "builder/listing_order.h"

#include <array>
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

// Word `w` of a key made of fixed fields one after another and then the
// record number; past its end the key is zeros. Most words lie inside one
// field and take one load; the few that straddle two are put together.
template <size_t Fields>
uint64_t FieldsKeyWord(const std::array<const NameField*, Fields>& fields, int16_t recordNumber, size_t w) {
  static_assert(kNameWidth == 41);
  if constexpr (Fields == 1) {
    // Words 0 to 4 are bytes 0 to 39; word 5 is byte 40 and the number.
    if (w < 5) return LoadBigEndian(fields[0]->data() + 8 * w);
    if (w > 5) return 0;
    return uint64_t{static_cast<unsigned char>((*fields[0])[40])} << 56 |
           uint64_t{BiasedRecordNumber(recordNumber)} << 40;
  }
  size_t at = 8 * w, field = at / kNameWidth, offset = at % kNameWidth;
  if (field < Fields && offset + 8 <= kNameWidth) return LoadBigEndian(fields[field]->data() + offset);
  unsigned char bytes[8] = {};
  uint16_t biased = BiasedRecordNumber(recordNumber);
  for (size_t k = 0; k < 8; ++k, ++at) {
    if (at < Fields * kNameWidth) bytes[k] = static_cast<unsigned char>((*fields[at / kNameWidth])[at % kNameWidth]);
    else if (at == Fields * kNameWidth) bytes[k] = static_cast<unsigned char>(biased >> 8);
    else if (at == Fields * kNameWidth + 1) bytes[k] = static_cast<unsigned char>(biased & 0xFF);
  }
  uint64_t v;
  std::memcpy(&v, bytes, sizeof v);
  return __builtin_bswap64(v);
}

constexpr size_t WordsFor(size_t bytes) { return (bytes + 7) / 8; }

}  // namespace

void OrderConferences(std::vector<ConferenceEntry>& catalog, std::vector<ConferenceUserFlags>& flags,
                      int16_t sortConferences) {
  if (sortConferences != 1 && sortConferences != 2) return;
  bool byNetwork = sortConferences == 2;
  size_t width = WordsFor((byNetwork ? 2 : 1) * kNameWidth + 2);
  std::vector<uint32_t> order = OrderOfRows(catalog.size(), width, [&](uint32_t row, size_t w) {
    const ConferenceEntry& e = catalog[row];
    if (byNetwork) return FieldsKeyWord<2>({&e.network, &e.name}, e.recordNumber, w);
    return FieldsKeyWord<1>({&e.name}, e.recordNumber, w);
  });
  if (flags.size() == catalog.size()) ApplyOrder(flags, order);
  ApplyOrder(catalog, std::move(order));
}

void OrderFileAreas(std::vector<FileAreaEntry>& catalog, int16_t sortFileAreas) {
  if (sortFileAreas != 1) return;
  // The entries move themselves: their words are read where they lie, and
  // no table of rows is needed beside them.
  SortByKeyWords(catalog, WordsFor(kNameWidth + 2), [](const FileAreaEntry& e, size_t w) {
    return FieldsKeyWord<1>({&e.name}, e.recordNumber, w);
  });
}

}  // namespace vexlor::builder
