/*
 * Copies text into a message line byte by byte, writing control bytes as hex escapes: a tab, 0x09,
 * gives the digits 0 and 9.
 */
#include "dos/shown_text.h"

namespace vexlor::dos {

void AppendShown(std::string& line, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      line += "\\x";
      line += kHex[u >> 4];
      line += kHex[u & 0xF];
    } else {
      line += c;
    }
  }
}

std::string Shown(std::string_view text) {
  std::string shown;
  AppendShown(shown, text);
  return shown;
}

}  // namespace vexlor::dos
