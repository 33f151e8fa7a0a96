#include "builder/catalogs.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
  NameField field;
  if (!dos::DecodeNulField(record.substr(offset, kNameWidth), field.data())) {
    dos::Raise(dos::kMalformedRecord,
               "record " + std::to_string(recordNumber) + ": name field without NUL");
  }
  return field;
}

// Fresh memory costs a page fault per page when first written; asking for
// the pages in one call is cheaper. Only a hint: the contents are unchanged.
void PrefaultForWriting(void* start, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes == 0) return;
  auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  auto from = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
  auto to = reinterpret_cast<uintptr_t>(start) + bytes;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)bytes;
#endif
}

// Reads only the bytes of each record that are used, a batch of records at
// a time; the file layer makes these small strided reads cheap.
template <typename Entry, typename Decode>
std::vector<Entry> LoadRecords(dos::FileSystem& fs, const std::string& dosPath, int16_t count,
                               int64_t recordLength, size_t bytesUsed, Decode decode) {
  constexpr int kBatch = 128;
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(std::max<int16_t>(count, 0)));
  PrefaultForWriting(entries.data(), entries.capacity() * sizeof(Entry));
  auto file = fs.OpenShared(dosPath);
  std::string batch(kBatch * bytesUsed, '\0');
  for (int first = 1; first <= count; first += kBatch) {
    int n = std::min(kBatch, count - first + 1);
    file->ReadRecords((first - 1) * recordLength, recordLength, static_cast<size_t>(n), bytesUsed, batch.data());
    for (int k = 0; k < n; ++k) {
      entries.push_back(decode(std::string_view(batch).substr(static_cast<size_t>(k) * bytesUsed, bytesUsed),
                               static_cast<int16_t>(first + k)));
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
