// The bytes of a menu made the plain way, entry by entry, for tests to
// compare the builder's menus with.
#pragma once

#include <string>
#include <vector>

namespace vexlor::testing {

struct NaiveRow {
  int number;        // the record number
  std::string name;  // without trailing blanks
};

// An optional "@CLS@" line (clearScreen 1), then rows of two entries, the
// left column first, CR LF after each right-hand entry; the number field as
// wide as the widest number (at least 3), the name field narrowed as much.
std::string NaiveMenu(const std::vector<NaiveRow>& rows, const std::string& numberCode, const std::string& textCode,
                      int clearScreen);

// One entry's bytes with a number field of `width` (3 when 0: the widest
// of the menu's numbers is then this one or narrower).
std::string MenuEntry(const std::string& numberCode, const std::string& number, const std::string& textCode,
                      const std::string& name, size_t width = 0);

}  // namespace vexlor::testing
