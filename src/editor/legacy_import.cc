#include "editor/legacy_import.h"

#include <array>
#include <cmath>
#include <limits>

#include "dos/cp850.h"
#include "dos/error.h"
#include "dos/number_text.h"
#include "editor/editor.h"
#include "editor/record_fields.h"

namespace vexlor::editor {
namespace {

constexpr size_t kReadChunk = 4096;
// A text configuration is a few hundred bytes. Past this much without its
// seven lines a file is taken for something else, so a huge file or an
// endless device cannot hang the editor or fill its memory.
constexpr size_t kMaxLegacyBytes = 64 * 1024;

// Splits complete lines off the front of `data`. At the end of the file a
// last line without a line end is complete; before it, a CR as the last byte
// may still be followed by its LF, so that line waits for more data.
std::vector<std::string> SplitLines(std::string_view data, bool atEnd) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (lines.size() < kLegacyLineCount && start < data.size()) {
    size_t end = data.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      if (atEnd) lines.emplace_back(data.substr(start));
      break;
    }
    if (data[end] == '\r' && end + 1 == data.size() && !atEnd) break;
    lines.emplace_back(data.substr(start, end - start));
    start = end + 1;
    if (data[end] == '\r' && start < data.size() && data[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace

LegacyLines ReadLegacyLines(dos::FileSystem& fs, const std::string& dosPath) {
  auto file = fs.OpenText(dosPath);
  std::string data;
  LegacyLines result;
  for (;;) {
    char chunk[kReadChunk];
    size_t got = file->ReadAt(static_cast<int64_t>(data.size()), chunk, sizeof chunk);
    data.append(chunk, got);
    bool atEnd = got < sizeof chunk;
    result.lines = SplitLines(data, atEnd);
    if (result.lines.size() == kLegacyLineCount || atEnd) break;
    if (data.size() >= kMaxLegacyBytes) {
      result.lines.clear();
      break;
    }
  }
  result.empty = data.empty();
  return result;
}

std::string_view LegacyValue(std::string_view line) {
  size_t equals = line.find('=');
  return equals == std::string_view::npos ? line : line.substr(equals + 1);
}

int16_t LegacyColour(std::string_view line) {
  if (!line.empty()) {
    char last = line.back();
    if (last == '=' || last == 'D' || last == 'd') return config::kColourDefault;
    if (last == 'R' || last == 'r') return config::kColourRandom;
  }
  std::string value = dos::Cp850Capitals(LegacyValue(line));
  double number = dos::RoundHalfEven(dos::ReadNumber(value));
  if (!(number >= std::numeric_limits<int16_t>::min() &&
        number <= std::numeric_limits<int16_t>::max())) {
    dos::Raise(dos::kOverflow, "colour number " + value + " out of range");
  }
  return static_cast<int16_t>(number);
}

LegacyImport ImportLegacyConfig(Editor& editor, const std::string& dosPath) {
  LegacyLines read = ReadLegacyLines(editor.fs, dosPath);
  if (read.empty) return LegacyImport::kEmptyFile;
  if (read.lines.size() < kLegacyLineCount) return LegacyImport::kTooFewLines;
  // Every colour is read before anything changes, so an unreadable one
  // leaves the form and the record as they were.
  std::array<int16_t, kColourListCount> colours;
  for (int i = 0; i < kColourListCount; ++i) colours[i] = LegacyColour(read.lines[3 + i]);

  for (int i = 0; i < kDirectoryFieldCount; ++i) {
    std::string directory = dos::Cp850Capitals(LegacyValue(read.lines[i]));
    forms::SetText(forms::ControlAt(editor.form, "Text1", i), directory);
    config::SetTextField(editor.record.*kDirectoryFields[i], directory);
  }
  for (int i = 0; i < kColourListCount; ++i) {
    editor.record.*kColourFields[i] = colours[i];
    forms::SetSelectedIndex(forms::ControlAt(editor.form, "Combo1", i), colours[i] - 1);
  }
  for (const OptionList& option : kOptionLists) {
    forms::SetSelectedIndex(forms::ControlAt(editor.form, option.list), 0);
    editor.record.*option.field = 0;
  }
  return LegacyImport::kImported;
}

}  // namespace vexlor::editor
