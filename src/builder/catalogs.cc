#include "builder/catalogs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dos/error.h"
#include "dos/fresh_memory.h"
#include "dos/text_field.h"

namespace vexlor::builder {
namespace {

// Bytes of each record the builder reads: the rest is never interpreted.
constexpr size_t kConferenceBytesUsed = 102;
// The name is the last field read: it starts at byte 6 and takes 41 bytes, and 6 + 41 = 47.
// Decoding a field further on needs a larger count, because the decoders index the record without
// checking its length.
constexpr size_t kFileAreaBytesUsed = 47;

// Low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1. Going through unsigned char
// keeps a low byte of 0x80 or more from spreading its sign over the high byte.
int16_t Word(std::string_view record, size_t offset) {
  auto lo = static_cast<unsigned char>(record[offset]);
  auto hi = static_cast<unsigned char>(record[offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

#if defined(__SSE2__)
// The text rule for a 41-byte field with 16-byte vectors: find the first NUL
// and replace it and everything after it by spaces, without a loop.
bool DecodeNameField(const char* from, char* to) {
  static_assert(kNameWidth == 41);
  const __m128i zero = _mm_setzero_si128();
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
  // Starts at 25 rather than 32 so the load ends with the field and reads nothing beyond it. Bytes
  // 25 to 31 are therefore in both b and c, and their NUL bits agree when combined below.
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 25));  // bytes 25 to 40
  uint64_t nuls = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero))) |
                  static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero))) << 16 |
                  static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, zero))) << 25;
  // Must come before the bit count, which is undefined for zero. Nothing has been written to the
  // target yet.
  if (nuls == 0) return false;
  auto length = static_cast<char>(__builtin_ctzll(nuls));
  const __m128i spaces = _mm_set1_epi8(' ');
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // With the first NUL at 5, positions 0 to 4 keep their bytes and 5 to 40 become spaces; at 0 the
  // comparison is with -1, so all turn to spaces. The largest position is 25 + 15 = 40, well
  // inside a signed byte.
  auto padded = [&](__m128i bytes, char start) {
    // Positions at or past the NUL: start + i > length - 1.
    __m128i past = _mm_cmpgt_epi8(_mm_add_epi8(index, _mm_set1_epi8(start)), _mm_set1_epi8(static_cast<char>(length - 1)));
    return _mm_or_si128(_mm_and_si128(past, spaces), _mm_andnot_si128(past, bytes));
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), padded(a, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), padded(b, 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 25), padded(c, 25));
  return true;
}
#else
bool DecodeNameField(const char* from, char* to) {
  return dos::DecodeNulField(std::string_view(from, kNameWidth), to);
}
#endif

[[noreturn]] void RaiseNoNul(size_t offset, int16_t recordNumber) {
  dos::Raise(dos::kMalformedRecord, "record " + std::to_string(recordNumber) + ": the name field at bytes " +
                                        std::to_string(offset) + " to " + std::to_string(offset + kNameWidth - 1) +
                                        " holds no NUL byte to end it");
}

// Decodes a name field straight into its place in the entry.
void PutName(std::string_view record, size_t offset, int16_t recordNumber, NameField& field) {
  if (!DecodeNameField(record.data() + offset, field.data())) RaiseNoNul(offset, recordNumber);
}

void DecodeConference(std::string_view record, int16_t recordNumber, ConferenceEntry& e) {
  e.recordNumber = recordNumber;
  e.level = Word(record, 0);
  e.restricted = static_cast<uint16_t>(Word(record, 10));
  PutName(record, 20, recordNumber, e.name);
  PutName(record, 61, recordNumber, e.network);
}

void DecodeFileArea(std::string_view record, int16_t recordNumber, FileAreaEntry& e) {
  e.level = Word(record, 0);
  e.restricted = static_cast<uint16_t>(Word(record, 4));
  PutName(record, 6, recordNumber, e.name);
  e.recordNumber = recordNumber;
}

// Records read by one thread a batch at a time, through a small buffer.
constexpr size_t kBatchRecords = 128;
// Records read by the threads a piece of the file at a time, each into a
// buffer of its own.
constexpr size_t kPieceBytes = 64 * 1024;
// How a catalog maps is seen from its first MiB.
constexpr int64_t kProbeBytes = 1024 * 1024;

// Reads only the bytes of each record that are used and decodes them
// straight into their entries.
template <typename Entry, typename Decode>
std::vector<Entry> LoadRecords(dos::FileSystem& fs, const std::string& dosPath, int16_t count, int64_t recordLength,
                               size_t bytesUsed, Workers& workers, Decode decode) {
  std::vector<Entry> entries;
  dos::ResizeFresh(entries, static_cast<size_t>(std::max<int16_t>(count, 0)));
  auto file = fs.OpenShared(dosPath);
  auto decodeRun = [&](size_t first, size_t n, const char* bytes, size_t stride) {
    for (size_t k = 0; k < n; ++k) {
      decode(std::string_view(bytes + k * stride, bytesUsed), static_cast<int16_t>(first + k + 1), entries[first + k]);
    }
  };
  const size_t stride = static_cast<size_t>(recordLength);
  if (workers.threads() > 1) {
    // Each piece is read whole by pread and its records decoded where they
    // lie; a failure is the lowest piece's, and within it the lowest record's.
    size_t perPiece = std::max<size_t>(kPieceBytes / stride, 1);
    workers.ForEach((entries.size() + perPiece - 1) / perPiece, [&](size_t piece) {
      thread_local std::string run;
      size_t first = piece * perPiece, n = std::min(perPiece, entries.size() - first);
      run.resize((n - 1) * stride + bytesUsed);
      file->ReadAt(static_cast<int64_t>(first * stride), run.data(), run.size());
      decodeRun(first, n, run.data(), stride);
    });
    return entries;
  }
  std::string batch(std::min(entries.size(), kBatchRecords) * bytesUsed, '\0');
  for (size_t first = 0; first < entries.size(); first += kBatchRecords) {
    size_t n = std::min(kBatchRecords, entries.size() - first);
    file->ReadRecords(static_cast<int64_t>(first * stride), recordLength, n, bytesUsed, batch.data());
    decodeRun(first, n, batch.data(), bytesUsed);
  }
  return entries;
}

}  // namespace

bool CatalogMapsInLargePages(dos::FileSystem& fs, const std::string& dosPath) {
  auto file = fs.OpenShared(dosPath);
  int64_t bytes = std::min(file->Size(), kProbeBytes);
  return bytes > 0 && file->MapsInLargePages(0, static_cast<size_t>(bytes));
}

int16_t CountRecords(dos::FileSystem& fs, const std::string& dosPath, int64_t recordLength) {
  // The division drops an incomplete record at the end.
  int64_t records = fs.OpenShared(dosPath)->Size() / recordLength;
  // Checked while the count is still 64 bits wide, before the cast below narrows it.
  if (records > kMaxRecords) {
    dos::Raise(dos::kOverflow, std::to_string(records) + " records, more than the " + std::to_string(kMaxRecords) +
                                   " a catalog may hold");
  }
  return static_cast<int16_t>(records);
}

std::vector<ConferenceEntry> LoadConferences(dos::FileSystem& fs, const std::string& dosPath, int16_t count) {
  Workers alone(1);
  return LoadRecords<ConferenceEntry>(fs, dosPath, count, kConferenceRecordLength, kConferenceBytesUsed, alone,
                                      [](std::string_view record, int16_t number, ConferenceEntry& e) {
                                        DecodeConference(record, number, e);
                                      });
}

std::vector<FileAreaEntry> LoadFileAreas(dos::FileSystem& fs, const std::string& dosPath, int16_t count,
                                         Workers& workers) {
  return LoadRecords<FileAreaEntry>(fs, dosPath, count, kFileAreaRecordLength, kFileAreaBytesUsed, workers,
                                    [](std::string_view record, int16_t number, FileAreaEntry& e) {
                                      DecodeFileArea(record, number, e);
                                    });
}

}  // namespace vexlor::builder
