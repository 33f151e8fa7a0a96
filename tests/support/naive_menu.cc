/*
 * Builds the expected menu text by simple concatenation, each entry padded to a fixed size.
 */
#include "naive_menu.h"

#include <algorithm>

namespace vexlor::testing {

std::string MenuEntry(const std::string& numberCode, const std::string& number, const std::string& textCode,
                      const std::string& name, size_t width) {
  width = std::max({size_t{3}, width, number.size()});
  // Each extra digit takes one column from the name. Width 5 leaves a field of 31, so a name is
  // cut to 30 and at least one blank follows it.
  size_t nameField = 33 - (width - 3);
  std::string shown = name.substr(0, nameField - 1);
  return numberCode + std::string(width - number.size(), ' ') + number + " - " + textCode + shown +
         std::string(nameField - shown.size(), ' ');
}

std::string NaiveMenu(const std::vector<NaiveRow>& rows, const std::string& numberCode, const std::string& textCode,
                      int clearScreen) {
  size_t width = 3;
  for (const NaiveRow& row : rows) width = std::max(width, std::to_string(row.number).size());
  auto entry = [&](size_t k) {
    return MenuEntry(numberCode, std::to_string(rows[k].number), textCode, rows[k].name, width);
  };
  std::string menu = clearScreen == 1 ? "@CLS@\r\n" : "";
  // An odd count puts the extra entry on the left: 5 rows pair as 0 and 3, 1 and 4, then 2 alone
  // with no line end.
  size_t count = rows.size(), half = count / 2 + count % 2;
  for (size_t r = 0; r < half; ++r) {
    menu += entry(r);
    if (r + half < count) menu += entry(r + half) + "\r\n";
  }
  return menu;
}

}  // namespace vexlor::testing
