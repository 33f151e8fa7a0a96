// The editor's import of the seven-line text configuration: its line
// reading through the file layer, each line's colour, and the import into
// the form and the record.
#include <cstdint>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "dos/cp850.h"
#include "dos/error.h"
#include "dos/number_text.h"
#include "editor/editor.h"
#include "editor/legacy_import.h"
#include "editor/record_fields.h"
#include "forms/form.h"
#include "fuzz_check.h"
#include "memory_file_system.h"

using namespace vexlor;

namespace {

constexpr char kPath[] = "C:\\BBS\\OLD.CFG";

// The lines of a text: each ends at CR LF, a lone CR or a lone LF, and a
// last line without an end counts.
std::vector<std::string> SevenLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < text.size() && lines.size() < editor::kLegacyLineCount; ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open && lines.size() < editor::kLegacyLineCount) lines.push_back(line);
  return lines;
}

bool HasSmallLetter(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (dos::Cp850Capital(b) != b) return true;
  }
  return false;
}

// What a colour line gives, or false when its number is beyond 16 bits.
bool CheckColour(std::string_view line, int16_t* colour) {
  try {
    int16_t c = editor::LegacyColour(line);
    char last = line.empty() ? '\0' : line.back();
    if (last == '=' || last == 'D' || last == 'd') {
      FUZZ_CHECK(c == config::kColourDefault);
    } else if (last == 'R' || last == 'r') {
      FUZZ_CHECK(c == config::kColourRandom);
    } else {
      double read = dos::RoundHalfEven(dos::ReadNumber(dos::Cp850Capitals(editor::LegacyValue(line))));
      FUZZ_CHECK(c == read);
    }
    *colour = c;
    return true;
  } catch (const dos::DosError& e) {
    FUZZ_CHECK(e.code() == dos::kOverflow);
    return false;
  }
}

struct FormState {
  std::vector<std::string> texts;
  std::vector<int> selected;
  bool operator==(const FormState&) const = default;
};

FormState StateOf(const forms::Form& form) {
  FormState s;
  for (const forms::Control& c : form.controls) {
    s.texts.push_back(c.text);
    s.selected.push_back(c.selected);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = fuzz::Bytes(data, size);
  fuzz::MemoryFileSystem fs;
  fs.files[kPath] = file;

  editor::LegacyLines read = editor::ReadLegacyLines(fs, kPath);
  std::vector<std::string> expected = SevenLines(file);
  FUZZ_CHECK(read.lines == expected);
  FUZZ_CHECK(read.empty == file.empty());
  for (const std::string& line : read.lines) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    std::string_view value = editor::LegacyValue(line);
    FUZZ_CHECK(line.size() >= value.size() && line.compare(line.size() - value.size(), value.size(), value) == 0);
  }

  // One input in sixteen (first byte 0xF0 or more) again behind a first line
  // that ends its data within the reader's first 4 KiB chunk, so a CR LF
  // can straddle two chunks.
  if (size > 0 && data[0] >= 0xf0) {
    fuzz::MemoryFileSystem padded;
    std::string behind = std::string(4096 - 1 - data[0] % 8, 'x') + file;
    padded.files[kPath] = behind;
    FUZZ_CHECK(editor::ReadLegacyLines(padded, kPath).lines == SevenLines(behind));
  }

  bool coloursRead = read.lines.size() == editor::kLegacyLineCount;
  std::vector<int16_t> colours(editor::kColourListCount);
  for (size_t i = 3; i < read.lines.size(); ++i) {
    if (!CheckColour(read.lines[i], &colours[i - 3])) coloursRead = false;
  }

  // The import, on an editor showing its defaults.
  editor::Editor ed(fs, "");
  editor::StartUp(ed);
  ed.record.signature = 123;  // the import leaves the signature to its caller
  config::ConfigRecord before = ed.record;
  FormState formBefore = StateOf(ed.form);
  try {
    editor::LegacyImport result = editor::ImportLegacyConfig(ed, kPath);
    FUZZ_CHECK(ed.record.signature == 123);
    if (result != editor::LegacyImport::kImported) {
      FUZZ_CHECK(result == (file.empty() ? editor::LegacyImport::kEmptyFile
                                         : editor::LegacyImport::kTooFewLines));
      FUZZ_CHECK(read.lines.size() < editor::kLegacyLineCount);
      FUZZ_CHECK(ed.record == before);
      FUZZ_CHECK(StateOf(ed.form) == formBefore);
      return 0;
    }
    FUZZ_CHECK(coloursRead);
    for (int i = 0; i < editor::kDirectoryFieldCount; ++i) {
      std::string directory = dos::Cp850Capitals(editor::LegacyValue(read.lines[i]));
      const config::TextField& field = ed.record.*editor::kDirectoryFields[i];
      config::TextField padded;
      config::SetTextField(padded, directory);
      FUZZ_CHECK(field == padded);
      FUZZ_CHECK(!HasSmallLetter(config::FieldText(field)));
      FUZZ_CHECK(forms::ControlAt(ed.form, "Text1", i).text == directory);
    }
    for (int i = 0; i < editor::kColourListCount; ++i) {
      int16_t colour = ed.record.*editor::kColourFields[i];
      FUZZ_CHECK(colour == colours[i]);
      int selected = forms::ControlAt(ed.form, "Combo1", i).selected;
      FUZZ_CHECK(selected == (colour >= 1 && colour <= 17 ? colour - 1 : -1));
    }
    for (const editor::OptionList& option : editor::kOptionLists) {
      FUZZ_CHECK(ed.record.*option.field == 0);
      FUZZ_CHECK(forms::ControlAt(ed.form, option.list).selected == 0);
    }
  } catch (const dos::DosError& e) {
    // Only a colour number beyond 16 bits is refused, changing nothing.
    FUZZ_CHECK(e.code() == dos::kOverflow);
    FUZZ_CHECK(read.lines.size() == editor::kLegacyLineCount && !coloursRead);
    FUZZ_CHECK(ed.record == before);
    FUZZ_CHECK(StateOf(ed.form) == formBefore);
  }
  return 0;
}
