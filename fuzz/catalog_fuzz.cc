// Conference (256-byte) and file-area (1280-byte) records: decoding one
// record, and counting and loading a whole catalog through the file layer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "builder/catalogs.h"
#include "builder/listing_order.h"
#include "builder/user_access.h"
#include "dos/error.h"
#include "fuzz_check.h"
#include "memory_file_system.h"

using namespace vexlor;

namespace {

constexpr char kPath[] = "C:\\BBS\\MWORK\\CATALOG.DAT";

int16_t WordAt(std::string_view record, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(record[offset]) |
                                                    static_cast<unsigned char>(record[offset + 1]) << 8));
}

bool HasNul(std::string_view record, size_t offset) {
  return record.substr(offset, builder::kNameWidth).find('\0') != std::string_view::npos;
}

// A decoded name: the field's bytes before its NUL, then spaces to 41.
void CheckName(const builder::NameField& name, std::string_view record, size_t offset) {
  std::string_view raw = record.substr(offset, builder::kNameWidth);
  size_t length = raw.find('\0');
  FUZZ_CHECK(length < builder::kNameWidth);
  std::string_view decoded = builder::FieldView(name);
  FUZZ_CHECK(decoded.size() == builder::kNameWidth);
  FUZZ_CHECK(decoded.back() == ' ');
  FUZZ_CHECK(decoded.find('\0') == std::string_view::npos);
  FUZZ_CHECK(decoded.substr(0, length) == raw.substr(0, length));
  FUZZ_CHECK(decoded.find_first_not_of(' ', length) == std::string_view::npos);
}

// Decodes record `k`: refused exactly when a name field (at one of
// `nameOffsets`) holds no NUL, otherwise the entry `fields` expects. Returns
// whether it was decoded.
template <typename Entry, typename Decode, typename Fields>
bool CheckRecord(std::string_view record, int16_t k, Entry* out, Decode decode,
                 std::initializer_list<size_t> nameOffsets, Fields fields) {
  bool wellFormed = true;
  for (size_t offset : nameOffsets) wellFormed = wellFormed && HasNul(record, offset);
  try {
    Entry e = decode(record, k);
    FUZZ_CHECK(wellFormed);
    FUZZ_CHECK(e.recordNumber == k);
    fields(e);
    if (out) *out = e;
    return true;
  } catch (const dos::DosError& e) {
    FUZZ_CHECK(!wellFormed);
    FUZZ_CHECK(e.code() == dos::kMalformedRecord);
    return false;
  }
}

bool CheckConference(std::string_view record, int16_t k, builder::ConferenceEntry* out) {
  return CheckRecord(record, k, out, builder::DecodeConference, {20, 61},
                     [&](const builder::ConferenceEntry& e) {
                       FUZZ_CHECK(e.level == WordAt(record, 0));
                       FUZZ_CHECK(e.restricted == static_cast<uint16_t>(WordAt(record, 10)));
                       CheckName(e.name, record, 20);
                       CheckName(e.network, record, 61);
                     });
}

bool CheckFileArea(std::string_view record, int16_t k, builder::FileAreaEntry* out) {
  return CheckRecord(record, k, out, builder::DecodeFileArea, {6}, [&](const builder::FileAreaEntry& e) {
    FUZZ_CHECK(e.level == WordAt(record, 0));
    FUZZ_CHECK(e.restricted == static_cast<uint16_t>(WordAt(record, 4)));
    CheckName(e.name, record, 6);
  });
}

bool SameEntry(const builder::ConferenceEntry& a, const builder::ConferenceEntry& b) {
  return a.recordNumber == b.recordNumber && a.level == b.level && a.restricted == b.restricted &&
         a.name == b.name && a.network == b.network;
}
bool SameEntry(const builder::FileAreaEntry& a, const builder::FileAreaEntry& b) {
  return a.recordNumber == b.recordNumber && a.level == b.level && a.restricted == b.restricted &&
         a.name == b.name;
}

// The input as a whole catalog file: each record decodes as on its own, and
// records the file lacks (it "shrank" after counting) load as zero-filled.
template <typename Entry, typename Check, typename Load>
std::vector<Entry> CheckCatalog(const std::string& file, int64_t recordLength, Check check, Load load) {
  fuzz::MemoryFileSystem fs;
  fs.files[kPath] = file;
  int16_t count = builder::CountRecords(fs, kPath, recordLength);
  FUZZ_CHECK(count == static_cast<int64_t>(file.size()) / recordLength);

  std::vector<Entry> expected;
  bool wellFormed = true;
  for (int16_t k = 1; k <= count + 1; ++k) {
    std::string record(static_cast<size_t>(recordLength), '\0');
    size_t from = static_cast<size_t>((k - 1) * recordLength);
    if (from < file.size()) file.copy(record.data(), record.size(), from);
    Entry e;
    if (!check(record, k, &e)) {
      wellFormed = false;
      break;
    }
    expected.push_back(e);
  }
  try {
    std::vector<Entry> loaded = load(fs, kPath, static_cast<int16_t>(count + 1));
    FUZZ_CHECK(wellFormed);
    FUZZ_CHECK(loaded.size() == expected.size());
    for (size_t i = 0; i < loaded.size(); ++i) FUZZ_CHECK(SameEntry(loaded[i], expected[i]));
    return loaded;
  } catch (const dos::DosError& e) {
    FUZZ_CHECK(!wellFormed);
    FUZZ_CHECK(e.code() == dos::kMalformedRecord);
    return {};
  }
}

// Byte by byte as unsigned values.
bool Before(const builder::NameField& a, const builder::NameField& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// Ordering a loaded catalog: the same entries, each whole, in ascending
// order of `keys` then record number (file order when `sorted` is false);
// which entries the caller may use is the same before and after.
template <typename Entry, typename Order, typename Select, typename Keys>
std::vector<Entry> CheckOrder(const std::vector<Entry>& loaded, bool sorted, Order order, Select select, Keys keys,
                double callerLevel) {
  std::vector<Entry> catalog = loaded;
  std::vector<uint16_t> listedBefore = select(catalog, false, callerLevel).listed;
  order(catalog);
  FUZZ_CHECK(catalog.size() == loaded.size());
  std::vector<bool> seen(loaded.size() + 1);
  for (size_t i = 0; i < catalog.size(); ++i) {
    size_t record = static_cast<size_t>(catalog[i].recordNumber);
    FUZZ_CHECK(record >= 1 && record <= loaded.size() && !seen[record]);
    seen[record] = true;
    FUZZ_CHECK(SameEntry(catalog[i], loaded[record - 1]));
    if (!sorted) FUZZ_CHECK(record == i + 1);
    if (i > 0) {
      auto previous = keys(catalog[i - 1]);
      auto current = keys(catalog[i]);
      FUZZ_CHECK(previous < current);
    }
  }
  builder::Selection after = select(catalog, true, callerLevel);
  int16_t listed = 0;
  for (size_t i = 0; i < catalog.size(); ++i) {
    FUZZ_CHECK(after.listed[i] == listedBefore[static_cast<size_t>(catalog[i].recordNumber) - 1]);
    listed = static_cast<int16_t>(listed + after.listed[i]);
  }
  FUZZ_CHECK(after.accessibleCount == listed);
  return catalog;
}

// A sort key compared with < : name fields by unsigned bytes.
struct Key {
  std::vector<builder::NameField> fields;
  int16_t recordNumber;
  bool operator<(const Key& other) const {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (Before(fields[i], other.fields[i])) return true;
      if (Before(other.fields[i], fields[i])) return false;
    }
    return recordNumber < other.recordNumber;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes = fuzz::Bytes(data, size);

  // One record of each kind from the input's first bytes, zero-filled; the
  // record number from bytes the decoders never read.
  std::string conference = bytes.substr(0, 256);
  conference.resize(256, '\0');
  std::string area = bytes.substr(0, 1280);
  area.resize(1280, '\0');
  auto k = static_cast<int16_t>(WordAt(conference, 200));
  CheckConference(conference, k, nullptr);
  CheckFileArea(area, k, nullptr);

  std::vector<builder::ConferenceEntry> conferences = CheckCatalog<builder::ConferenceEntry>(
      bytes, builder::kConferenceRecordLength, CheckConference, builder::LoadConferences);
  std::vector<builder::FileAreaEntry> areas = CheckCatalog<builder::FileAreaEntry>(
      bytes, builder::kFileAreaRecordLength, CheckFileArea, builder::LoadFileAreas);

  // The options and the caller's level and flags from bytes no record reads.
  auto byteAt = [&](size_t offset) { return offset < bytes.size() ? static_cast<unsigned char>(bytes[offset]) : 0; };
  auto sortConferences = static_cast<int16_t>(byteAt(202) % 4);  // 0 and 3: file order
  auto sortAreas = static_cast<int16_t>(byteAt(203) % 3);        // 0 and 2: file order
  double callerLevel = static_cast<int16_t>(WordAt(conference, 204)) / 4.0;
  // Each flag block holds its record number and an access flag of 0, 1 or 2.
  std::vector<builder::ConferenceUserFlags> flags(conferences.size());
  std::vector<builder::AreaUserFlags> areaFlags(areas.size());
  for (size_t i = 0; i < flags.size(); ++i) {
    flags[i].bytes[0] = static_cast<char>(i + 1);
    flags[i].bytes[1] = static_cast<char>((i + 1) >> 8);
    flags[i].bytes[2] = static_cast<char>(byteAt(i * 256 + 12) % 3);
  }
  for (size_t i = 0; i < areaFlags.size(); ++i) {
    areaFlags[i].accessFlag = static_cast<uint16_t>(byteAt(i * 1280 + 48) % 3);
  }

  std::vector<builder::ConferenceUserFlags> ordered = flags;
  std::vector<builder::ConferenceEntry> inOrder = CheckOrder(
      conferences, sortConferences == 1 || sortConferences == 2,
      [&](std::vector<builder::ConferenceEntry>& c) { builder::OrderConferences(c, ordered, sortConferences); },
      [&](const std::vector<builder::ConferenceEntry>& c, bool afterOrder, double level) {
        return builder::SelectConferences(c, afterOrder ? ordered : flags, level);
      },
      [&](const builder::ConferenceEntry& e) {
        std::vector<builder::NameField> fields;
        if (sortConferences == 2) fields.push_back(e.network);
        if (sortConferences == 1 || sortConferences == 2) fields.push_back(e.name);
        return Key{fields, e.recordNumber};
      },
      callerLevel);
  // Each flag block moved with its conference.
  for (size_t i = 0; i < ordered.size(); ++i) {
    int record = static_cast<unsigned char>(ordered[i].bytes[0]) | static_cast<unsigned char>(ordered[i].bytes[1]) << 8;
    FUZZ_CHECK(record == inOrder[i].recordNumber);
  }
  CheckOrder(
      areas, sortAreas == 1, [&](std::vector<builder::FileAreaEntry>& a) { builder::OrderFileAreas(a, sortAreas); },
      [&](const std::vector<builder::FileAreaEntry>& a, bool, double level) {
        return builder::SelectFileAreas(a, areaFlags, level);
      },
      [&](const builder::FileAreaEntry& e) {
        return Key{sortAreas == 1 ? std::vector{e.name} : std::vector<builder::NameField>{}, e.recordNumber};
      },
      callerLevel);
  return 0;
}
