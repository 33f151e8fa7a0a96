// The order entries are listed in: ascending by name (or network, then name),
// record number last, so a catalog always gives the same menu.
#pragma once

#include <vector>

#include "builder/catalogs.h"
#include "builder/user_access.h"

namespace vexlor::builder {

// 1: by name; 2: by network, then name; anything else: file order. The
// caller's flag blocks move with their conferences.
void OrderConferences(std::vector<ConferenceEntry>& catalog, std::vector<ConferenceUserFlags>& flags,
                      int16_t sortConferences);
// 1: by name; anything else: file order. Areas keep finding their flags
// through their record numbers.
void OrderFileAreas(std::vector<FileAreaEntry>& catalog, int16_t sortFileAreas);

}  // namespace vexlor::builder
