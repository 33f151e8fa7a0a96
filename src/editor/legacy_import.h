// The older seven-line text configuration: three directories and four
// colours, each line a key, "=" and a value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file_system.h"

namespace vexlor::editor {

struct Editor;

constexpr size_t kLegacyLineCount = 7;

struct LegacyLines {
  std::vector<std::string> lines;  // at most seven, without their line ends
  bool empty = false;              // the file has no bytes at all
};

// Reads the first seven lines. A line ends at CR LF, a lone CR or a lone LF;
// a last line without a line end counts. Raises DosError for file errors.
LegacyLines ReadLegacyLines(dos::FileSystem& fs, const std::string& dosPath);

// The value of a line: everything after its first "=", or all of it.
std::string_view LegacyValue(std::string_view line);
// The colour a line gives: 16 for a line ending in "=", D or d; 17 for one
// ending in R or r; otherwise its value read as a number, a half rounded to
// even. Raises DosError kOverflow for a number beyond 16 bits.
int16_t LegacyColour(std::string_view line);

enum class LegacyImport { kImported, kEmptyFile, kTooFewLines };

// Imports the file into the form's fields and lists and the record (but not
// its signature). Changes nothing unless it returns kImported; file errors
// and colour numbers beyond 16 bits raise DosError, also changing nothing.
LegacyImport ImportLegacyConfig(Editor& editor, const std::string& dosPath);

}  // namespace vexlor::editor
