/*
 * Converts the configuration between a struct and its fixed-size record on disk: a signature word,
 * three text fields of equal width, then seven words. Encoding and decoding share the same offsets
 * and the same word list, which keeps them exact opposites. The file functions only add opening,
 * reading and writing; judging the signature is left to the caller.
 */
#include "config/config_record.h"

#include <cstring>

#include "dos/text_field.h"

namespace vexlor::config {
namespace {

// Field offsets of the record on disk.
constexpr size_t kMainOffset = 2;
// A field is 81 bytes wide, so the node directory starts at 83, the display directory at 164 and
// the words at 245.
constexpr size_t kNodeOffset = kMainOffset + kTextFieldWidth;
constexpr size_t kDisplayOffset = kNodeOffset + kTextFieldWidth;
constexpr size_t kColoursOffset = kDisplayOffset + kTextFieldWidth;  // 245
// Stops the build if a field width or the number of words changes without the record size: 245 +
// 14 = 259.
static_assert(kColoursOffset + 7 * 2 == kRecordSize);

// Writes the low byte first on any host: -2 is 0xFFFE and becomes FE FF.
void PutWord(RecordBytes& bytes, size_t offset, int16_t value) {
  auto u = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<char>(u & 0xFF);
  bytes[offset + 1] = static_cast<char>(u >> 8);
}

int16_t GetWord(const RecordBytes& bytes, size_t offset) {
  // Without the unsigned step, a byte of 0x80 or more could turn negative and spoil the high half.
  // FE 01 must give 0x01FE, or 510.
  auto lo = static_cast<unsigned char>(bytes[offset]);
  auto hi = static_cast<unsigned char>(bytes[offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

// The seven words after the text fields, in record order.
template <typename Record>
auto Words(Record& r) {
  // Pointers let one list serve both directions: a const record yields pointers to const for
  // encoding, a mutable one yields targets for decoding. Reordering them changes the file format.
  return std::array{&r.confNumberColour, &r.confTextColour, &r.fileNumberColour,
                    &r.fileTextColour,   &r.clearScreen,    &r.sortConferences,
                    &r.sortFileAreas};
}

}  // namespace

RecordBytes EncodeConfigRecord(const ConfigRecord& record) {
  RecordBytes bytes{};
  PutWord(bytes, 0, record.signature);
  // The full width is copied, padding included.
  std::memcpy(&bytes[kMainOffset], record.mainDirectory.data(), kTextFieldWidth);
  std::memcpy(&bytes[kNodeOffset], record.nodeDirectory.data(), kTextFieldWidth);
  std::memcpy(&bytes[kDisplayOffset], record.displayDirectory.data(), kTextFieldWidth);
  size_t offset = kColoursOffset;
  for (const int16_t* word : Words(record)) {
    PutWord(bytes, offset, *word);
    offset += 2;
  }
  return bytes;
}

ConfigRecord DecodeConfigRecord(const RecordBytes& bytes) {
  ConfigRecord record;
  record.signature = GetWord(bytes, 0);
  std::memcpy(record.mainDirectory.data(), &bytes[kMainOffset], kTextFieldWidth);
  std::memcpy(record.nodeDirectory.data(), &bytes[kNodeOffset], kTextFieldWidth);
  std::memcpy(record.displayDirectory.data(), &bytes[kDisplayOffset], kTextFieldWidth);
  size_t offset = kColoursOffset;
  for (int16_t* word : Words(record)) {
    *word = GetWord(bytes, offset);
    offset += 2;
  }
  return record;
}

ConfigFileRead ReadConfigFile(dos::FileSystem& fs, const std::string& dosPath) {
  RecordBytes bytes;
  ConfigFileRead read;
  auto file = fs.OpenShared(dosPath);
  read.missing = file->Missing();
  // The whole buffer is decoded whatever the count, so callers need bytesRead and missing to
  // recognise a short or absent file.
  read.bytesRead = file->ReadAt(0, bytes.data(), bytes.size());
  read.record = DecodeConfigRecord(bytes);
  return read;
}

ConfigRecord ReadConfigRecord(dos::FileSystem& fs, const std::string& dosPath) {
  // Drops both of those signs; use ReadConfigFile where they matter.
  return ReadConfigFile(fs, dosPath).record;
}

void WriteConfigRecord(dos::FileSystem& fs, const std::string& dosPath,
                       const ConfigRecord& record) {
  RecordBytes bytes = EncodeConfigRecord(record);
  auto file = fs.OpenForWrite(dosPath);
  file->Write(std::string_view(bytes.data(), bytes.size()));
  // Comes last, so a Write that throws never reaches the commit.
  file->Commit();
}

void SetTextField(TextField& field, std::string_view text) {
  // The copy below takes field.size() bytes, so the padded text must be at least that long.
  std::string padded = dos::PadField(text, field.size());
  std::memcpy(field.data(), padded.data(), field.size());
}

}  // namespace vexlor::config
