// The two-column menu files in the host's display-file language.
#pragma once

#include <string>
#include <vector>

#include "builder/catalogs.h"
#include "builder/workers.h"
#include "dos/file_system.h"

namespace vexlor::builder {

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

}  // namespace vexlor::builder
