// The 259-byte configuration record shared by the builder and the editor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/file_system.h"

namespace vexlor::config {

constexpr size_t kRecordSize = 259;
constexpr size_t kTextFieldWidth = 81;
constexpr int16_t kSignature = 2;
constexpr int16_t kColourDefault = 16;
constexpr int16_t kColourRandom = 17;

using TextField = std::array<char, kTextFieldWidth>;

struct ConfigRecord {
  int16_t signature = 0;
  TextField mainDirectory{};
  TextField nodeDirectory{};
  TextField displayDirectory{};
  int16_t confNumberColour = 0;
  int16_t confTextColour = 0;
  int16_t fileNumberColour = 0;
  int16_t fileTextColour = 0;
  int16_t clearScreen = 0;
  int16_t sortConferences = 0;
  int16_t sortFileAreas = 0;

  bool operator==(const ConfigRecord&) const = default;
};

using RecordBytes = std::array<char, kRecordSize>;

// Little-endian, packed, byte-exact on any host.
RecordBytes EncodeConfigRecord(const ConfigRecord& record);
ConfigRecord DecodeConfigRecord(const RecordBytes& bytes);

// Shared read of the first 259 bytes; missing bytes read as zero, and a
// missing file (its directory existing) reads as 259 zero bytes.
ConfigRecord ReadConfigRecord(dos::FileSystem& fs, const std::string& dosPath);

// The record and what the file held of it, for saying why one is refused.
struct ConfigFileRead {
  ConfigRecord record;
  size_t bytesRead = 0;  // of the record's 259; the rest read as zero
  bool missing = false;  // no such file: read as empty, nothing created
};
ConfigFileRead ReadConfigFile(dos::FileSystem& fs, const std::string& dosPath);
// One write of 259 bytes at offset 0; creates a missing file, never truncates.
void WriteConfigRecord(dos::FileSystem& fs, const std::string& dosPath,
                       const ConfigRecord& record);

// Stores the first 81 bytes of `text`, padding with spaces.
void SetTextField(TextField& field, std::string_view text);
// The field's 81 bytes as text (trailing blanks included).
inline std::string FieldText(const TextField& field) {
  return std::string(field.data(), field.size());
}

}  // namespace vexlor::config
