// The order entries are listed in: ascending by name (or network, then name),
// record number last, so a catalog always gives the same menu.
#pragma once

#include <vector>

#include "builder/catalogs.h"
#include "builder/workers.h"

namespace vexlor::builder {

// 1: by name; 2: by network, then name; anything else: file order.
void OrderConferences(std::vector<ConferenceEntry>& catalog, int16_t sortConferences);
// 1: by name; anything else: file order. With more than one thread in
// `workers` the entries are sorted in place by all of them.
void OrderFileAreas(std::vector<FileAreaEntry>& catalog, int16_t sortFileAreas, Workers& workers);

}  // namespace vexlor::builder
