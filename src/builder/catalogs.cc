#include "builder/catalogs.h"

#include <algorithm>
#include <cstring>

#include "dos/error.h"
#include "dos/text_field.h"

namespace vexlor::builder {
namespace {

// Bytes of each record the builder reads: the rest is never interpreted.
constexpr size_t kConferenceBytesUsed = 102;
constexpr size_t kFileAreaBytesUsed = 47;

int16_t Word(std::string_view record, size_t offset) {
  auto lo = static_cast<unsigned char>(record[offset]);
  auto hi = static_cast<unsigned char>(record[offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

NameField Name(std::string_view record, size_t offset, int16_t recordNumber) {
  auto text = dos::DecodeNulField(record.substr(offset, kNameWidth));
  if (!text) {
    dos::Raise(dos::kMalformedRecord,
               "record " + std::to_string(recordNumber) + ": name field without NUL");
  }
  NameField field;
  std::memcpy(field.data(), text->data(), kNameWidth);
  return field;
}

// Reads the used prefix of records 1..count in batches, so a large catalog
// costs few system calls.
template <typename Entry, typename Decode>
std::vector<Entry> LoadRecords(dos::FileSystem& fs, const std::string& dosPath, int16_t count,
                               int64_t recordLength, size_t bytesUsed, Decode decode) {
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(std::max<int16_t>(count, 0)));
  auto file = fs.OpenShared(dosPath);
  constexpr int kBatchBytes = 256 * 1024;
  const int batchRecords = static_cast<int>(std::max<int64_t>(1, kBatchBytes / recordLength));
  std::string buffer;
  for (int first = 1; first <= count; first += batchRecords) {
    int n = std::min(batchRecords, count - first + 1);
    size_t span = static_cast<size_t>((n - 1) * recordLength) + bytesUsed;
    buffer.resize(span);
    file->ReadAt((first - 1) * recordLength, buffer.data(), span);
    for (int i = 0; i < n; ++i) {
      std::string_view record(buffer.data() + i * recordLength, bytesUsed);
      entries.push_back(decode(record, static_cast<int16_t>(first + i)));
    }
  }
  return entries;
}

}  // namespace

int16_t CountRecords(dos::FileSystem& fs, const std::string& dosPath, int64_t recordLength) {
  int64_t records = fs.OpenShared(dosPath)->Size() / recordLength;
  if (records > kMaxRecords) {
    dos::Raise(dos::kOverflow, dosPath + ": more than 32766 records");
  }
  return static_cast<int16_t>(records);
}

ConferenceEntry DecodeConference(std::string_view record, int16_t recordNumber) {
  ConferenceEntry e;
  e.recordNumber = recordNumber;
  e.level = Word(record, 0);
  e.restricted = static_cast<uint16_t>(Word(record, 10));
  e.name = Name(record, 20, recordNumber);
  e.network = Name(record, 61, recordNumber);
  return e;
}

FileAreaEntry DecodeFileArea(std::string_view record, int16_t recordNumber) {
  FileAreaEntry e;
  e.level = Word(record, 0);
  e.restricted = static_cast<uint16_t>(Word(record, 4));
  e.name = Name(record, 6, recordNumber);
  e.recordNumber = recordNumber;
  return e;
}

std::vector<ConferenceEntry> LoadConferences(dos::FileSystem& fs, const std::string& dosPath,
                                             int16_t count) {
  return LoadRecords<ConferenceEntry>(fs, dosPath, count, kConferenceRecordLength,
                                      kConferenceBytesUsed, DecodeConference);
}

std::vector<FileAreaEntry> LoadFileAreas(dos::FileSystem& fs, const std::string& dosPath,
                                         int16_t count) {
  return LoadRecords<FileAreaEntry>(fs, dosPath, count, kFileAreaRecordLength, kFileAreaBytesUsed,
                                    DecodeFileArea);
}

}  // namespace vexlor::builder
