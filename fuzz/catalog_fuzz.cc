// Conference (256-byte) and file-area (1280-byte) records: counting and
// loading a whole catalog through the file layer, ordering it and keeping
// what a caller may use.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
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

// The ways a catalog is read and ordered: on one thread, and by several.
builder::Workers& One() {
  static builder::Workers one(1);
  return one;
}
builder::Workers& Several() {
  static builder::Workers several(3);
  return several;
}

int16_t WordAt(std::string_view record, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(record[offset]) |
                                                    static_cast<unsigned char>(record[offset + 1]) << 8));
}

// A name field by the text rule, spelled out: the bytes before its first
// NUL, then spaces to 41; none when the field holds no NUL.
std::optional<builder::NameField> ExpectedName(std::string_view record, size_t offset) {
  std::string_view raw = record.substr(offset, builder::kNameWidth);
  size_t length = raw.find('\0');
  if (length == std::string_view::npos) return std::nullopt;
  builder::NameField name;
  name.fill(' ');
  std::copy(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(length), name.begin());
  return name;
}

// The entries records give, spelled out; none for a malformed record.
std::optional<builder::ConferenceEntry> ExpectedConference(std::string_view record, int16_t k) {
  auto name = ExpectedName(record, 20), network = ExpectedName(record, 61);
  if (!name || !network) return std::nullopt;
  builder::ConferenceEntry e;
  e.recordNumber = k;
  e.level = WordAt(record, 0);
  e.restricted = static_cast<uint16_t>(WordAt(record, 10));
  e.name = *name;
  e.network = *network;
  return e;
}

std::optional<builder::FileAreaEntry> ExpectedFileArea(std::string_view record, int16_t k) {
  auto name = ExpectedName(record, 6);
  if (!name) return std::nullopt;
  builder::FileAreaEntry e;
  e.level = WordAt(record, 0);
  e.restricted = static_cast<uint16_t>(WordAt(record, 4));
  e.name = *name;
  e.recordNumber = k;
  return e;
}

bool SameEntry(const builder::ConferenceEntry& a, const builder::ConferenceEntry& b) {
  return a.recordNumber == b.recordNumber && a.level == b.level && a.restricted == b.restricted &&
         a.name == b.name && a.network == b.network;
}
bool SameEntry(const builder::FileAreaEntry& a, const builder::FileAreaEntry& b) {
  return a.recordNumber == b.recordNumber && a.level == b.level && a.restricted == b.restricted &&
         a.name == b.name;
}

// The input as a whole catalog file, loaded on one thread and by several:
// each record as the rules give it, records the file lacks (it "shrank"
// after counting) zero-filled, and a malformed record refused.
template <typename Entry, typename Expected, typename Load>
std::vector<Entry> CheckCatalog(const std::string& file, int64_t recordLength, Expected expectedOf, Load load) {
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
    std::optional<Entry> e = expectedOf(record, k);
    if (!e) {
      wellFormed = false;
      break;
    }
    expected.push_back(*e);
  }
  std::vector<Entry> loaded;
  for (builder::Workers* workers : {&One(), &Several()}) {
    try {
      loaded = load(fs, kPath, static_cast<int16_t>(count + 1), *workers);
      FUZZ_CHECK(wellFormed);
      FUZZ_CHECK(loaded.size() == expected.size());
      for (size_t i = 0; i < loaded.size(); ++i) FUZZ_CHECK(SameEntry(loaded[i], expected[i]));
    } catch (const dos::DosError& e) {
      FUZZ_CHECK(!wellFormed);
      FUZZ_CHECK(e.code() == dos::kMalformedRecord);
      loaded.clear();
    }
  }
  return loaded;
}

// Byte by byte as unsigned values.
bool Before(const builder::NameField& a, const builder::NameField& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

template <typename Entry>
std::vector<int16_t> Records(const std::vector<Entry>& catalog) {
  std::vector<int16_t> records;
  for (const Entry& e : catalog) records.push_back(e.recordNumber);
  return records;
}

// Ordering a loaded catalog: the same entries, each whole, in ascending
// order of `keys` then record number (file order when `sorted` is false).
// Keeping what the caller may use keeps exactly the entries the rule lists,
// and keeping before ordering gives what ordering before keeping gives.
template <typename Entry, typename Order, typename Keep, typename Listed, typename Keys>
void CheckOrder(const std::vector<Entry>& loaded, bool sorted, Order order, Keep keep, Listed listed, Keys keys) {
  std::vector<Entry> catalog = loaded;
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
  std::vector<int16_t> expected;
  for (const Entry& e : catalog) {
    if (listed(e)) expected.push_back(e.recordNumber);
  }
  std::vector<Entry> keptThenOrdered = loaded, orderedThenKept = catalog;
  keep(keptThenOrdered);
  order(keptThenOrdered);
  keep(orderedThenKept);
  FUZZ_CHECK(Records(orderedThenKept) == expected);
  FUZZ_CHECK(Records(keptThenOrdered) == expected);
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

  std::vector<builder::ConferenceEntry> conferences = CheckCatalog<builder::ConferenceEntry>(
      bytes, builder::kConferenceRecordLength, ExpectedConference,
      [](dos::FileSystem& fs, const std::string& path, int16_t count, builder::Workers&) {
        return builder::LoadConferences(fs, path, count);
      });
  std::vector<builder::FileAreaEntry> areas = CheckCatalog<builder::FileAreaEntry>(
      bytes, builder::kFileAreaRecordLength, ExpectedFileArea, builder::LoadFileAreas);

  // The options and the caller's level and flags from bytes no record reads.
  std::string conference = bytes.substr(0, 256);
  conference.resize(256, '\0');
  auto byteAt = [&](size_t offset) { return offset < bytes.size() ? static_cast<unsigned char>(bytes[offset]) : 0; };
  auto sortConferences = static_cast<int16_t>(byteAt(202) % 4);  // 0 and 3: file order
  auto sortAreas = static_cast<int16_t>(byteAt(203) % 3);        // 0 and 2: file order
  double callerLevel = static_cast<int16_t>(WordAt(conference, 204)) / 4.0;
  // Access flags of 0, 1 or 2, by record.
  std::vector<builder::ConferenceUserFlags> flags(conferences.size());
  std::vector<builder::AreaUserFlags> areaFlags(areas.size());
  for (size_t i = 0; i < flags.size(); ++i) flags[i].bytes[2] = static_cast<char>(byteAt(i * 256 + 12) % 3);
  for (size_t i = 0; i < areaFlags.size(); ++i) {
    areaFlags[i].accessFlag = static_cast<uint16_t>(byteAt(i * 1280 + 48) % 3);
  }

  CheckOrder(
      conferences, sortConferences == 1 || sortConferences == 2,
      [&](std::vector<builder::ConferenceEntry>& c) { builder::OrderConferences(c, sortConferences); },
      [&](std::vector<builder::ConferenceEntry>& c) { builder::KeepListedConferences(c, flags, callerLevel); },
      [&](const builder::ConferenceEntry& e) {
        return builder::IsListed(e.level, e.restricted, flags[static_cast<size_t>(e.recordNumber - 1)].accessFlag(),
                                 callerLevel);
      },
      [&](const builder::ConferenceEntry& e) {
        std::vector<builder::NameField> fields;
        if (sortConferences == 2) fields.push_back(e.network);
        if (sortConferences == 1 || sortConferences == 2) fields.push_back(e.name);
        return Key{fields, e.recordNumber};
      });
  for (builder::Workers* workers : {&One(), &Several()}) {
    CheckOrder(
        areas, sortAreas == 1,
        [&](std::vector<builder::FileAreaEntry>& a) { builder::OrderFileAreas(a, sortAreas, *workers); },
        [&](std::vector<builder::FileAreaEntry>& a) { builder::KeepListedFileAreas(a, areaFlags, callerLevel); },
        [&](const builder::FileAreaEntry& e) {
          return builder::IsListed(e.level, e.restricted, areaFlags[static_cast<size_t>(e.recordNumber - 1)].accessFlag,
                                   callerLevel);
        },
        [&](const builder::FileAreaEntry& e) {
          return Key{sortAreas == 1 ? std::vector{e.name} : std::vector<builder::NameField>{}, e.recordNumber};
        });
  }
  return 0;
}
