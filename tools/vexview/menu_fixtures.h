// Display files for the viewer's tests.
#pragma once

#include <string>

namespace vexlor::vexview::fixtures {

// One menu entry as the builder writes it: number colour, number in 3,
// " - ", text colour, name in 33.
inline std::string Entry(const std::string& number, const std::string& name) {
  return "@X0E" + std::string(3 - number.size(), ' ') + number + " - @X0B" + name +
         std::string(33 - name.size(), ' ');
}

// Three conferences, numbers in yellow, names in light cyan, clear screen
// first: Games (2) and Main Board (1) on row one, Local Events (5) below.
inline std::string WorkedExampleMenu() {
  return "@CLS@\r\n" + Entry("2", "Games") + Entry("1", "Main Board") + "\r\n" +
         Entry("5", "Local Events");
}

}  // namespace vexlor::vexview::fixtures
