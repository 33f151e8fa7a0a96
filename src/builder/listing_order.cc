#include "builder/listing_order.h"

#include "builder/key_order.h"

namespace vexlor::builder {
namespace {

// Keys: the fields byte by byte, then the record number as two bytes that
// order like the signed number.
struct RecordNumberBytes {
  explicit RecordNumberBytes(int16_t recordNumber) {
    auto biased = static_cast<uint16_t>(static_cast<uint16_t>(recordNumber) ^ 0x8000u);
    bytes[0] = static_cast<char>(biased >> 8);
    bytes[1] = static_cast<char>(biased & 0xFF);
  }
  std::string_view view() const { return {bytes, 2}; }
  char bytes[2];
};

constexpr size_t WordsFor(size_t bytes) { return (bytes + 7) / 8; }

}  // namespace

void OrderConferences(std::vector<ConferenceEntry>& catalog, std::vector<ConferenceUserFlags>& flags,
                      int16_t sortConferences) {
  if (sortConferences != 1 && sortConferences != 2) return;
  bool byNetwork = sortConferences == 2;
  size_t width = WordsFor((byNetwork ? 2 : 1) * kNameWidth + 2);
  std::vector<uint32_t> order = OrderOfRows(catalog.size(), width, [&](uint32_t row, size_t w) {
    const ConferenceEntry& e = catalog[row];
    RecordNumberBytes record(e.recordNumber);
    if (byNetwork) return KeyWord({FieldView(e.network), FieldView(e.name), record.view()}, w);
    return KeyWord({FieldView(e.name), record.view()}, w);
  });
  if (flags.size() == catalog.size()) ApplyOrder(flags, order);
  ApplyOrder(catalog, std::move(order));
}

void OrderFileAreas(std::vector<FileAreaEntry>& catalog, int16_t sortFileAreas) {
  if (sortFileAreas != 1) return;
  std::vector<uint32_t> order = OrderOfRows(catalog.size(), WordsFor(kNameWidth + 2), [&](uint32_t row, size_t w) {
    const FileAreaEntry& e = catalog[row];
    return KeyWord({FieldView(e.name), RecordNumberBytes(e.recordNumber).view()}, w);
  });
  ApplyOrder(catalog, std::move(order));
}

}  // namespace vexlor::builder
