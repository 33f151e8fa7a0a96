#include "builder/listing_order.h"

#include <algorithm>
#include <cstring>

namespace vexlor::builder {
namespace {

// Byte by byte as unsigned values over the whole field. The first eight
// bytes, read big-endian, order the same way and settle most comparisons
// without a call.
uint64_t Prefix(const NameField& f) {
  uint64_t v;
  std::memcpy(&v, f.data(), sizeof v);
  return __builtin_bswap64(v);
}

int CompareFields(const NameField& a, const NameField& b) {
  uint64_t pa = Prefix(a), pb = Prefix(b);
  if (pa != pb) return pa < pb ? -1 : 1;
  return std::memcmp(a.data() + 8, b.data() + 8, kNameWidth - 8);
}

}  // namespace

void OrderConferences(std::vector<ConferenceEntry>& catalog, std::vector<ConferenceUserFlags>& flags,
                      int16_t sortConferences) {
  if (sortConferences != 1 && sortConferences != 2) return;
  bool byNetwork = sortConferences == 2;

  // Flags by record number, so each block can follow its conference.
  std::vector<ConferenceUserFlags> byRecord(catalog.size() + 1);
  for (size_t i = 0; i < catalog.size(); ++i) byRecord[static_cast<size_t>(catalog[i].recordNumber)] = flags[i];

  std::sort(catalog.begin(), catalog.end(), [byNetwork](const ConferenceEntry& a, const ConferenceEntry& b) {
    if (byNetwork) {
      if (int c = CompareFields(a.network, b.network)) return c < 0;
    }
    if (int c = CompareFields(a.name, b.name)) return c < 0;
    return a.recordNumber < b.recordNumber;
  });
  for (size_t i = 0; i < catalog.size(); ++i) flags[i] = byRecord[static_cast<size_t>(catalog[i].recordNumber)];
}

void OrderFileAreas(std::vector<FileAreaEntry>& catalog, int16_t sortFileAreas) {
  if (sortFileAreas != 1) return;
  std::sort(catalog.begin(), catalog.end(), [](const FileAreaEntry& a, const FileAreaEntry& b) {
    if (int c = CompareFields(a.name, b.name)) return c < 0;
    return a.recordNumber < b.recordNumber;
  });
}

}  // namespace vexlor::builder
