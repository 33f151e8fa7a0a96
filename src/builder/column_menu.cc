#include "builder/column_menu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dos/error.h"

namespace vexlor::builder {
namespace {

constexpr size_t kNumberWidth = 3;
constexpr size_t kNameFieldWidth = 33;

bool IsBadLevelByte(unsigned char c) {
  return c < 0x20 || std::string_view("\\/:*?<>|\"").find(static_cast<char>(c)) != std::string_view::npos;
}

void AppendEntry(std::string& out, const MenuRow& row, const MenuColours& colours, size_t numberWidth) {
  // Wider numbers narrow the name, so an entry keeps its 47 bytes.
  size_t nameField = kNameFieldWidth - (numberWidth - kNumberWidth);
  std::string_view number = row.numberText;
  std::string_view name = row.nameText.substr(0, nameField - 1);
  size_t numberPad = numberWidth - std::min(numberWidth, number.size());
  size_t at = out.size();
  out.resize(at + colours.numberCode.size() + numberPad + number.size() + 3 + colours.textCode.size() + nameField);
  char* p = out.data() + at;
  auto put = [&p](std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  };
  put(colours.numberCode);
  std::memset(p, ' ', numberPad);
  p += numberPad;
  put(number);
  put(" - ");
  put(colours.textCode);
  put(name);
  std::memset(p, ' ', nameField - name.size());
}

}  // namespace

std::string MenuFilePath(const std::string& displayDirectory, const std::string& prefix,
                         const std::string& levelText) {
  for (char c : levelText) {
    if (IsBadLevelByte(static_cast<unsigned char>(c))) {
      std::string shown = static_cast<unsigned char>(c) < 0x20 ? "a control character" : "\"" + std::string(1, c) + "\"";
      std::string level = levelText.size() > 40 ? levelText.substr(0, 40) + "..." : levelText;
      dos::Raise(dos::kBadFileName, "the caller level \"" + level + "\" (line 4 of the node information file) holds " +
                                        shown + ", which no file name may hold");
    }
  }
  return displayDirectory + prefix + levelText + ".BBS";
}

namespace {

// Formats the menu a piece at a time: `flush` takes the bytes whenever
// `chunkBytes` have gathered, and the rest at the end.
template <typename Flush>
void FormatInChunks(const MenuTable& table, const MenuColours& colours, int16_t clearScreen,
                    size_t chunkBytes, std::string& out, Flush flush) {
  size_t numberWidth = kNumberWidth;
  for (const MenuRow& row : table) numberWidth = std::max(numberWidth, row.numberText.size());

  if (clearScreen == 1) out += "@CLS@\r\n";
  size_t count = table.size();
  size_t rows = count / 2 + count % 2;
  for (size_t r = 0; r < rows; ++r) {
    AppendEntry(out, table[r], colours, numberWidth);
    if (r + rows < count) {
      AppendEntry(out, table[r + rows], colours, numberWidth);
      out += "\r\n";
    }
    if (out.size() >= chunkBytes) {
      flush(out);
      out.clear();
    }
  }
  if (!out.empty()) flush(out);
}

size_t EntryBytes(const MenuColours& colours) {
  return colours.numberCode.size() + colours.textCode.size() + 3 + kNumberWidth + kNameFieldWidth;
}

}  // namespace

std::string FormatColumnMenu(const MenuTable& table, const MenuColours& colours, int16_t clearScreen) {
  std::string out;
  out.reserve(7 + table.size() * (EntryBytes(colours) + 1));
  FormatInChunks(table, colours, clearScreen, SIZE_MAX, out, [](const std::string&) {});
  return out;
}

void WriteColumnMenu(dos::FileSystem& fs, const std::string& path, const MenuTable& table,
                     const MenuColours& colours, int16_t clearScreen) {
  // Written in pieces through one small buffer: a large menu then needs no
  // fresh memory of its own size. The file shows only when it is complete.
  constexpr size_t kChunk = 16 * 1024;
  auto file = fs.CreateReplacement(path);
  std::string buffer;
  buffer.reserve(kChunk + 2 * (EntryBytes(colours) + 2));
  FormatInChunks(table, colours, clearScreen, kChunk, buffer, [&](const std::string& bytes) { file->Write(bytes); });
  file->Commit();
}

}  // namespace vexlor::builder
