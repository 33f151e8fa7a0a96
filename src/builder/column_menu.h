// The two-column menu files in the host's display-file language.
#pragma once

#include <string>
#include <vector>

#include "builder/catalogs.h"
#include "builder/workers.h"
#include "dos/file_system.h"

namespace vexlor::builder {

// display directory + prefix + level text + ".BBS". A level text that would
// steer the file elsewhere or name no valid file is code 64.
std::string MenuFilePath(const std::string& displayDirectory, const std::string& prefix,
                         const std::string& levelText);
// The first character of a level text that no file name may hold, in words
// ("\"/\"", "a control character"); empty when there is none.
std::string BadLevelCharacter(const std::string& levelText);

struct MenuColours {
  std::string numberCode;
  std::string textCode;
};

// Writes the menu of every entry of `listed`, in its order, whole: a
// temporary file renamed over the old menu. An optional "@CLS@" line, then
// rows of two entries, the left column first; CR LF only after a
// right-hand entry. With more than one thread in `workers` the menu's
// pieces are formatted and written by all of them.
void WriteCatalogMenu(dos::FileSystem& fs, const std::string& path, const std::vector<ConferenceEntry>& listed,
                      const MenuColours& colours, int16_t clearScreen, Workers& workers);
void WriteCatalogMenu(dos::FileSystem& fs, const std::string& path, const std::vector<FileAreaEntry>& listed,
                      const MenuColours& colours, int16_t clearScreen, Workers& workers);
// The same into `folder`, held open: `path` is a file of it.
void WriteCatalogMenu(dos::HeldFolder& folder, const std::string& path, const std::vector<ConferenceEntry>& listed,
                      const MenuColours& colours, int16_t clearScreen, Workers& workers);
void WriteCatalogMenu(dos::HeldFolder& folder, const std::string& path, const std::vector<FileAreaEntry>& listed,
                      const MenuColours& colours, int16_t clearScreen, Workers& workers);

}  // namespace vexlor::builder
