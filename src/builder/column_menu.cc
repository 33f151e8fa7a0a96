#include "builder/column_menu.h"

#include <algorithm>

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
  out += colours.numberCode;
  out.append(numberWidth - std::min(numberWidth, row.numberText.size()), ' ');
  out += row.numberText;
  out += " - ";
  out += colours.textCode;
  std::string_view name = row.nameText.substr(0, nameField - 1);
  out += name;
  out.append(nameField - name.size(), ' ');
}

}  // namespace

std::string MenuFilePath(const std::string& displayDirectory, const std::string& prefix,
                         const std::string& levelText) {
  for (char c : levelText) {
    if (IsBadLevelByte(static_cast<unsigned char>(c))) {
      dos::Raise(dos::kBadFileName, "caller level text is no valid file name");
    }
  }
  return displayDirectory + prefix + levelText + ".BBS";
}

std::string FormatColumnMenu(const MenuTable& table, const MenuColours& colours, int16_t clearScreen) {
  size_t numberWidth = kNumberWidth;
  for (const MenuRow& row : table) numberWidth = std::max(numberWidth, row.numberText.size());

  std::string out;
  size_t entryBytes = colours.numberCode.size() + colours.textCode.size() + 3 + kNumberWidth + kNameFieldWidth;
  out.reserve(7 + table.size() * (entryBytes + 1));
  if (clearScreen == 1) out += "@CLS@\r\n";
  size_t count = table.size();
  size_t rows = count / 2 + count % 2;
  for (size_t r = 0; r < rows; ++r) {
    AppendEntry(out, table[r], colours, numberWidth);
    if (r + rows < count) {
      AppendEntry(out, table[r + rows], colours, numberWidth);
      out += "\r\n";
    }
  }
  return out;
}

void WriteColumnMenu(dos::FileSystem& fs, const std::string& path, const MenuTable& table,
                     const MenuColours& colours, int16_t clearScreen) {
  std::string bytes = FormatColumnMenu(table, colours, clearScreen);
  auto file = fs.CreateReplacement(path);
  file->Write(bytes);
  file->Commit();
}

}  // namespace vexlor::builder
