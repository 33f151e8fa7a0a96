// Conference (256-byte) and file-area (1280-byte) records: decoding one
// record, and counting and loading a whole catalog through the file layer.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "builder/catalogs.h"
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
void CheckCatalog(const std::string& file, int64_t recordLength, Check check, Load load) {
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
  } catch (const dos::DosError& e) {
    FUZZ_CHECK(!wellFormed);
    FUZZ_CHECK(e.code() == dos::kMalformedRecord);
  }
}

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

  CheckCatalog<builder::ConferenceEntry>(bytes, builder::kConferenceRecordLength, CheckConference,
                                         builder::LoadConferences);
  CheckCatalog<builder::FileAreaEntry>(bytes, builder::kFileAreaRecordLength, CheckFileArea,
                                       builder::LoadFileAreas);
  return 0;
}
