// The host's conference (MCONF.DAT) and file-area (FAREA.DAT) catalogs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/workers.h"
#include "dos/file_system.h"

namespace vexlor::builder {

constexpr size_t kNameWidth = 41;
constexpr int64_t kConferenceRecordLength = 256;
constexpr int64_t kFileAreaRecordLength = 1280;
constexpr int kMaxRecords = 32766;

// A name cut at its NUL and padded with spaces: always ends in a space.
using NameField = std::array<char, kNameWidth>;

struct ConferenceEntry {
  int16_t recordNumber = 0;  // 1-based position in MCONF.DAT
  int16_t level = 0;
  uint16_t restricted = 0;
  NameField name{};
  NameField network{};
};

struct FileAreaEntry {
  int16_t level = 0;
  uint16_t restricted = 0;
  NameField name{};
  int16_t recordNumber = 0;  // 1-based position in FAREA.DAT; finds its flags
};

inline std::string_view FieldView(const NameField& f) { return {f.data(), f.size()}; }

// Whether the catalog's first MiB maps in large pages: one thread then
// reads it through its map faster than several read it by position.
bool CatalogMapsInLargePages(dos::FileSystem& fs, const std::string& dosPath);

// Whole records in the file; a trailing partial record does not count.
// More than 32766 is a failure.
int16_t CountRecords(dos::FileSystem& fs, const std::string& dosPath, int64_t recordLength);

// Loads `count` entries; records the file no longer has read as zeros. A
// name field without NUL is a failure, the first record's where several
// are bad. Conferences are read through ReadRecords on this thread: their
// catalog is at most 0.8 MiB. With more than one thread in `workers` the
// file areas are read by position and decoded in pieces by all of them;
// with one, as the conferences are.
std::vector<ConferenceEntry> LoadConferences(dos::FileSystem& fs, const std::string& dosPath, int16_t count);
std::vector<FileAreaEntry> LoadFileAreas(dos::FileSystem& fs, const std::string& dosPath, int16_t count,
                                         Workers& workers);

}  // namespace vexlor::builder
