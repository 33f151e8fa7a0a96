// The two-column menu files in the host's display-file language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "builder/catalogs.h"
#include "builder/user_access.h"
#include "dos/file_system.h"
#include "dos/text_field.h"

namespace vexlor::builder {

struct MenuRow {
  std::string numberText;     // record number in decimal
  std::string_view nameText;  // name without trailing blanks, in the catalog entry
};
using MenuTable = std::vector<MenuRow>;

// display directory + prefix + level text + ".BBS". A level text that would
// steer the file elsewhere or name no valid file is code 64.
std::string MenuFilePath(const std::string& displayDirectory, const std::string& prefix,
                         const std::string& levelText);
// The first character of a level text that no file name may hold, in words
// ("\"/\"", "a control character"); empty when there is none.
std::string BadLevelCharacter(const std::string& levelText);

template <typename Entry>
MenuTable BuildMenuTable(const std::vector<Entry>& catalog, const Selection& selection) {
  MenuTable table;
  table.reserve(static_cast<size_t>(selection.accessibleCount));
  for (size_t i = 0; i < catalog.size(); ++i) {
    if (selection.listed[i] != 1) continue;
    table.push_back({std::to_string(catalog[i].recordNumber), dos::TrimTrailingBlanks(FieldView(catalog[i].name))});
  }
  return table;
}

struct MenuColours {
  std::string numberCode;
  std::string textCode;
};

// The menu's bytes: optional "@CLS@" line, then rows of two entries, the
// left column first; CR LF only after a right-hand entry.
std::string FormatColumnMenu(const MenuTable& table, const MenuColours& colours, int16_t clearScreen);

// Writes the menu whole: a temporary file renamed over the old menu.
void WriteColumnMenu(dos::FileSystem& fs, const std::string& path, const MenuTable& table,
                     const MenuColours& colours, int16_t clearScreen);

// The same menu as WriteColumnMenu of BuildMenuTable(catalog, selection),
// each row made as it is written: a large menu needs no table of its rows.
void WriteCatalogMenu(dos::FileSystem& fs, const std::string& path, const std::vector<ConferenceEntry>& catalog,
                      const Selection& selection, const MenuColours& colours, int16_t clearScreen);
void WriteCatalogMenu(dos::FileSystem& fs, const std::string& path, const std::vector<FileAreaEntry>& catalog,
                      const Selection& selection, const MenuColours& colours, int16_t clearScreen);

}  // namespace vexlor::builder
