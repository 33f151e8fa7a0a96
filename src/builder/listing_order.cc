#include "builder/listing_order.h"

#include <string>

#include "builder/key_order.h"

namespace vexlor::builder {
namespace {

// The record number goes last in every key, as two bytes that order like
// the signed number.
void AppendRecordNumber(std::string& key, int16_t recordNumber) {
  auto biased = static_cast<uint16_t>(static_cast<uint16_t>(recordNumber) ^ 0x8000u);
  key += static_cast<char>(biased >> 8);
  key += static_cast<char>(biased & 0xFF);
}

template <typename Entry>
std::vector<Entry> Permuted(const std::vector<Entry>& items, const std::vector<uint32_t>& order) {
  std::vector<Entry> out;
  out.reserve(items.size());
  for (uint32_t i : order) out.push_back(items[i]);
  return out;
}

constexpr size_t WordsFor(size_t bytes) { return (bytes + 7) / 8; }

}  // namespace

void OrderConferences(std::vector<ConferenceEntry>& catalog, std::vector<ConferenceUserFlags>& flags,
                      int16_t sortConferences) {
  if (sortConferences != 1 && sortConferences != 2) return;
  bool byNetwork = sortConferences == 2;
  KeyRows keys(WordsFor((byNetwork ? 2 : 1) * kNameWidth + 2));
  keys.words.reserve(catalog.size() * keys.width);
  std::string key;
  for (const ConferenceEntry& e : catalog) {
    key.clear();
    if (byNetwork) key.append(FieldView(e.network));
    key.append(FieldView(e.name));
    AppendRecordNumber(key, e.recordNumber);
    keys.AddRow(key);
  }
  std::vector<uint32_t> order = OrderOfRows(keys);
  catalog = Permuted(catalog, order);
  flags = Permuted(flags, order);
}

void OrderFileAreas(std::vector<FileAreaEntry>& catalog, int16_t sortFileAreas) {
  if (sortFileAreas != 1) return;
  KeyRows keys(WordsFor(kNameWidth + 2));
  keys.words.reserve(catalog.size() * keys.width);
  std::string key;
  for (const FileAreaEntry& e : catalog) {
    key.assign(FieldView(e.name));
    AppendRecordNumber(key, e.recordNumber);
    keys.AddRow(key);
  }
  catalog = Permuted(catalog, OrderOfRows(keys));
}

}  // namespace vexlor::builder
